#pragma once
// A job writing and reading backup sets through the local media device: drive C: holds the
// catalogue, D: is a fixed drive for set folders, E: a removable drive whose medium a test
// changes by pointing E: at another folder. The catalogue's engine tables of the job are
// open, so media rows land in them.

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/tests/catalog_fixture.h"
#include "devices/device_codes.h"
#include "devices/device_handle.h"
#include "devices/device_job.h"
#include "engine/bundle/bundle_stream.h"

namespace qr::dev::testing {

struct written_set {
  int opened = -1;        // open_and_check's result
  bool write_failed = false;
  bool cancelled = false;
  bool device_failed = false;
  int finish = 0;
};

class SetFilesTest : public catalog::testing::CatalogTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Points E: at a folder (a medium), present or not.
  void insert_medium(const std::string& folder, bool present = true);
  // Writes a set of one item holding `body` to `url` (span size in KB, 0: none), closing the
  // device with `close_text`.
  written_set write_set(const std::string& url, int span_kb, const std::vector<uint8_t>& body,
                        const prompt_sink& prompts = nullptr,
                        const char* close_text = close_complete);
  // Reads the first item of the set at `url`; false when the set cannot be opened or holds
  // no item.
  bool read_set(const std::string& url, std::vector<uint8_t>& body,
                const prompt_sink& prompts = nullptr);
  // Limits the size of every file this process writes (restored at the end of the test).
  void limit_file_size(rlim_t bytes);

  std::string d_host() const { return drive_.path() + "/d"; }
  std::vector<uint8_t> read_host_file(const std::string& path) const;

  device_job job_;
  const char* key_ = "5f3a9c01";
  qr::testing::temp_folder media_;

 private:
  rlimit saved_limit_{};
  bool limited_ = false;
};

std::vector<uint8_t> pattern(size_t n);

}  // namespace qr::dev::testing
