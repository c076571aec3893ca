// A restore written by the restore view's writer and run by the engine library in this
// process, as the service runs it: a file whose name holds "&", "<" and a double quote, ticked
// in the restore tree of a set made by qrjob, comes back as that very file.

#include <unistd.h>

#include <filesystem>

#include "desktop/restore/catalog_explorer.h"
#include "desktop/restore/restore_writers.h"
#include "desktop/restore/tests/restore_fixture.h"
#include "engine/engine_codes.h"
#include "engine/qrkernel.h"
#include "platform/fs/name_mapping.h"
#include "tools/job_runner.h"

namespace qr::desktop::testing {
namespace {

namespace fsys = std::filesystem;

// Runs the script the writer handed over through the engine, as the service would.
class engine_host : public restore_writer_host {
 public:
  bool confirm(int) override { return true; }
  void warn(const std::string& text) override { warnings.push_back(text); }
  bool start_job(const std::string& script) override {
    result = tools::run_job("restore", script, false);
    return result.started == engine::engine_ok;
  }
  std::vector<std::string> warnings;
  tools::job_result result;
};

class RestoreJob : public restore_set_fixture {
 protected:
  // The job logs of the program folder, for a failure's message.
  static std::string logs() {
    std::string text;
    for (const auto& e : fsys::directory_iterator(home_ + "/logs"))
      text += e.path().string() + ":\n" + read(e.path().string()) + "\n";
    return text;
  }
};

TEST_F(RestoreJob, TheTickedFileComesBackAsItself) {
  ::setenv("QR_HOME", home_.c_str(), 1);
  ::setenv("QR_OBJECT_NAMESPACE", ("restore-e2e-" + std::to_string(::getpid())).c_str(), 1);
  std::snprintf(pgmtitle, sizeof pgmtitle, "%s", "Quorkeeper");
  std::snprintf(pgmversion, sizeof pgmversion, "%s", "0.1");
  std::snprintf(rundir, sizeof rundir, "%s", home_.c_str());
  ASSERT_EQ(::chdir(home_.c_str()), 0);
  QrInit(nullptr);
  ASSERT_TRUE(tools::prepare_host());

  // The set opened for browsing, the file ticked in the restore tree.
  catalog_explorer explorer(profile_visibility{true, {}});
  ASSERT_EQ(explorer.open_set(uint32_t(std::stoul(set_key_, nullptr, 16)), data_folder_), 0);
  const std::string odd = "D:\\src\\" + fs::to_utf8(fs::windows_name(odd_name));
  int state = 1;
  selection::AddFilesRecord(odd.c_str(), 0, 1, 0, -1, state, 0, 0, 0, 1, 0, 0, 0);
  int changed = 0;
  uint32_t item = 0;
  bool refresh = false;
  selection::OnCheck(odd.c_str(), 1, changed, item, refresh, 0, 0, 1);

  restore_view_job job;
  job.set_key = set_key_;
  job.set_path = set_path_;
  job.index_path = data_folder_ + set_key_ + ".xml";
  job.selection = read_restore_selection(set_key_);
  ASSERT_EQ(job.selection.included.size(), 1u);
  EXPECT_EQ(job.selection.included[0].path, odd);

  OptionsRecord defaults, job_options;
  defaults.Restore_File_Exist = restore_overwrite_always;
  defaults.Restore_Place = restore_to_temporary;
  defaults.Restore_Tmp_Loc = "D:\\back";
  fsys::create_directories(root_->path() + "/back");
  engine_host host;
  restore_write_place place{home_, std::time(nullptr)};
  ASSERT_EQ(WriteRestoreJobScript(job, {defaults, job_options}, place, false, "", host),
            restore_started)
      << (host.warnings.empty() ? "" : host.warnings[0]);
  tools::wait_for_job_thread();

  std::vector<std::string> restored;
  for (const auto& e : fsys::recursive_directory_iterator(root_->path() + "/back"))
    if (e.is_regular_file()) restored.push_back(fsys::relative(e.path(), root_->path() + "/back"));
  ASSERT_EQ(restored.size(), 1u) << host.result.status.status << "\n" << logs();
  EXPECT_EQ(fsys::path(restored[0]).filename().string(), odd_name);
  EXPECT_EQ(read(root_->path() + "/back/" + restored[0]), "odd name");
}

}  // namespace
}  // namespace qr::desktop::testing
