/*
 * Checks how a job's options are written to an ini file and read back. The text functions are held
 * against golden files first, then the reader's rules are tried on a hand-written text, and
 * finally WriteJobOptionsIni and ReadJobOptionsIni go through real files, with the device table in
 * a second file whose name adds .dev. Writing takes two records, one for the job and one for its
 * mail settings; reading fills a single record and leaves alone whatever the text gives no usable
 * value for.
 */
#include "desktop/app/job_options_ini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop {
namespace {

std::string golden(const char* name) {
  return qr::testing::read_file(std::string(QR_DESKTOP_APP_GOLDEN) + "/" + name);
}

// The folders are set to "C:" by hand because defaults.ini holds that text for them. The same
// record later serves as the expected result of reading that file.
OptionsRecord fresh_record() {
  OptionsRecord o;
  for (std::string* folder : {&o.Defa_Bck_Dest_Path, &o.Defa_Bck_Dest_Path_Disk,
                              &o.Restore_Tmp_Loc, &o.Wiz_Defa_Bck_Dest_Path,
                              &o.Wiz_Defa_Bck_Dest_Path_Disk})
    *folder = "C:";
  return o;
}

// The record the golden "job.ini" holds; its mail settings are those of `mail_record`.
OptionsRecord job_record() {
  OptionsRecord o;
  o.Backup_Type = 2;
  o.Defa_Bck_Dest_Path = "D:\\Backups\\Weekly";
  o.Defa_Bck_Dest_Path_Disk = "D:\\Backups";
  o.Always_Save = 0;
  o.Defa_Bck_Dest_Type = device_cd;
  o.Dr_Bck = 1;
  o.Restore_File_Exist = restore_overwrite_always;
  o.Restore_Place = restore_to_temporary;
  // An empty folder does not survive the round trip: it reads back as c:\tmp, and the tests below
  // expect that.
  o.Restore_Tmp_Loc = "";
  o.Eject_Restore_Media = 0;
  o.Restore_ACL = 0;
  o.Email_Log = 1;
  o.Print_Log = 1;
  o.Log_Write_Opt = 0;
  o.Log_Notify_Opt = 2;
  o.Excl_Hidden = 1;
  o.Excl_System = 1;
  o.Excl_Defa_Filter = 0;
  o.Incl_Defa_Filter = 1;
  // Three entries give three Excl_Exts lines, so the reader has to gather a repeated key into a
  // list.
  o.Excl_Exts = {"*.tmp_Temporary files", "*.bak_Backup copies", "~$*_Office locks"};
  o.Backup_Encrypt_Files = 1;
  o.Chunk_Size = 650;
  o.Eject_Backup_Media = 0;
  o.Compress_Files = 0;
  o.Backup_Verify = 0;
  o.Partial_Bck = 0;
  o.Backup_ACL = 0;
  // The command holds equals signs of its own, so a reader that split at any but the first would
  // cut it short.
  o.Bck_Run_Before = "/usr/bin/env MODE=full /opt/pre.sh --level=2";
  o.Res_Run_After = "echo done";
  o.Virus_Enabled = 1;
  o.Virus_Action = virus_ignore;
  o.Start_Wiz_Mode = 0;
  o.Wiz_Defa_Bck_Dest_Path = "E:\\";
  o.Wiz_Defa_Bck_Dest_Path_Disk = "E:\\Disk";
  o.Wiz_Defa_Bck_Dest_Type = device_tape;
  o.Bck_Display_Calc = 1;
  o.Rst_Display_Calc = 1;
  return o;
}

// Kept apart from job_record because the writer takes the mail settings from its second argument.
OptionsRecord mail_record() {
  OptionsRecord m;
  m.Email_Send_To = "ops@example.org";
  m.Email_Sender = "backup@example.org";
  m.Email_Sender_Name = "Backup";
  m.Email_User_Nm = "ann";
  // Written as it stands, the line break would end the ini line early; it must come back as part
  // of the password.
  m.Email_Passwd = "abc\n";
  m.SMTP_Host = "smtp.example.org";
  m.SMTP_Auth = 1;
  m.Email_Subject = "Nightly";
  m.Retries = 3;
  m.Timeout_Interval = 20;
  m.Email_Backup_Log = 1;
  return m;
}

TEST(JobOptionsIniText, MatchesGoldenFiles) {
  EXPECT_EQ(job_options_ini_text(fresh_record(), fresh_record()), golden("defaults.ini"));
  EXPECT_EQ(job_options_ini_text(job_record(), mail_record()), golden("job.ini"));
}

TEST(JobOptionsIniText, ReadsGoldenFilesBack) {
  OptionsRecord read;
  read_job_options_text(golden("job.ini"), read);
  EXPECT_EQ(read.Bck_Run_Before, "/usr/bin/env MODE=full /opt/pre.sh --level=2");
  EXPECT_EQ(read.Excl_Exts, job_record().Excl_Exts);
  EXPECT_EQ(read.Email_Passwd, "abc\n");
  EXPECT_EQ(read.Restore_Tmp_Loc, "c:\\tmp");
  EXPECT_EQ(read.Dr_Bck, 1);
  EXPECT_EQ(read.IniKeys.size(), 56u);  // every key line, the three of Excl_Exts included
  // IniKeys keeps the order of the lines in the file, so its ends are the first and last keys
  // written.
  EXPECT_EQ(read.IniKeys.front(), "Backup_Type");
  EXPECT_EQ(read.IniKeys.back(), "Rst_Display_Calc");
  EXPECT_TRUE(read.EmailComplete);

  // Everything written comes back, but the texts a reader leaves alone.
  OptionsRecord expected = job_record();
  const OptionsRecord mail = mail_record();
  // Email_Subject is missing from these fields on purpose: it is written, but the reader passes
  // over it, as ReaderRules shows.
  for (auto field : {&OptionsRecord::Email_Send_To, &OptionsRecord::Email_Sender,
                     &OptionsRecord::Email_Sender_Name, &OptionsRecord::Email_User_Nm,
                     &OptionsRecord::Email_Passwd, &OptionsRecord::SMTP_Host})
    expected.*field = mail.*field;
  for (auto field : {&OptionsRecord::SMTP_Auth, &OptionsRecord::Retries,
                     &OptionsRecord::Timeout_Interval, &OptionsRecord::Email_Backup_Log})
    expected.*field = mail.*field;
  expected.Restore_Tmp_Loc = "c:\\tmp";
  // These names come from reading, so they are copied over to let the comparison below cover the
  // other fields.
  expected.IniKeys = read.IniKeys;
  expected.EmailComplete = true;
  EXPECT_EQ(read, expected);

  OptionsRecord defaults;
  read_job_options_text(golden("defaults.ini"), defaults);
  OptionsRecord fresh = fresh_record();
  fresh.IniKeys = defaults.IniKeys;
  EXPECT_EQ(defaults, fresh);
}

TEST(JobOptionsIniText, ReaderRules) {
  OptionsRecord o;
  // Values set beforehand tell a field that was left alone from one that was reset to its default.
  o.Chunk_Size = 77;
  o.Bck_Run_After = "kept";
  o.Email_Passwd = "kept";
  o.Excl_Exts = {"old"};
  read_job_options_text(
      "[Operations]\n"
      "Chunk_Size= \n"                    // a single blank is no value
      "Bck_Run_After=\r\n"                // nor is nothing
      "Backup_Type=12abc\n"               // digits up to the first other character
      "Retries=-4\n"
      "DR_Bck_Set=1\n"
      "Email_Passwd=09709\n"              // not whole groups of three: ignored
      "Email_Subject=written only\n"
      "Defa_Bck_Dest_Device=Tape\n"       // kept in the registry only
      "backup_type=3\n"                   // keys compare exactly
      "Bck_Run_Before=a==b\n"
      "Unknown=1\n"
      "Excl_Exts=last without line end",
      o);
  EXPECT_EQ(o.Chunk_Size, 77);
  EXPECT_EQ(o.Bck_Run_After, "kept");
  EXPECT_EQ(o.Backup_Type, 12);
  EXPECT_EQ(o.Retries, -4);
  // The key in the file, DR_Bck_Set, differs from the name of the field it fills.
  EXPECT_EQ(o.Dr_Bck, 1);
  EXPECT_EQ(o.Email_Passwd, "kept");
  EXPECT_EQ(o.Email_Subject, "");
  // Disk is the record's own default; the Tape in the text did not replace it.
  EXPECT_EQ(o.Defa_Bck_Dest_Device, "Disk");
  // The split is at the first equals sign, and the second one stays in the value.
  EXPECT_EQ(o.Bck_Run_Before, "a==b");
  // The first Excl_Exts line of a text drops the old entries instead of adding to them, and a last
  // line without a line end still counts.
  EXPECT_EQ(o.Excl_Exts, std::vector<std::string>{"last without line end"});
  // A key is noted as spelled, even if its value is refused or the key is unknown. The section
  // line is not a key.
  EXPECT_EQ(o.IniKeys, (std::vector<std::string>{
                           "Chunk_Size", "Bck_Run_After", "Backup_Type", "Retries", "DR_Bck_Set",
                           "Email_Passwd", "Email_Subject", "Defa_Bck_Dest_Device", "backup_type",
                           "Bck_Run_Before", "Unknown", "Excl_Exts"}));
}

TEST(OptionsFilePath, ReplacesTheLastStepsExtension) {
  // The extension may have any length or be absent, and the part after the last dot is what goes:
  // a.b.qkp becomes a.b.ini. A dot in a folder's name, as in jobs.d, must not be taken for one,
  // with either kind of separator.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\jobs\\weekly.qkp", "C:\\jobs\\weekly.ini"},
      {"C:\\jobs\\weekly.q", "C:\\jobs\\weekly.ini"},
      {"C:\\jobs\\weekly.backup", "C:\\jobs\\weekly.ini"},
      {"C:\\jobs.d\\weekly", "C:\\jobs.d\\weekly.ini"},
      {"/home/ann/jobs.d/weekly", "/home/ann/jobs.d/weekly.ini"},
      {"/home/ann/a.b.qkp", "/home/ann/a.b.ini"},
      {"weekly", "weekly.ini"},
  };
  for (const auto& [job, ini] : cases) EXPECT_EQ(options_file_path(job), ini) << job;
}

class JobOptionsFileTest : public DesktopFixture {};

TEST_F(JobOptionsFileTest, WritesBothFilesPrivatelyAndReadsThemBack) {
  DeviceSettingsTable devices = empty_device_table();
  // One entry that differs from an empty table shows that the .dev file was really read back.
  set_field(devices[3].name, "D:\\");
  devices[3].free_mb = 321;
  const std::string job = program_ + "/weekly.qkp";
  // The writer is given the ini path itself, while the reader below takes the job's path and works
  // out the ini from it. Both must use the same rule to meet at one file.
  const std::string ini = options_file_path(job);
  ASSERT_EQ(WriteJobOptionsIni(job_record(), mail_record(), ini, devices), write_result::written);
  EXPECT_EQ(read(ini), golden("job.ini"));
  EXPECT_EQ(mode_of(ini), 0600u);
  EXPECT_EQ(mode_of(ini + ".dev"), 0600u);
  EXPECT_EQ(read(ini + ".dev").size(), 21200u);

  OptionsRecord o;
  DeviceSettingsTable back = empty_device_table();
  ASSERT_TRUE(ReadJobOptionsIni(o, job, back));
  EXPECT_EQ(o.Bck_Run_Before, job_record().Bck_Run_Before);
  EXPECT_EQ(std::memcmp(&back, &devices, sizeof back), 0);

  // The same through the job's Windows path.
  OptionsRecord again;
  // C:\prog is the mapped form of program_, so both spellings must lead to the same file.
  ASSERT_TRUE(ReadJobOptionsIni(again, "C:\\prog\\weekly.qkp", back));
  EXPECT_EQ(again, o);
}

TEST_F(JobOptionsFileTest, MissingFileLeavesEverythingAlone) {
  OptionsRecord o = job_record();
  DeviceSettingsTable devices = empty_device_table();
  // A value no empty table has, so clearing the table before finding the file missing would be
  // noticed.
  devices[0].free_mb = 9;
  EXPECT_FALSE(ReadJobOptionsIni(o, program_ + "/none.qkp", devices));
  EXPECT_EQ(o, job_record());
  EXPECT_EQ(devices[0].free_mb, 9);
}

}  // namespace
}  // namespace qr::desktop
