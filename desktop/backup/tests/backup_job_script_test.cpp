// The backup view's job script: golden documents for a table of jobs (CR LF lines, every value
// escaped, each checked by xmllint), and what the writer changes in the job's options.
#include "desktop/backup/backup_job_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// Devices in list order: a tape, disk C:, CD E:, disk D:.
_QR_DEVICES test_devices() {
  // The braces zero the record, so numdevices starts at 0 and serves as the next free index in the
  // loop.
  _QR_DEVICES d{};
  const struct {
    int type;
    const char* name;
    const char* filesys;
  } list[] = {{device_tape, "HP Ultrium 3", "0:1:0"},
              {device_disk, "C:", ""},
              {device_cd, "E: CD-RW Drive", ""},
              {device_disk, "D:", ""}};
  for (const auto& entry : list) {
    const int i = d.numdevices++;
    d.devtype[i] = entry.type;
    std::strcpy(d.name[i], entry.name);
    std::strcpy(d.filesys[i], entry.filesys);
  }
  return d;
}

// Rows go by the device list's order: 0 the tape, 1 disk C:, 2 the CD drive; row 3, disk D:, keeps
// its empty settings. The 650 of row 1 is the chunk the engine's test reads back from
// "disk_plain".
DeviceSettingsTable test_settings() {
  DeviceSettingsTable t = empty_device_table();
  t[0].append = 1;
  t[0].eject = 1;
  t[1].chunk_mb = 650;
  t[1].free_mb = 200;
  t[2].speed = 1200;
  t[2].underrun = 1;
  t[2].close_disc = 1;
  t[2].eject = 1;
  set_field(t[2].timeout, "30");
  set_field(t[2].temp_folder, "C:\\Temp & Co");
  return t;
}

// One golden document: its file name without ".xml", and a function that turns the base job and
// default options into the case. The lambdas must capture nothing, since they are kept as plain
// function pointers.
struct script_case {
  const char* golden;
  void (*set_up)(backup_job&, OptionsRecord&);
};

std::string golden_path(const char* name) {
  return std::string(QR_BACKUP_GOLDEN_DIR) + "/" + name + ".xml";
}

// Reads in binary so that CR LF reaches the comparison untouched. A missing file gives an empty
// string and no error, so it shows up as a mismatch with the script.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each case sets only what differs from base_job(). One that moves the destination has to set
// device, field and path together, because nothing here derives one from another.
const script_case cases[] = {
    {"disk_plain",
     [](backup_job& job, OptionsRecord& o) {
       // The paths hold an ampersand, double quotes and angle brackets, the characters that need
       // escaping in XML, and the exclusion lies below the first inclusion.
       job.inclusions = {"C:\\Data\\R&D \"x\"", "C:\\Users\\<ann>"};
       job.exclusions = {"C:\\Data\\R&D \"x\"\\tmp"};
       o.Backup_Verify = 0;
       o.Excl_Defa_Filter = 0;
     }},
    {"disk_commands_filters_mail",
     [](backup_job& job, OptionsRecord& o) {
       job.totals = true;
       job.total_files = 12;
       // The total is larger than 32 bits can hold (4,294,967,295), so a narrowed count would show
       // in the golden text.
       job.total_bytes = 123456789012;
       job.inclusions = {"C:\\Data", system_state_label};
       o.Bck_Run_Before = "backup-prep --tag \"100%\" & echo";
       o.Bck_Run_After = "notify";
       o.Excl_Hidden = o.Excl_System = 1;
       // Two entries join a pattern and a description with an underscore; the last has no
       // underscore, so the writer meets both forms.
       o.Excl_Exts = {"*.tmp_Temporary files", "*.bak_Backups", "noext"};
       o.Incl_Defa_Filter = 1;
       o.Email_Backup_Log = 1;
       o.Email_Sender = "qr@example.org";
       o.Email_Sender_Name = "Backup <ops>";
       o.Email_Send_To = "ann@example.org";
       o.Email_Send_CC = "bob@example.org";
       o.SMTP_Host = "mail.example.org";
       o.SMTP_Auth = 1;
       o.Email_User_Nm = "ann";
       // The quote and the ampersand must survive escaping: the engine's test expects this same
       // password back.
       o.Email_Passwd = "p\"w&d";
       o.Backup_Encrypt_Files = 1;
       o.Secret_Key = "k1";
       o.Virus_Enabled = 1;
       o.Virus_Action = virus_ignore;
     }},
    {"dr_removable_disk",
     [](backup_job& job, OptionsRecord& o) {
       job.dr = true;
       job.device = {"Disk", device_removable};
       job.destination_field = "D:\\Sets";
       job.destination_path = "D:\\Sets\\Weekly.qk7";
       job.inclusions = {"C:\\Data"};
       // The list repeats C:\Windows, which is the context's windows_base, and names its
       // program_folder, with ordinary folders between them. The job record test below shows that
       // C:\Windows is taken out of a dr job's exclusions.
       job.exclusions = {"C:\\Windows", "C:\\Data\\cache", "C:\\Program Files\\Quorkeeper",
                         "C:\\Windows", "C:\\Data\\old"};
       o.Backup_Type = 2;
     }},
    {"cd_with_temp_folder",
     [](backup_job& job, OptionsRecord& o) {
       job.device = {"E: CD-RW Drive", device_cd};
       job.destination_field = "E:\\";
       // The doubled backslash is meant: the field "E:\" already ends in one, and another joins it
       // to the file name.
       job.destination_path = "E:\\\\Weekly.qk7";
       job.inclusions = {program_database_label, "C:\\Data"};
       o.Compress_Files = 0;
       o.Log_Write_Opt = 0;
       o.Email_Backup_Log = 1;  // no log file: no mail
     }},
    {"tape",
     [](backup_job& job, OptionsRecord&) {
       job.device = {"HP Ultrium 3", device_tape};
       job.destination_field = any_media_text;
       job.destination_path = std::string(any_media_text) + "\\Weekly.qk7";
       job.inclusions = {"C:\\Data"};
     }},
};

// The path is the field, a backslash and the job's name with ".qk7". The ampersand in the folder
// puts escaping to the test in every case that keeps this destination.
backup_job base_job() {
  backup_job job;
  job.name = "Weekly";
  job.device = {"Disk", device_disk};
  job.destination_field = "C:\\Sets & Co";
  job.destination_path = "C:\\Sets & Co\\Weekly.qk7";
  return job;
}

// The context keeps only the addresses of devices and settings, so both must outlive it; the tests
// hold them in named locals for that reason.
script_context base_context(const _QR_DEVICES& devices, const DeviceSettingsTable& settings) {
  script_context context;
  context.devices = &devices;
  context.settings = &settings;
  context.disks = {{"C:", device_disk}, {"D:", device_disk}};
  context.windows_base = "C:\\Windows";
  context.program_folder = "C:\\Program Files\\Quorkeeper";
  // A fixed time keeps the texts that carry a date the same on every run.
  context.now = 1700000000;
  return context;
}

class BackupJobScript : public ::testing::Test {
 protected:
  // The mail subject shows local time, so without a fixed zone the expected text would depend on
  // the machine.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

TEST_F(BackupJobScript, GoldenDocumentsWithCrLfLinesPassXmllint) {
  const _QR_DEVICES devices = test_devices();
  const DeviceSettingsTable settings = test_settings();
  qr::testing::temp_folder folder;
  for (const script_case& c : cases) {
    SCOPED_TRACE(c.golden);
    // Job and options are made anew for each case, because set_up and make_backup_script both
    // change them.
    backup_job job = base_job();
    OptionsRecord options;
    c.set_up(job, options);
    const backup_script script = make_backup_script(job, options, base_context(devices, settings));
    // With QR_WRITE_GOLDEN set, the golden file is replaced just before it is compared, so in such
    // a run the comparison below only reads back what was written. Look through the changed
    // documents, then run again without it.
    if (std::getenv("QR_WRITE_GOLDEN"))
      std::ofstream(golden_path(c.golden), std::ios::binary) << script.text;
    EXPECT_EQ(script.text, read_file(golden_path(c.golden)));
    // Every line ends CR LF, and no CR stands anywhere else.
    for (size_t at = script.text.find('\n'); at != std::string::npos;
         at = script.text.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && script.text[at - 1] == '\r') << "a bare LF at " << at;
    // The single quotes keep a path with blanks in one piece for the shell. xmllint has to be on
    // the search path: if it can't be run, the status is not 0 and the test fails.
    const std::string file = folder.path() + "/" + c.golden + ".xml";
    std::ofstream(file, std::ios::binary) << script.text;
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);
  }
}

TEST_F(BackupJobScript, TheJobRecordTakesDestinationSubjectAndDrFlag) {
  const _QR_DEVICES devices = test_devices();
  const DeviceSettingsTable settings = test_settings();
  backup_job job = base_job();
  job.dr = true;
  // Kind 0 settles nothing, so the share path in destination_field has to decide, and both the
  // options and the script report device_disk_other.
  job.device = {"Disk", 0};  // a first removable disk: the kind comes from the destination
  job.destination_field = "\\\\srv\\share";
  job.exclusions = {"C:\\Windows", "C:\\keep"};
  OptionsRecord options;
  const backup_script script = make_backup_script(job, options, base_context(devices, settings));
  EXPECT_EQ(options.Dr_Bck, 1);
  EXPECT_EQ(options.Defa_Bck_Dest_Path, "\\\\srv\\share");
  EXPECT_EQ(options.Defa_Bck_Dest_Type, device_disk_other);
  EXPECT_EQ(script.device_kind, device_disk_other);
  // The date is context.now in the form ctime gives, without its line end: 1700000000 is Nov 14
  // 2023, 22:13:20 in UTC.
  EXPECT_EQ(options.Email_Subject,
            "Quorkeeper Log for Backup Job:  Weekly Tue Nov 14 22:13:20 2023");
  // The job is changed in place: C:\Windows, equal to windows_base, is gone from its exclusions
  // and the other folder stays.
  EXPECT_EQ(job.exclusions, std::vector<std::string>{"C:\\keep"});
  // Verifying comes from the default options here; "disk_plain" sets Backup_Verify to 0 and is
  // read back as "backup".
  EXPECT_EQ(script.operation, "backupverify");
}

TEST(BackupDevices, ComboRowsAndTheDestinationKindRule) {
  const _QR_DEVICES devices = test_devices();
  OptionsRecord job;
  job.Defa_Bck_Dest_Type = device_disk;
  device_combo combo = fill_device_combo(devices, job);
  // Four devices make three rows: the tape and the CD drive keep their order, and both disks share
  // one "Disk" row at the end. Its index is therefore non_disk_rows, 2.
  ASSERT_EQ(combo.rows.size(), 3u);
  EXPECT_EQ(combo.rows[0].text, "HP Ultrium 3");
  EXPECT_EQ(combo.rows[1].text, "E: CD-RW Drive");
  EXPECT_EQ(combo.rows[2].text, "Disk");
  EXPECT_EQ(combo.rows[2].kind, device_disk);
  EXPECT_EQ(combo.non_disk_rows, 2);
  EXPECT_EQ(combo.selected, 2);

  job.Defa_Bck_Dest_Type = device_cd;
  // A CD row is chosen by the drive letter in any case: "e:\" finds "E: CD-RW Drive", while F:
  // finds no row and gives -1. The tape is chosen by kind alone, for the path still says F:.
  job.Defa_Bck_Dest_Path = "e:\\";
  EXPECT_EQ(fill_device_combo(devices, job).selected, 1);
  job.Defa_Bck_Dest_Path = "F:\\";
  EXPECT_EQ(fill_device_combo(devices, job).selected, -1);
  job.Defa_Bck_Dest_Type = device_tape;
  EXPECT_EQ(fill_device_combo(devices, job).selected, 0);

  const _QR_DEVICES none{};
  combo = fill_device_combo(none, job);
  ASSERT_EQ(combo.rows.size(), 1u);
  EXPECT_EQ(combo.rows[0].text, no_devices_text);

  // A letter is enough to find a disk ("G" finds "G: USB"). An unlisted letter and an empty text
  // both fall back to device_disk, and a share is device_disk_other.
  const std::vector<disk_device> disks = {{"C:", device_disk}, {"G: USB", device_removable}};
  const struct {
    const char* text;
    int kind;
  } kinds[] = {{"\\\\srv\\share", device_disk_other},
               {"C:\\Sets", device_disk},
               {"G:\\x", device_removable},
               {"Q:\\x", device_disk},
               {"", device_disk},
               {"G", device_removable}};
  for (const auto& k : kinds) EXPECT_EQ(destination_kind(k.text, disks), k.kind) << k.text;

  // Only a drive root loses its trailing backslash; a folder comes back as it is.
  EXPECT_EQ(destination_from_folder("D:\\", "Weekly"), "D:");
  EXPECT_EQ(destination_from_folder("D:\\Sets", "Weekly"), "D:\\Sets");
  std::string text = "C:\\x";
  // The text is changed in place: a drive letter is replaced by the CD drive's, and a bare name
  // gets "E:\" in front. For a device that is no CD the result is false.
  EXPECT_TRUE(adjust_cd_destination(text, {"E: CD-RW Drive", device_cd}));
  EXPECT_EQ(text, "E:\\x");
  text = "Sets";
  EXPECT_TRUE(adjust_cd_destination(text, {"E: CD-RW Drive", device_cd}));
  EXPECT_EQ(text, "E:\\Sets");
  EXPECT_FALSE(adjust_cd_destination(text, {"Disk", device_disk}));

  // A root ends in a backslash even when the path stops at the share. A server without a share, or
  // a text that is no path, has no root and gives "".
  EXPECT_EQ(volume_root("D:\\Sets\\a.qk7"), "D:\\");
  EXPECT_EQ(volume_root("\\\\srv\\share\\Sets\\a.qk7"), "\\\\srv\\share\\");
  EXPECT_EQ(volume_root("\\\\srv\\share"), "\\\\srv\\share\\");
  EXPECT_EQ(volume_root("\\\\srv"), "");
  EXPECT_EQ(volume_root("* (Any media)\\a.qk7"), "");
}

}  // namespace
}  // namespace qr::desktop
