#pragma once
// Beside the plain set of restore_set_fixture, a second set of the same source made by qrjob
// with a password, in the same catalogue; and a tick in the restore table as a click in the
// restore tree makes it.

#include <cstdint>
#include <string>

#include "desktop/restore/tests/restore_fixture.h"
#include "selection/qrselection.h"

namespace qr::desktop::testing {

// Ticks `path` of the set open for browsing in the restore table.
inline void tick_restore_path(const std::string& path) {
  int state = 1;
  selection::AddFilesRecord(path.c_str(), 0, 1, 0, -1, state, 0, 0, 0, 1, 0, 0, 0);
  int changed = 0;
  uint32_t item = 0;
  bool refresh = false;
  selection::OnCheck(path.c_str(), 1, changed, item, refresh, 0, 0, 1);
}

class enciphered_set_fixture : public restore_set_fixture {
 protected:
  static void SetUpTestSuite() {
    restore_set_fixture::SetUpTestSuite();
    std::string out;
    const int rc = run_command("QRJOB_PASSWORD=secret " + std::string(QRJOB_PATH) +
                                   " --quiet --only backup --home " + shell_quoted(home_) + " " +
                                   shell_quoted(root_->path() + "/src") + " " +
                                   shell_quoted(root_->path() + "/sets/Secret.qk7") + " " +
                                   shell_quoted(root_->path() + "/restored-secret") + " 2>&1",
                               out);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_EQ(QueryBackupTableUI(".NOT.DELETED().AND.ACTIVITY = 0", nullptr), 0);
    Backup row{};
    while (GetQueryResultsBackupUI(row) == 1)
      if (std::string(row.BKPSET_PTH).ends_with("Secret.qk7")) secret_key_ = row.REC_ID;
    ASSERT_EQ(secret_key_.size(), 8u);
  }
  static uint32_t secret_number() { return uint32_t(std::stoul(secret_key_, nullptr, 16)); }

  static inline std::string secret_key_;
};

}  // namespace qr::desktop::testing
