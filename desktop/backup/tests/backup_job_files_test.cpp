// Writing a backup job's files: which files a Save and a Backup leave with "Always_Save" on
// and off (a Backup's script goes to the service: nothing of it lands in the program folder),
// that each is private, that a failed side file is reported, and the schedule request the
// writer presets.
#include "desktop/backup/backup_job_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/app/job_options_ini.h"
#include "desktop/app/selection_list.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

namespace fsys = std::filesystem;

// Uses lstat, so a symbolic link is judged by itself and not by its target. A missing path gives
// 0, which can't equal the expected 0600, so a file that was not written fails the mode check too.
unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

class BackupJobFiles : public ::testing::Test {
 protected:
  // The request points at the fixture's own options, devices and lines, so a test that changes
  // options_ afterwards changes what the writer sees. job_path is left to each test.
  void SetUp() override {
    program_ = root_.make("prog");
    job_path_ = backup_scripts_folder(program_) + "Weekly.qkp";
    devices_[3].chunk_mb = 650;
    request_.script = "<?xml version=\"1.0\"?>\r\n<dataset>\r\n</dataset>\r\n";
    request_.program_folder = program_;
    request_.first_key = "6553f100";
    request_.options = &options_;
    request_.devices = &devices_;
    request_.selection_lines = &lines_;
  }
  // The order of a directory walk is unspecified, hence the sort. The expected lists must stand in
  // the same byte order: "Weekly.ini", "Weekly.ini.dev", "Weekly.qkp", "Weekly.qkp.sel". Folders
  // are left out, so an empty scripts folder doesn't count as something left behind.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fsys::recursive_directory_iterator(program_))
      if (e.is_regular_file()) names.push_back(fsys::relative(e.path(), program_).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  qr::testing::temp_folder root_;
  std::string program_, job_path_;
  OptionsRecord options_;
  DeviceSettingsTable devices_ = empty_device_table();
  std::vector<std::string> lines_ = {"Include\\Folder\\My Computer\\C:\\Data"};
  job_files_request request_;
};

TEST_F(BackupJobFiles, SaveAndBackupWithAndWithoutAlwaysSave) {
  const std::string ini = "scripts/backup/Weekly.ini";
  const struct {
    bool run;
    int always_save;
    bool with_job_path;
    std::vector<std::string> files;
  } cases[] = {
      {false, 0, true, {"scripts/backup/Weekly.qkp"}},
      {false,
       1,
       true,
       {ini, ini + ".dev", "scripts/backup/Weekly.qkp", "scripts/backup/Weekly.qkp.sel"}},
      {true, 0, false, {}},
      {true,
       1,
       true,
       {ini, ini + ".dev", "scripts/backup/Weekly.qkp", "scripts/backup/Weekly.qkp.sel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.run) + " " + std::to_string(c.always_save));
    // Each case starts from an empty program folder. Otherwise the four files of the second case
    // would still be there when the third expects none.
    fsys::remove_all(program_);
    fsys::create_directories(program_);
    options_.Always_Save = c.always_save;
    request_.run = c.run;
    request_.job_path = c.with_job_path ? job_path_ : "";
    const job_files_outcome outcome = write_backup_job_files(request_);
    EXPECT_EQ(outcome.result, write_result::written);
    EXPECT_EQ(files(), c.files);
    // mode_of keeps the set-id and sticky bits as well, so only plain read and write for the owner
    // passes.
    for (const std::string& f : c.files) EXPECT_EQ(mode_of(program_ + "/" + f), 0600u) << f;
    if (c.always_save) {
      EXPECT_EQ(fsys::file_size(program_ + "/" + ini + ".dev"), 21200u);
      std::vector<std::string> back;
      EXPECT_EQ(LoadSelectionList(job_path_, back), 0);
      EXPECT_EQ(back, lines_);
      DeviceSettingsTable read = empty_device_table();
      OptionsRecord read_options;
      // 7 is a value no case stores, so the 1 found after the read must have come through
      // ReadJobOptionsIni.
      read_options.Always_Save = 7;
      ASSERT_TRUE(ReadJobOptionsIni(read_options, job_path_, read));
      EXPECT_EQ(read[3].chunk_mb, 650);
      EXPECT_EQ(read_options.Always_Save, 1);
    }
    // The key comes back as given in first_key in all cases, also when no file was left.
    EXPECT_EQ(outcome.key, "6553f100");
  }
}

TEST_F(BackupJobFiles, AFailedSideFileIsReported) {
  options_.Always_Save = 1;
  request_.job_path = job_path_;
  // A folder standing at the ini's path can't be opened as a file for writing, which makes just
  // this side file fail. The outcome must then name that path.
  fsys::create_directories(backup_scripts_folder(program_) + "Weekly.ini");  // a folder
  const job_files_outcome outcome = write_backup_job_files(request_);
  EXPECT_NE(outcome.result, write_result::written);
  EXPECT_EQ(outcome.failed_path, backup_scripts_folder(program_) + "Weekly.ini");
  EXPECT_FALSE(outcome.side_files);
}

TEST(ScheduleRequest, PresetTakesTheJobFileOrOneBlank) {
  _QR_SCH_REC request{};
  // The record starts with action 3 so that the 0 expected below has to be set by the call. The
  // second call reuses the record, which shows that the single blank replaces the longer path of
  // the first.
  request.action = 3;
  preset_schedule_request(request, "Weekly", "6553f100", "/prog/scripts/backup/Weekly.qkp");
  EXPECT_EQ(request.action, 0);
  EXPECT_STREQ(request.scriptpath, "/prog/scripts/backup/Weekly.qkp");
  EXPECT_STREQ(request.SchName, "Weekly");
  EXPECT_STREQ(request.RecID, "6553f100");
  preset_schedule_request(request, "Weekly", "6553f100", "");
  EXPECT_STREQ(request.scriptpath, " ");
}

}  // namespace
}  // namespace qr::desktop
