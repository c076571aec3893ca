#pragma once
// Writers on emulated drives: a sink that records every notice, and helpers to run an
// operation to its end and to read what the medium received.

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "disc/cd_writer.h"
#include "disc/tests/emulated_drive_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::disc::testing {

class RecordingSink : public WriterStatusSink {
 public:
  void OnWriterStatus(const WriterNotice& notice) override {
    std::lock_guard<std::mutex> hold(lock_);
    notices.push_back(notice);
    if (on_notice) on_notice(notice);
    changed_.notify_all();
  }
  void OnCacheStatus(const cache_status& status) override {
    std::lock_guard<std::mutex> hold(lock_);
    caches.push_back(status);
  }
  // The code of the notice that ended the operation (4, 5, 6 or 9), or -1.
  int32_t WaitForEnd() {
    std::unique_lock<std::mutex> hold(lock_);
    int32_t end = -1;
    changed_.wait(hold, [&] {
      for (const WriterNotice& n : notices)
        if (n.code == notice_cancelled || n.code == notice_complete || n.code == notice_error ||
            n.code == notice_erase_complete)
          end = n.code;
      return end >= 0;
    });
    return end;
  }
  size_t Count(int32_t code) const {
    size_t n = 0;
    for (const WriterNotice& notice : notices) n += notice.code == code;
    return n;
  }

  std::vector<WriterNotice> notices;
  std::vector<cache_status> caches;
  std::function<void(const WriterNotice&)> on_notice;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
};

class WriterTest : public EmulatedDrives {
 protected:
  // A DVD writer over a new emulated drive holding `kind` (the CD rules apply to CDs).
  std::unique_ptr<CDVDWriter> writer(const std::string& kind,
                                     const std::vector<std::string>& more = {}) {
    auto prepared = drive(dvd_writer);
    insert(folder_, kind, more);
    return std::make_unique<CDVDWriter>(*prepared);
  }
  std::string medium() const {
    return ::qr::testing::read_file(folder_ + "/medium.img");
  }
};

}  // namespace qr::disc::testing
