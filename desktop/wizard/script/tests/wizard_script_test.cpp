// The wizard's job script: for each road and device kind it passes xmllint with the elements
// the road calls for and reads back through the engine's script reader; names of any user's
// choosing read back as themselves; the job's files are owner-only, and a failed write is
// reported with nothing left behind. The overview reads a saved script back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/app/job_options_ini.h"
#include "desktop/wizard/script/wizard_overview.h"
#include "desktop/wizard/script/wizard_script.h"
#include "desktop/wizard/script/wizard_script_texts.h"
#include "engine/script/job_script.h"
#include "foundation/job_log.h"
#include "foundation/path_roots.h"
#include "foundation/tests/tool_output.h"
#include "foundation/tests/xmllint.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

namespace fsys = std::filesystem;

constexpr char odd_name[] = "R&D \"x\" <y>.txt";

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (const char ch : text) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return q + "'";
}

std::string xpath(const std::string& file, const std::string& expression) {
  std::string out =
      qr::testing::run_tool("xmllint --xpath " + quoted(expression) + " " + quoted(file)).output;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class WizardScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QR_DRIVES", "C=/", 1);
    fs::reload_drive_map();
    jobs_ = folder_.make("jobs");
    job_ = {};
    devices_.numdevices = 4;
    const auto device = [&](int i, int type, const char* name, const char* filesys) {
      devices_.devtype[i] = type;
      std::strcpy(devices_.name[i], name);
      std::strcpy(devices_.filesys[i], filesys);
    };
    device(0, device_disk, "D:", "ext4");
    device(1, device_cd, "HL-DT-ST DVDRAM", "/dev/sr0");
    device(2, device_tape, "HP Ultrium", "/dev/nst0");
    device(3, device_removable, "E:", "vfat");
    settings_[0].chunk_mb = 650;
    settings_[0].free_mb = 20;
    settings_[1].erase_mode = 2;
    settings_[1].speed = 16;
    settings_[1].eject = 1;
    set_field(settings_[1].temp_folder, "C:\\Temp\\burn");
    set_field(settings_[1].timeout, "00:30");
    settings_[2].append = 1;
    settings_[2].retension = 1;

    job_.job_name = "Nightly";
    job_.inclusions = {"C:\\Users\\ann\\Documents"};
    job_.device_kind = device_disk;
    job_.device_name = "D:";
    job_.destination = "D:\\Backups\\Nightly.qk7";
    job_.script_path = jobs_ + "/Nightly.qkp";
    job_.selection_lines = {"Include\\Folder\\C:\\Users\\ann\\Documents"};
  }

  wizard_script_context context() {
    return {defaults_, job_options_, devices_, settings_, disks_, "C:\\Program Files\\Quorkeeper",
            "C:\\Windows", 0x5f000000};
  }

  wizard_write_result write() {
    wizard_script_context c = context();
    return WriteWizardJobScript(job_, c);
  }

  // The engine's reading of the written script, through a run copy as the job start makes it.
  int engine_reads(engine::job_params& params) {
    const std::string program = folder_.make("program");
    fsys::copy_file(job_.script_path, program + "/5f000000.xml",
                    fsys::copy_options::overwrite_existing);
    set_root(unistr("~x/"), unistr(("C:" + program).c_str()));
    set_log_settings(log_settings{});
    set_log_main_path("~x/job.txt");
    engine::job_script_request request;
    request.activity = params.operation_text.str().empty() ? "backup" : params.operation_text;
    request.xmlfile = "~x/5f000000.xml";
    request.job_key = "5f000000";
    request.rundir = unistr(("C:" + folder_.make("home")).c_str());
    engine::unbound_job_services services;
    engine::reset_job_parameters(params);
    engine::mail_settings mail;
    engine::job_script_result result;
    log_scope scope(unistr(""));
    return engine::parse_job_script(request, services, params, mail, result);
  }

  qr::testing::temp_folder folder_;
  std::string jobs_;
  _QR_DEVICES devices_{};
  DeviceSettingsTable settings_ = empty_device_table();
  std::vector<CItemInfo> disks_{{"D: (Local Disk)", device_disk}, {"E: (Removable)", device_removable}};
  OptionsRecord defaults_, job_options_;
  wizard_script_job job_;
};

// Each road and device kind: the elements it calls for, in a document xmllint accepts.
TEST_F(WizardScript, EveryRoadWritesAValidScriptWithItsDeviceElements) {
  struct scenario {
    const char* name;
    std::function<void(wizard_script_job&)> change;
    const char* operation;
    const char* dr;
    const char* operations;  // its attributes as "devtype chunk free compress tempdir eject"
    const char* devinfo;     // "type devname dispname" and the kind's own attributes
    const char* device_url;
    const char* abstractions;
    const char* engine_url = nullptr;  // when the engine opens something else than the URL
  };
  const std::vector<scenario> scenarios = {
      {"disk with its settings", [](auto&) {}, "backup", "0", "Disk 650 20 Y  Y",
       "Disk D: ", "disk://D:\\Backups\\Nightly.qk7", "0"},
      {"disk without settings", [](auto& j) { j.destination = "F:\\Elsewhere\\n.qk7"; }, "backup",
       "0", "Disk 0 0 Y  ", "Disk D: ", "disk://F:\\Elsewhere\\n.qk7", "0"},
      // The options page's compression, not the default's, is what the job does.
      {"disk without compression", [](auto& j) { j.compress = 0; }, "backup", "0",
       "Disk 650 20 N  Y", "Disk D: ", "disk://D:\\Backups\\Nightly.qk7", "0"},
      {"disk without settings or compression",
       [](auto& j) {
         j.compress = 0;
         j.destination = "F:\\Elsewhere\\n.qk7";
       },
       "backup", "0", "Disk 0 0 N  ", "Disk D: ", "disk://F:\\Elsewhere\\n.qk7", "0"},
      {"removable disk",
       [](auto& j) {
         j.device_kind = device_removable;
         j.device_name = "E:";
         j.destination = "E:\\n.qk7";
       },
       "backup", "0", "", "Removable E: ", "disk://E:\\n.qk7", "0"},
      {"verified DVD",
       [](auto& j) {
         j.device_kind = device_cd_dvd;
         j.device_name = "HL-DT-ST DVDRAM";
         j.verify = 1;
         j.destination = "n.qk7";
       },
       "backupverify", "0", "CD/DVD   Y C:\\Temp\\burn Y",
       "CD/DVD HL-DT-ST DVDRAM HL-DT-ST DVDRAM 00:30", "disc://n.qk7", "0"},
      {"DR to tape",
       [](auto& j) {
         j.operation = wizard_dr_backup;
         j.device_kind = device_tape;
         j.device_name = "HP Ultrium";
         j.destination = "n.qk7";
       },
       "backup", "1", "", "Tape /dev/nst0 HP Ultrium N Y", "tape://n.qk7", "2", "tape:///dev/nst0"},
  };
  for (const scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    SetUp();
    sc.change(job_);
    ASSERT_EQ(write().result, 0);
    const std::string& f = job_.script_path;
    ASSERT_EQ(qr::testing::xmllint_verdict(f), "");
    EXPECT_EQ(xpath(f, "string(/dataset/bkpscript/@operation)"), sc.operation);
    EXPECT_EQ(xpath(f, "string(/dataset/bkpscript/@dr_bck)"), sc.dr);
    EXPECT_EQ(xpath(f, "name(/dataset/settings/*)"), sc.operation);
    const std::string ops = "/dataset/settings/*/operations";
    const std::string operations =
        xpath(f, "count(" + ops + ")") == "0"
            ? ""
            : xpath(f, "concat(" + ops + "/@devtype,' '," + ops + "/@chunk,' '," + ops +
                           "/@free,' '," + ops + "/@compress_files,' '," + ops + "/@tempdir,' '," +
                           ops + "/@eject)");
    EXPECT_EQ(operations, sc.operations);
    const std::string dev = "/dataset/settings/*/devinfo";
    EXPECT_EQ(xpath(f, "concat(" + dev + "/@type,' '," + dev + "/@devname,' '," + dev +
                           "/@dispname,' '," + dev + "/@timeout," + dev + "/@append,' '," + dev +
                           "/@retension)")
                  .substr(0, std::strlen(sc.devinfo)),
              sc.devinfo);
    EXPECT_EQ(xpath(f, "string(/dataset/settings/*/destination/writedevice)"),
              std::string(sc.device_url) + "\n");
    EXPECT_EQ(xpath(f, "count(/dataset/abstractionlist/abstraction)"), sc.abstractions);
    EXPECT_EQ(mode_of(f), 0600);

    engine::job_params params;
    ASSERT_EQ(engine_reads(params), engine::job_script_ok)
        << qr::testing::read_file(folder_.path() + "/program/job.txt");
    EXPECT_EQ(params.operation_text.str(), sc.operation);
    EXPECT_EQ(params.device_url.str(), sc.engine_url ? sc.engine_url : sc.device_url);
    EXPECT_EQ(params.dr_bck, std::atoi(sc.dr));
  }
}

// Whatever the user named the job, its paths and commands, the engine reads them as they are.
TEST_F(WizardScript, HostileNamesReadBackThroughTheEngine) {
  const std::string path = std::string("C:\\data\\") + odd_name;
  job_.job_name = "A&B \"<night>\"";
  job_.inclusions = {path, "System State"};
  job_.exclusions = {path + "\\skip &<>"};
  defaults_.Bck_Run_Before = "echo \"a<b\" & exit 0";
  defaults_.Excl_Exts = {"*.t&mp_Temp <files>"};
  // An options page that was never passed leaves the virus flag unset: it reads as "N".
  job_.virus_scan = 1;
  job_.virus_enable = '\0';
  job_.virus_action = "skip";
  ASSERT_EQ(write().result, 0);
  const std::string& f = job_.script_path;
  ASSERT_EQ(qr::testing::xmllint_verdict(f), "");
  EXPECT_EQ(xpath(f, "string(/dataset/bkpscript/@name)"), job_.job_name);
  EXPECT_EQ(xpath(f, "string(/dataset/custom/@before)"), defaults_.Bck_Run_Before);
  EXPECT_EQ(xpath(f, "string(//filterlist/@fil_exts)"), "*.t&mp;");
  EXPECT_EQ(xpath(f, "string(//virus/@enable)"), "N");
  EXPECT_EQ(xpath(f, "count(/dataset/inclusions/path/node)"), "1");
  EXPECT_EQ(xpath(f, "string(/dataset/abstractionlist/abstraction/@pkg)"),
            "sysstate://System State");

  engine::job_params params;
  ASSERT_EQ(engine_reads(params), engine::job_script_ok)
      << qr::testing::read_file(folder_.path() + "/program/job.txt");
  ASSERT_EQ(params.inclusions.size(), 1u);
  EXPECT_EQ(params.inclusions[0], path);
  ASSERT_EQ(params.exclusions.size(), 1u);
  EXPECT_EQ(params.exclusions[0], path + "\\skip &<>");
  EXPECT_EQ(params.before_command.str(), "\"echo \"a<b\" & exit 0\"");
  EXPECT_EQ(params.operation_text.str(), "backup");
  EXPECT_EQ(params.device_url.str(), "disk://D:\\Backups\\Nightly.qk7");
}

// The DR road keeps its own folders in the backup and writes every other exclusion once.
TEST_F(WizardScript, DisasterRecoveryDropsItsFoldersFromTheExclusions) {
  job_.operation = wizard_dr_backup;
  job_.exclusions = {"C:\\Windows", "C:\\tmp", "C:\\Program Files\\Quorkeeper", "C:\\tmp"};
  ASSERT_EQ(write().result, 0);
  EXPECT_EQ(job_.exclusions, (std::vector<std::string>{"C:\\tmp", "C:\\tmp"}));
  const std::string& f = job_.script_path;
  EXPECT_EQ(xpath(f, "count(/dataset/exclusions/path/node)"), "1");
  EXPECT_EQ(xpath(f, "string(/dataset/exclusions/path/node)"), "C:\\tmp\n");
  EXPECT_EQ(xpath(f, "string(/dataset/abstractionlist/abstraction[2]/@pkg)"),
            "database://Program Database");
  EXPECT_EQ(xpath(f, "string(/dataset/bkpscript/@dr_bck)"), "1");
}

// The job and every file beside it are owner-only; writing again after Back gives the same
// script (the scheme is put in front once).
TEST_F(WizardScript, FilesAreOwnerOnlyAndARewriteIsTheSame) {
  ASSERT_EQ(write().result, 0);
  const std::string first = qr::testing::read_file(job_.script_path);
  ASSERT_EQ(write().result, 0);
  EXPECT_EQ(qr::testing::read_file(job_.script_path), first);
  const std::string ini = options_file_path(job_.script_path);
  for (const std::string& file : {job_.script_path, ini, ini + ".dev", job_.script_path + ".sel"})
    EXPECT_EQ(mode_of(file), 0600) << file;
  EXPECT_EQ(defaults_.Wiz_Defa_Bck_Dest_Path, job_.destination);
  EXPECT_EQ(job_options_.Wiz_Defa_Bck_Dest_Type, device_disk);
  EXPECT_EQ(job_options_.Email_Subject.rfind("Quorkeeper Log for Backup Job:  Nightly ", 0), 0u)
      << job_options_.Email_Subject;
}

// A job that cannot be saved says so (message 420) and leaves no job behind; a restore
// writes nothing and has nothing to say.
TEST_F(WizardScript, AFailedWriteIsReportedAndLeavesNoJob) {
  const std::string blocker = folder_.path() + "/not-a-folder";
  std::fclose(std::fopen(blocker.c_str(), "w"));
  job_.script_path = blocker + "/Nightly.qkp";
  wizard_write_result r = write();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.message, wizard_text_id::cannot_create_job);
  EXPECT_EQ(wizard_text(r.message), "Error creating backup job.");
  EXPECT_FALSE(r.detail.empty());

  // The option file cannot be written: the script goes again.
  job_.script_path = jobs_ + "/Nightly.qkp";
  fsys::create_directory(options_file_path(job_.script_path));
  r = write();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.message, wizard_text_id::cannot_create_job);
  EXPECT_FALSE(fsys::exists(job_.script_path));

  job_.operation = wizard_restore;
  r = write();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.message, 0);
}

// The whole document of a job with every optional element, pinned line for line.
TEST_F(WizardScript, FullDocumentMatchesTheGoldenScript) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  defaults_.Backup_Type = 2;
  defaults_.Bck_Run_Before = "pre.sh";
  defaults_.Bck_Run_After = "post.sh";
  defaults_.Excl_Hidden = 1;
  defaults_.Excl_System = 1;
  defaults_.Incl_Defa_Filter = 1;
  defaults_.Excl_Exts = {"*.tmp_Temporary files", "*.bak_Backup_copies"};
  defaults_.Backup_Encrypt_Files = 1;
  defaults_.Secret_Key = "correct horse";
  defaults_.Email_Backup_Log = 1;
  defaults_.EmailComplete = true;
  defaults_.Email_Send_To = "ops@example.org";
  defaults_.Email_Send_CC = "cc@example.org";
  defaults_.SMTP_Host = "127.0.0.1";
  defaults_.Email_Sender = "bot@example.org";
  defaults_.Email_Sender_Name = "Bot";
  job_options_.Print_Log = 1;
  job_.verify = 1;
  job_.backup_acl = 1;
  job_.virus_scan = 1;
  job_.virus_enable = 'Y';
  job_.virus_action = "skip";
  job_.inclusions = {"C:\\Users", "Program Database", " "};
  job_.exclusions = {"C:\\Users\\tmp"};
  ASSERT_EQ(write().result, 0);
  const std::string golden =
      qr::testing::read_file(std::string(QR_WIZARD_SCRIPT_GOLDEN) + "/full_disk_job.qkp");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(qr::testing::read_file(job_.script_path), golden);
  ASSERT_EQ(qr::testing::xmllint_verdict(job_.script_path), "");
}

// The overview of a saved job shows what its script reads back.
TEST_F(WizardScript, OverviewReadsASavedScriptBack) {
  job_.device_kind = device_cd;
  job_.device_name = "HL-DT-ST DVDRAM";
  job_.destination = "R&D.qk7";
  job_.verify = 1;
  ASSERT_EQ(write().result, 0);

  overview_choices saved;
  saved.saved_script = true;
  saved.script_path = job_.script_path;
  overview_texts t = make_overview(saved, true);
  EXPECT_EQ(t.job_name, "Nightly");
  EXPECT_EQ(t.device, "CD");
  EXPECT_EQ(t.destination, "R&D.qk7");
  EXPECT_EQ(t.contents, "Nightly Script");
  EXPECT_EQ(t.options, "Verify data after backup\nUse software compression");

  // A script without an operations line shows no device.
  const script_overview plain = read_script_overview(
      "<bkpscript name=\"x\" operation=\"backup\"></bkpscript>\r\n<writedevice>tape://a.qk7\r\n");
  EXPECT_EQ(plain.device, "");
  EXPECT_EQ(plain.destination, "a.qk7");
  EXPECT_FALSE(plain.verify);

  // The wizard's own choices: a removable destination is shown whole only the first time.
  overview_choices own;
  own.job_name = "Mine";
  own.device_kind = device_removable;
  own.destination = "E:\\sets\\Mine.qk7";
  own.all_of_system_drive = true;
  own.system_drive = "C:";
  own.virus_scan = true;
  own.virus_action = "skip";
  t = make_overview(own, true);
  EXPECT_EQ(t.destination, "E:\\sets\\Mine.qk7");
  EXPECT_EQ(t.contents, "All of C:");
  EXPECT_EQ(t.options, "Anti-Virus scanning enabled\nAction on infected files: skip");
  EXPECT_EQ(make_overview(own, false).destination, "Mine.qk7");
}

// The contents line names what the quick choice takes: the user's own personal folder, by its
// path here, not a folder of another system.
TEST(WizardOverview, MyDocumentsIsNamedByTheFolderItTakes) {
  const struct {
    const char* path;
    const char* contents;
  } cases[] = {
      {"C:\\home\\ann\\Documents", "All of C:\\home\\ann\\Documents"},
      {"", "All of My Documents"},  // no personal folder found: the tree's name for it
  };
  for (const auto& c : cases) {
    overview_choices choices;
    choices.job_name = "Mine";
    choices.my_documents = true;
    choices.my_documents_path = c.path;
    EXPECT_EQ(make_overview(choices, true).contents, c.contents);
  }
}

}  // namespace
}  // namespace qr::desktop
