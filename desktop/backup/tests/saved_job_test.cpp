// Reading a saved job back: a table of jobs written by the writer and read again, and job
// files that are cut short, garbled or no job at all.
#include "desktop/backup/saved_job.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "desktop/backup/backup_job_script.h"
#include "desktop/backup/job_save_checks.h"
#include "desktop/backup/job_selection.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// The CD entry's name is more than a drive letter, so a case can check that the whole device text
// comes back.
_QR_DEVICES devices_with_tape_and_cd() {
  _QR_DEVICES d{};
  d.numdevices = 3;
  d.devtype[0] = device_tape;
  std::strcpy(d.name[0], "HP Ultrium 3");
  d.devtype[1] = device_disk;
  std::strcpy(d.name[1], "C:");
  d.devtype[2] = device_cd_dvd;
  std::strcpy(d.name[2], "E: DVD Writer");
  return d;
}

TEST(SavedJob, WhatTheWriterWroteReadsBack) {
  // The context keeps pointers to these two tables, so they are made outside the loop and outlive
  // each script.
  const _QR_DEVICES devices = devices_with_tape_and_cd();
  const DeviceSettingsTable settings = empty_device_table();
  const struct {
    const char* name;
    device_row row;
    const char* field;
    const char* folder;
    const char* expect_destination;
    const char* expect_row;
  } cases[] = {
      {"Weekly",
       {"Disk", device_disk},
       "C:\\Sets & \"Co\"",
       "C:\\Sets & \"Co\"",
       "C:\\Sets & \"Co\"",
       "Disk"},
      {"Root", {"Disk", device_removable}, "D:", "D:", "D:", "Disk"},
      {"Sauvegarde \u00e9t\u00e9",
       {"Disk", device_disk},
       "C:\\Donn\u00e9es",
       "C:\\Donn\u00e9es",
       "C:\\Donn\u00e9es",
       "Disk"},
      {"Disc <1>", {"E: DVD Writer", device_cd_dvd}, "E:\\", "E:", "E:", "E: DVD Writer"},
      {"Tape",
       {"HP Ultrium 3", device_tape},
       any_media_text,
       any_media_text,
       any_media_text,
       "HP Ultrium 3"},
  };
  qr::testing::temp_folder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backup_job job;
    job.name = c.name;
    job.device = c.row;
    job.destination_field = c.field;
    // The reader has to take the set's file name off again: D:\Root.qk7 must come back as D:.
    job.destination_path = std::string(c.folder) + "\\" + c.name + ".qk7";
    job.inclusions = {"C:\\Data"};
    OptionsRecord options;
    script_context context;
    context.devices = &devices;
    context.settings = &settings;
    const backup_script script = make_backup_script(job, options, context);
    // Each case overwrites the same file. The stream is a temporary, closed at the end of its
    // statement, so the text is on file before read_saved_job opens it.
    const std::string path = folder.path() + "/job.qkp";
    std::ofstream(path, std::ios::binary) << script.text;
    // A new record for each case keeps a value from the previous one from passing as read.
    saved_job back;
    ASSERT_EQ(read_saved_job(path, back), saved_job_status::read);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(back.destination, c.expect_destination);
    EXPECT_TRUE(back.has_device);
    EXPECT_EQ(back.device_row, c.expect_row);
  }
}

TEST(SavedJob, CutShortGarbledOrForeignFilesAreRefused) {
  const std::string good =
      "<?xml version=\"1.0\"?>\r\n<dataset>\r\n<bkpscript name=\"A\" ></bkpscript>\r\n"
      "<settings>\r\n<backup>\r\n<destination>\r\n<writedevice>disk://C:\\S\\A.qk7\r\n"
      "</writedevice>\r\n</destination>\r\n</backup>\r\n</settings>\r\n</dataset>\r\n";
  saved_job job;
  // The whole text has to parse first, so that the refusals below come from the damage done to it.
  // The destination is the folder alone, without the file name and the line break after it.
  ASSERT_EQ(parse_saved_job(good, job), saved_job_status::read);
  EXPECT_EQ(job.destination, "C:\\S");
  EXPECT_FALSE(job.has_device);
  // The first 40 characters stop inside the bkpscript tag. The string with a NUL is given its
  // length of 20, since without it the text would end at <dataset>.
  const std::string bad[] = {
      "",
      good.substr(0, 40),
      "<dataset><restorescript/></dataset>",
      "<dataset><bkpscript name=\"x\"></bkpscript>\r\n<settings>",
      std::string("<dataset>\0<bkpscript", 20),
      std::string(100000, '<'),
  };
  for (const std::string& text : bad) {
    saved_job untouched;
    // The preset name shows that a refused parse leaves the caller's record as it was.
    untouched.name = "kept";
    EXPECT_EQ(parse_saved_job(text, untouched), saved_job_status::not_a_job) << text.size();
    EXPECT_EQ(untouched.name, "kept");
  }
  // Long values are bounded.
  const std::string long_name = "<dataset><bkpscript name=\"" + std::string(500, 'n') +
                                "\"/><writedevice>disk://C:\\" + std::string(1000, 'p') +
                                "</writedevice></dataset>";
  // Values that are too long are shortened and the job is still read: 500 characters of name come
  // back as job_name_limit.
  ASSERT_EQ(parse_saved_job(long_name, job), saved_job_status::read);
  EXPECT_EQ(job.name.size(), job_name_limit);
  EXPECT_LE(job.set_path.size(), job_path_limit);
  EXPECT_EQ(read_saved_job("/nonexistent/job.qkp", job), saved_job_status::unreadable);
}

// A job file the user may not read is refused for that reason, not as "no backup job file";
// each refusal names the file and says why.
TEST(SavedJob, AJobFileTheUserMayNotReadSaysSo) {
  qr::testing::temp_folder dir;
  const std::string path = dir.path() + "/theirs.qkp";
  // The folder is then opened to other users and the file closed to them, so that it is the file's
  // own mode that refuses the read.
  std::ofstream(path) << "<dataset><bkpscript name=\"theirs\"/></dataset>";
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(path.c_str(), 0600);
  // Root reads every file: the reader is a user the file is not open to.
  const auto read_as_other = [&] {
    // Without root, the test takes away its own right to read the file and tries in this process.
    if (::geteuid() != 0) {
      ::chmod(path.c_str(), 0);
      saved_job job;
      return read_saved_job(path, job);
    }
    // Giving up root cannot be undone, so a child does it and the test process keeps its rights.
    const pid_t child = ::fork();
    if (child == 0) {
      // Groups and group id go before the user id, because after setuid the process may no longer
      // change them. The exit code carries the status to the parent, or 99 if a step failed, and
      // _exit skips the exit handlers inherited from the parent.
      saved_job job;
      ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                  ? int(read_saved_job(path, job))
                  : 99);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not exit normally counts as read, so the check for denied fails instead of
    // passing by accident.
    return WIFEXITED(status) ? saved_job_status(WEXITSTATUS(status)) : saved_job_status::read;
  };
  EXPECT_EQ(read_as_other(), saved_job_status::denied);
  const std::string denied = saved_job_refusal(path, saved_job_status::denied);
  EXPECT_NE(denied.find(path), std::string::npos) << denied;
  EXPECT_NE(denied.find("you may not read it"), std::string::npos) << denied;
  EXPECT_EQ(denied.find("not a backup job file"), std::string::npos) << denied;
  EXPECT_NE(saved_job_refusal(path, saved_job_status::not_a_job).find("not a backup job file"),
            std::string::npos);
  // A file that cannot be read has not been judged, so its refusal must not call it a foreign
  // file.
  EXPECT_EQ(saved_job_refusal(path, saved_job_status::unreadable).find("not a backup job file"),
            std::string::npos);
}

TEST(SaveJobChecks, RefusalsComeInTheirOrder) {
  const auto facts = [](bool items, const char* destination, std::string name) {
    save_job_facts f;
    f.has_inclusions = items;
    f.destination = destination;
    f.name = std::move(name);
    return f;
  };
  // Each call supplies one fact more than the last, so the refusal moves on from items to
  // destination to name.
  EXPECT_EQ(check_save_job(facts(false, "", "")).refusal, text_id::select_items);
  EXPECT_EQ(check_save_job(facts(true, "", "")).refusal, text_id::select_destination);
  EXPECT_EQ(check_save_job(facts(true, "C:", "")).refusal, text_id::enter_job_name);
  for (const char ch : std::string(forbidden_name_characters)) {
    const save_job_verdict v = check_save_job(facts(true, "C:", std::string("a") + ch + "b"));
    EXPECT_EQ(v.refusal, text_id::bad_job_name) << ch;
    EXPECT_TRUE(v.focus_name);
  }
  EXPECT_EQ(check_save_job(facts(true, "C:", std::string(60, 'x'))).refusal, 0);
  EXPECT_EQ(check_save_job(facts(true, "C:", std::string(61, 'x'))).refusal, job_name_too_long);
  // The limit of 60 counts characters, not bytes: Ä takes two bytes in UTF-8, so this name has 61
  // bytes but 60 characters and passes.
  EXPECT_EQ(check_save_job(facts(true, "C:", "Ä" + std::string(59, 'x'))).refusal, 0);

  save_job_facts exists = facts(true, "C:", "Weekly");
  exists.job_file_exists = true;
  EXPECT_TRUE(check_save_job(exists).ask_overwrite);
  // The current name is compared without case, so WEEKLY is the same job as Weekly.
  exists.current_name = "WEEKLY";  // saving again under its own name does not ask
  EXPECT_FALSE(check_save_job(exists).ask_overwrite);
  // A full path does not equal the bare name Weekly, so the question comes back.
  exists.current_name = "/prog/scripts/backup/Weekly.qkp";  // an opened job asks
  EXPECT_TRUE(check_save_job(exists).ask_overwrite);
}

}  // namespace
}  // namespace qr::desktop

namespace qr::desktop {
namespace {

TEST(JobSelection, PathsOnceComparedExactlyAndLinesSplitBack) {
  job_selection s;
  s.include("C:\\Data");
  s.include("C:\\data");
  s.include("C:\\Data");
  // The third call repeats the first exactly and adds nothing, while C:\data differs in case and
  // is kept.
  EXPECT_EQ(s.inclusions, (std::vector<std::string>{"C:\\Data", "C:\\data"}));

  const std::string line = selection_line(false, true, {"My Computer", "C:"}, "Data");
  EXPECT_EQ(line, "Include\\Folder\\My Computer\\C:\\Data");
  selection_line_parts parts;
  ASSERT_TRUE(split_selection_line(line, parts));
  EXPECT_FALSE(parts.file);
  // The two leading words are taken off and the rest is split at each backslash, which leaves the
  // drive as the token C: of its own.
  EXPECT_EQ(parts.tokens, (std::vector<std::string>{"My Computer", "C:", "Data"}));
  // The second word is matched without case, so FILE counts as a file line.
  ASSERT_TRUE(split_selection_line("Exclude\\FILE\\My Computer\\C:\\a.txt", parts));
  EXPECT_TRUE(parts.file);
  // A line is refused if its first word is neither Include nor Exclude, or if no path follows the
  // two words.
  EXPECT_FALSE(split_selection_line("Other\\Folder\\x", parts));
  EXPECT_FALSE(split_selection_line("Include\\Folder", parts));
}

}  // namespace
}  // namespace qr::desktop
