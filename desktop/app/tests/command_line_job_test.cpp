/*
 * Tests the path from a command line to a verdict, the activity read from a job file, and the
 * in-memory file that carries a script. The command-line cases parse arguments, validate the
 * result against real files in the fixture's program folder, and compare verdict, message and
 * activity. The later tests need none of those files, as the fixture gives each test a fresh
 * folder.
 */
#include "desktop/app/command_line_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/job_request.h"
#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

// Adds nothing to the fixture; the name only groups these tests.
class CommandLineJobTest : public DesktopFixture {};

// What each command line does: the job it runs, or the message it ends with.
TEST_F(CommandLineJobTest, CommandLinesAndTheirVerdicts) {
  write(program_ + "/job.qkp", "<dataset/>");
  write(program_ + "/set.qrs", "<dataset/>");
  // A file that exists but has no extension: its row must be refused for the extension, not as a
  // missing file.
  write(program_ + "/Backup", "");
  const std::string job = program_ + "/job.qkp", set = program_ + "/set.qrs";
  // One row per command line. Message is 0 where the verdict is run or no_job, and an empty
  // activity means that it is not compared. Words are matched by case: "backup" alone lacks its
  // path, while "Backup" is taken as an input path and refused for its extension. With
  // "backup_dest" a missing destination leads to a question, and a given one runs although the
  // fixture maps no drive E:.
  struct row {
    std::vector<std::string> args;
    job_verdict::kind what;
    int message;
    std::string activity;
  } rows[] = {
      {{}, job_verdict::no_job, 0, ""},
      {{"log"}, job_verdict::no_job, 0, ""},
      {{job}, job_verdict::run, 0, "command_backup"},
      {{"backupverify", job}, job_verdict::run, 0, "command_backupverify"},
      {{"-backupverify", job}, job_verdict::run, 0, "command_backupverify"},
      {{"restore", set}, job_verdict::run, 0, "command_restore"},
      {{"backup"}, job_verdict::refused, text_id::missing_input_path, ""},
      {{"restore", job}, job_verdict::refused, text_id::restore_needs_qrs, ""},
      {{"backupverify", program_ + "/none.qkp"}, job_verdict::refused,
       text_id::input_not_found, ""},
      {{program_ + "/Backup"}, job_verdict::refused, text_id::backup_needs_qkp, ""},
      {{"Backup"}, job_verdict::refused, text_id::backup_needs_qkp, ""},
      {{"backup", set}, job_verdict::refused, text_id::backup_needs_qkp, ""},
      {{"backup_dest", program_}, job_verdict::ask, text_id::default_destination_question,
       ""},
      {{"backup_dest", program_, "E:\\sets"}, job_verdict::run, 0, ""},
      {{"backup_defa", job}, job_verdict::run, 0, ""},
      {{"backup_defa"}, job_verdict::refused, text_id::missing_input_path, ""},
      {{program_ + "/set.QK7"}, job_verdict::run, 0, ""},  // imported, checked on the way
      {{"backup_dest", program_ + "/none"}, job_verdict::refused, text_id::input_not_found,
       ""},
  };
  for (const row& r : rows) {
    const command_line_job parsed = parse_command_line(r.args);
    const job_verdict verdict = validate_job(parsed);
    // Names the row in a failure by its first argument; front() on an empty list would be
    // undefined, hence the test.
    const std::string shown = r.args.empty() ? "(none)" : r.args.front();
    EXPECT_EQ(verdict.what, r.what) << shown;
    EXPECT_EQ(verdict.message, r.message) << shown;
    if (!r.activity.empty()) {
      EXPECT_EQ(command_activity(parsed), r.activity) << shown;
    }
  }
  // "log" alone switches the trace on, although the table above shows that it starts no job.
  EXPECT_TRUE(parse_command_line({"log"}).trace);
  // After a destination word the first text is the path, the second the destination.
  const command_line_job dest = parse_command_line({"backup_dest", "C:\\a", "E:\\b", "log"});
  EXPECT_EQ(dest.job_path, "C:\\a");
  EXPECT_EQ(dest.destination_path, "E:\\b");
  EXPECT_TRUE(dest.trace);
  // Without "backup_dest" a single path leaves the destination empty.
  EXPECT_TRUE(parse_command_line({"backup_defa", "C:\\a"}).destination_path.empty());
  EXPECT_EQ(parse_command_line({"C:\\s.qk7"}).mode, job_mode::import_set);
  // The operation word outranks the extension: the same file is an import when it stands alone,
  // and a backup after "backup".
  EXPECT_EQ(parse_command_line({"backup", "C:\\s.qk7"}).mode, job_mode::backup);  // 500
}

TEST_F(CommandLineJobTest, MessagesKeepTheirTexts) {
  // Compared letter for letter, backslashes and line break included, so any change to the stored
  // wording fails here.
  EXPECT_EQ(string_text(text_id::restore_needs_qrs),
            "Invaild input file.  Restore operations must have an input file with an "
            "\\\".qrs\\\" extension.\nPlease re-enter an input file for this operation.");
  EXPECT_EQ(string_text(text_id::missing_input_path),
            "Missing input path.  Please re-enter an input path.");
}

TEST_F(CommandLineJobTest, OnlyKnownActivitiesAreTakenFromAJobFile) {
  // A file without a bkpscript element is known with an empty activity, whereas a bkpscript whose
  // operation is absent, overlong or not accepted is unknown. So the flag, not the empty text,
  // tells the two apart.
  struct row {
    const char* text;
    const char* activity;
    bool known;
  } rows[] = {
      {"<?xml version=\"1.0\"?>\n<bkpscript name=\"a\" operation=\"backupverify\"/>\n",
       "backupverify", true},
      {"<bkpscript name=\"a\" type=\"x\" operation=\"backup\">\n", "backup", true},
      {"<dataset>\n</dataset>\n", "", true},
      {"<bkpscript name=\"a\" operation=\"backup_with_a_much_longer_name_than_forty_chars\">",
       "", false},
      {"<bkpscript name=\"a\" operation=\"import\">", "", false},
      {"<bkpscript name=\"a\">", "", false},
  };
  for (const row& r : rows) {
    // Starts as true, so the rows that expect false pass only if the call really clears it.
    bool known = true;
    EXPECT_EQ(job_file_activity(r.text, known), r.activity) << r.text;
    EXPECT_EQ(known, r.known) << r.text;
  }
}

// The script a job hands the service is an unnamed file in memory: a regular file (the only
// kind the service takes) holding the script whole from its start, with nothing written in the
// program folder, which members may not write.
TEST_F(CommandLineJobTest, TheScriptGoesToTheServiceAsAFileInMemory) {
  // The blanks take the script past 70000 bytes, so a write that stopped part of the way would
  // show in the size below.
  const std::string script = "<?xml version=\"1.0\"?>\r\n<dataset/>\r\n" + std::string(70000, ' ');
  const int fd = script_descriptor(script);
  // Ends the test at once on failure, since the calls below need a valid descriptor.
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(uint64_t(st.st_size), script.size());
  std::string back(script.size(), '\0');
  // pread takes its own offset, so the content is checked from the first byte wherever the
  // descriptor's position stands.
  EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), ssize_t(script.size()));
  EXPECT_EQ(back, script);
  ::close(fd);
  // This test writes nothing into the folder itself, so an entry found here would come from
  // script_descriptor.
  EXPECT_TRUE(std::filesystem::is_empty(program_));
}

}  // namespace
}  // namespace qr::desktop
