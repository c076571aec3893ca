// The restore view and the Media View dialog as a member sees them on an installed system: the
// test runs as the member harness's member, beside root, whose own backup (the harness's root
// hand) goes onto the same tape as the member's. The view lists her set on the tape and not
// root's, and the Media View dialog's tape totals count hers alone: whose each set is, the
// service tells from its own record (SetsToTakeBack).

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>

#include "desktop/devices/media_tree.h"
#include "desktop/harness/member_hand.h"
#include "desktop/harness/wx_test_environment.h"
#include "desktop/restore/window/tests/restore_view_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop::testing {
namespace {

constexpr char drive_name[] = "Local/QUORLITH[00.03.00]";

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

class MemberRestoreView : public RestoreView {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QR_HARNESS_MEMBER"), nullptr) << "the member harness's test";
    ASSERT_NE(::geteuid(), 0u) << "runs as the member";
    RestoreView::SetUp();
  }

  // A backup of the data folder to the lone drive's tape, appended behind its sets or not.
  static std::string tape_backup_script(bool append) {
    return std::string("<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" "
                       "name=\"Weekly\"/><writedevice>tape://Weekly\\Nightly</writedevice>"
                       "<devinfo devname=\"") +
           drive_name + "\" type=\"Tape\" autoformat=\"Y\" append=\"" + (append ? "Y" : "N") +
           "\"/><inclusions><path><s>C:<s checked=\"1\">rvdata</s></s></path></inclusions>"
           "</dataset>\r\n";
  }
  // The member's own job of `script`, handed over as the desktop hands it; its key.
  std::string members_job(const std::string& script) {
    const int bytes = ::memfd_create("job script", MFD_CLOEXEC);
    EXPECT_EQ(::write(bytes, script.data(), script.size()), ssize_t(script.size()));
    _QR_JOBINFO info{};
    std::snprintf(info.activity, sizeof info.activity, "backup");
    const control::hresult r = observer_.JobStartWithScript(info, bytes);
    ::close(bytes);
    EXPECT_EQ(r, control::s_ok) << observer_.last_error();
    const std::string key(info.cjobid, ::strnlen(info.cjobid, sizeof info.cjobid));
    EXPECT_TRUE(wx_session::pump_until(
        [&] {
          const std::vector<std::string> keys = live_keys();
          return std::find(keys.begin(), keys.end(), key) != keys.end();
        },
        milliseconds(120000)));
    EXPECT_TRUE(gui_test::job_ends(observer_));
    return key;
  }
  // The files the catalogue's row of the set `key` counts.
  static int64_t files_of(const std::string& key) {
    if (QueryBackupTableByUI("REC_ID", key.c_str(), "") != 0) return -1;
    Backup row{};
    return GetQueryResultsBackupUI(row) == 1 ? row.FILES : -1;
  }
};

TEST_F(MemberRestoreView, ListsHerSetsOnATapeAndNoneOfAnothers) {
  ASSERT_TRUE(gui_test::job_ends(observer_));
  ASSERT_TRUE(gui_test::ask_member_hand("reset"));
  const std::string script = drives_ + "/root-tape-backup.xml";
  std::ofstream(script) << tape_backup_script(false);
  ASSERT_TRUE(gui_test::ask_member_hand("rootjob " + script));
  std::string roots = qr::testing::read_file(std::string(std::getenv("QR_HARNESS_STATE")) +
                                             "/root-job.key");
  while (!roots.empty() && (roots.back() == '\n' || roots.back() == ' ')) roots.pop_back();
  ASSERT_EQ(roots.size(), 8u) << "root's job gave no key";
  const std::string hers = members_job(tape_backup_script(true));
  ASSERT_FALSE(hers.empty());
  ASSERT_GT(files_of(roots), 0) << "root's set is not in the catalogue";

  CRestoreView* view = make_view();
  ASSERT_TRUE(wx_session::pump_until([&] { return view->sets().find_set(hers) != nullptr; }))
      << "her own set on the tape is not listed";
  EXPECT_EQ(view->sets().find_set(roots), nullptr) << "root's set on the tape is offered to her";
  view->OnRefresh();
  EXPECT_NE(view->sets().find_set(hers), nullptr);
  EXPECT_EQ(view->sets().find_set(roots), nullptr);

  // The tape began with root's set: its volume is that set's id. Its totals are hers alone.
  const devices::media_tree tapes = devices::read_media_tree(devices::media_family::tape);
  const uint32_t volume = uint32_t(std::stoul(roots, nullptr, 16));
  const auto tape = std::find_if(tapes.media.begin(), tapes.media.end(),
                                 [&](const devices::medium_row& row) { return row.vol_id == volume; });
  ASSERT_NE(tape, tapes.media.end()) << "the tape is not listed";
  EXPECT_EQ(tape->files, files_of(hers)) << "the tape's totals count root's set";
}

}  // namespace
}  // namespace qr::desktop::testing
