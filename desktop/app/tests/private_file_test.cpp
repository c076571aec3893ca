/*
 * Checks the calls that write and read private files, and the selection list, job options and
 * saved-job check that work with such files. A successful write leaves a file of mode 0600 at the
 * name and replaces a link there instead of following it; a folder or another user's file is
 * refused. A read tells by its result what stood at the path. create_new_file differs in giving up
 * when the name is taken. The tests plant links, pipes and folders at the names first, then look
 * at both the result and what is left on disk.
 */
#include "desktop/app/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/app/device_settings.h"
#include "desktop/app/job_options_ini.h"
#include "desktop/app/options_record.h"
#include "desktop/app/saved_job_files.h"
#include "desktop/app/selection_list.h"
#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

class PrivateFileTest : public DesktopFixture {
 protected:
  // Nothing but the named files is left in the folder (no temporary file).
  void expect_only(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(program_))
      found.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the expected names have to be given sorted.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, names);
  }
};

TEST_F(PrivateFileTest, WritesOwnerOnlyWhateverTheUmask) {
  // With a mask of 0 the system takes no permission bits away, so 0600 must come from the writer
  // itself. The mask belongs to the whole process and is therefore put back at the end.
  const mode_t old = ::umask(0);
  const std::string path = program_ + "/job.qkp";
  EXPECT_EQ(write_private_file(path, "one"), write_result::written);
  EXPECT_EQ(mode_of(path), 0600u);
  // Now a file open to everyone stands at the name, and the new content must not inherit its mode
  // 0666.
  write(path, "");
  ::chmod(path.c_str(), 0666);
  EXPECT_EQ(write_private_file(path, "two"), write_result::written);
  EXPECT_EQ(read(path), "two");
  EXPECT_EQ(mode_of(path), 0600u);
  ::umask(old);
  expect_only({"job.qkp"});
}

TEST_F(PrivateFileTest, PlantedLinkIsReplacedNotFollowed) {
  const std::string target = root_.path() + "/victim";
  write(target, "precious");
  const std::string path = program_ + "/job.ini";
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  EXPECT_EQ(write_private_file(path, "options"), write_result::written);
  EXPECT_EQ(read(target), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read(path), "options");

  // Also a link to a file that does not exist yet: nothing is created at its target.
  const std::string dangling = program_ + "/job.sel";
  ASSERT_EQ(::symlink((root_.path() + "/new").c_str(), dangling.c_str()), 0);
  // The list goes to the job's path plus .sel, so this write meets the link. Each line is ended by
  // a carriage return and a line feed.
  EXPECT_EQ(SaveSelectionList(program_ + "/job", {"Include\\Folder\\C:"}), write_result::written);
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/new"));
  EXPECT_EQ(read(dangling), "Include\\Folder\\C:\r\n");
}

TEST_F(PrivateFileTest, FolderAtTheNameIsRefused) {
  root_.make("c/prog/job.dev");
  EXPECT_EQ(write_private_file(program_ + "/job.dev", "x"), write_result::not_a_file);
  expect_only({"job.dev"});
}

TEST_F(PrivateFileTest, AnotherUsersFileIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string path = program_ + "/ann.qkp";
  write(path, "ann's job");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const write_result r = write_private_file(path, "mine");
  EXPECT_EQ(r, write_result::foreign_owner);
  EXPECT_EQ(read(path), "ann's job");
  EXPECT_NE(write_failure_text(r, path).find("belongs to another user"), std::string::npos);
  expect_only({"ann.qkp"});

  // A link another user planted counts as theirs.
  const std::string link = program_ + "/link.qkp";
  ASSERT_EQ(::symlink("/etc/passwd", link.c_str()), 0);
  // lchown changes the link itself, not /etc/passwd. That target normally belongs to root, who
  // runs this part, so the refusal shows that the link's owner is what counts.
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  EXPECT_EQ(write_private_file(link, "mine"), write_result::foreign_owner);
}

TEST_F(PrivateFileTest, NewFileNeverReplacesAnything) {
  const std::string path = program_ + "/defafilt.txt";
  EXPECT_EQ(create_new_file(path, "a\r\n", 0644), write_result::written);
  EXPECT_EQ(mode_of(path), 0644u);
  EXPECT_EQ(create_new_file(path, "b\r\n", 0644), write_result::exists);
  EXPECT_EQ(read(path), "a\r\n");
  const std::string link = program_ + "/incllist.txt";
  ASSERT_EQ(::symlink((root_.path() + "/elsewhere").c_str(), link.c_str()), 0);
  // The link points nowhere, yet its name is taken, and that is enough to refuse.
  EXPECT_EQ(create_new_file(link, "\r\n", 0644), write_result::exists);
  EXPECT_FALSE(std::filesystem::exists(root_.path() + "/elsewhere"));
}

TEST_F(PrivateFileTest, SelectionListKeepsLongLinesWhole) {
  const std::vector<std::string> lines = {
      "Include\\Folder\\C:\\" + std::string(700, 'p') + "\\deep",
      "Exclude\\File\\C:\\tmp\\a=b.txt",
      "",
      "Include\\File\\C:\\last",
  };
  const std::string job = program_ + "/job.qkp";
  ASSERT_EQ(SaveSelectionList(job, lines), write_result::written);
  EXPECT_EQ(mode_of(job + ".sel"), 0600u);
  // The old line must be gone afterwards: a good load replaces the list, while the failed one at
  // the end leaves its two lines in place.
  std::vector<std::string> back = {"old"};
  EXPECT_EQ(LoadSelectionList(job, back), 0);
  EXPECT_EQ(back, lines);
  write(job + ".sel", "Include\\File\\x\nExclude\\File\\y");
  EXPECT_EQ(LoadSelectionList(job, back), 0);
  EXPECT_EQ(back, (std::vector<std::string>{"Include\\File\\x", "Exclude\\File\\y"}));
  EXPECT_EQ(LoadSelectionList(program_ + "/none.qkp", back), -1);
  EXPECT_EQ(back.size(), 2u);
}

// A side file that is a FIFO, a folder or a device is refused at once: reading it never
// waits for a writer, and the record it would fill stays as it was.
TEST_F(PrivateFileTest, SpecialFilesAreRefusedAtOnceAndLeaveTheRecordAlone) {
  // The side names are formed in two ways: .sel is added to job.qkp, while in job.ini the
  // extension is replaced.
  const std::string job = program_ + "/job.qkp";
  write(job, "<dataset/>");
  ASSERT_EQ(::mkfifo((job + ".sel").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((program_ + "/job.ini").c_str(), 0600), 0);
  std::vector<std::string> lines = {"kept"};
  EXPECT_EQ(LoadSelectionList(job, lines), -1);
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  OptionsRecord options;
  options.Backup_Type = 3;
  DeviceSettingsTable devices = empty_device_table();
  EXPECT_FALSE(ReadJobOptionsIni(options, job, devices));
  EXPECT_EQ(options.Backup_Type, 3);

  // Unlike the list given to LoadSelectionList, this buffer is emptied when the read is refused.
  std::string bytes = "x";
  EXPECT_EQ(read_private_file(job + ".sel", bytes), read_result::not_a_file);
  EXPECT_TRUE(bytes.empty());
  // This device never comes to an end, so it has to be refused by its kind and not read through.
  EXPECT_EQ(read_private_file("/dev/zero", bytes), read_result::not_a_file);
  EXPECT_EQ(read_private_file(program_, bytes), read_result::not_a_file);
  EXPECT_EQ(read_private_file(program_ + "/none", bytes), read_result::missing);
  write(program_ + "/big", std::string(2000, 'b'));
  // The third argument is the size limit: 2000 bytes exceed 1000, while the default limit lets
  // them through.
  EXPECT_EQ(read_private_file(program_ + "/big", bytes, 1000), read_result::too_large);
  EXPECT_EQ(read_private_file(program_ + "/big", bytes), read_result::read);
  EXPECT_EQ(bytes.size(), 2000u);
}

// Before a saved job is opened its files are looked at, none opened: the first one that
// could not be read is named; missing side files are no problem.
TEST_F(PrivateFileTest, ASavedJobsFilesAreCheckedBeforeItOpens) {
  const std::string job = program_ + "/job.qkp";
  // Gives an empty path with the result read when no problem is found, so both outcomes can be
  // compared as one pair.
  const auto problem_of = [&] {
    const auto p = check_saved_job_files(job);
    return p ? std::make_pair(p->path, p->result)
             : std::make_pair(std::string(), read_result::read);
  };
  EXPECT_EQ(problem_of(), std::make_pair(job, read_result::missing));
  write(job, "<dataset/>");
  EXPECT_EQ(problem_of().first, "");
  const struct {
    std::string side;
    bool fifo;
  } cases[] = {{program_ + "/job.ini", true},
               {program_ + "/job.ini.dev", false},
               {job + ".sel", true},
               {job, true}};
  // Each round puts something unreadable at one name and clears it again, so only one problem
  // exists at a time. The job file is set aside as .kept and moved back; the three side files did
  // not exist before and are left as empty files, which the last check must accept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const std::string kept = c.side + ".kept";
    if (std::filesystem::exists(c.side)) std::filesystem::rename(c.side, kept);
    if (c.fifo)
      ASSERT_EQ(::mkfifo(c.side.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(c.side);
    EXPECT_EQ(problem_of(), std::make_pair(c.side, read_result::not_a_file));
    const auto p = check_saved_job_files(job);
    ASSERT_TRUE(p);
    EXPECT_NE(saved_job_problem_text(job, *p).find(c.side), std::string::npos);
    std::filesystem::remove(c.side);
    if (std::filesystem::exists(kept))
      std::filesystem::rename(kept, c.side);
    else
      write(c.side, "");
  }
  EXPECT_EQ(problem_of().first, "");
}

}  // namespace
}  // namespace qr::desktop
