#pragma once
// Whole jobs against folder devices: drives D: (the files backed up), E: (the sets) and F:
// (restores elsewhere) are fresh folders of the test, and a job runs from a script of its
// own key and is waited for.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/qrkernel.h"
#include "engine/tests/engine_fixture.h"

namespace qr::engine::testing {

// The selection of the folder D:\src.
inline constexpr char src_selection[] =
    R"(<inclusions><path><s>D:<s checked="1">src</s></s></path></inclusions>)";

// The lines of a log, without their ends.
std::vector<std::string> lines_of(const std::string& log);

// The blocks of a set file: each one's tag and where it starts, read by their headers.
struct set_block {
  std::string tag;
  size_t at;
};
std::vector<set_block> blocks_of(const std::string& set);

// Where the catalogue says a path of the set `key` is stored: its medium and byte offset.
struct stored_place {
  int seq = 0;
  long long offset = 0;
};
// The stored places of the files (not the folders) of the set `key`, by path, as the program
// folder's catalogue holds them.
std::map<std::string, stored_place> stored_places(const std::string& key);

class drive_jobs : public engine_test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string d_path(const std::string& rel) const { return root_ + "/d/" + rel; }
  std::string set_path() const { return root_ + "/e/sets/Weekly.qk7"; }
  void write_file(const std::string& rel, const std::string& text);

  // Runs a job of the activity; the log it wrote.
  std::string run(const std::string& key, const std::string& activity, const std::string& body,
                  const std::string& scriptpath = "", int overwrite = 0);
  // Runs a job as another program folder would: into a catalogue of its own, which this
  // program folder's never learns of. The log it wrote.
  std::string run_elsewhere(const std::string& key, const std::string& activity,
                            const std::string& body);
  // Backs D:\src up into the set "Weekly"; `extra` goes into the script (its operations,
  // its encryption).
  std::string backup(const std::string& key, const char* operation = "backup",
                     const std::string& extra = "");
  // The script of that backup.
  static std::string backup_script(const char* operation = "backup", const std::string& extra = "");
  // Restores the set "Weekly" beneath F:\alt, made anew; the log.
  std::string restore_to_alternate(const std::string& key);
  static const _QR_JOBSTATUS& status() { return QrJobState()->jobstat; }

  std::string root_;
};

}  // namespace qr::engine::testing
