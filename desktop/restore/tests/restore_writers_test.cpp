// The restore writers: their scripts pass xmllint with the elements in order, read back through
// the engine's script reader, saved files are owner-only, and a job that runs is handed over
// whole, leaving nothing in the program folder.

#include <sys/stat.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "desktop/restore/restore_texts.h"
#include "desktop/restore/restore_writers.h"
#include "desktop/restore/tests/restore_fixture.h"
#include "engine/script/job_script.h"
#include "foundation/job_log.h"
#include "foundation/path_roots.h"

namespace qr::desktop::testing {
namespace {

namespace fsys = std::filesystem;

// Plays the view's side of the writers: it answers their questions and takes their warnings and
// scripts, keeping each in call order so that a test can compare whole lists. Both replies start
// as yes; a test sets `answer` to false to decline a question, or `engine_takes` to false to have
// the handed script refused.
class recording_host : public restore_writer_host {
 public:
  bool confirm(int text_id) override {
    questions.push_back(text_id);
    return answer;
  }
  void warn(const std::string& text) override { warnings.push_back(text); }
  bool start_job(const std::string& script) override {
    // Recorded before the reply, so a script that the engine refuses is in the list too.
    started.push_back(script);
    return engine_takes;
  }
  bool answer = true;
  bool engine_takes = true;
  std::vector<int> questions;
  std::vector<std::string> warnings;
  std::vector<std::string> started;  // the scripts handed over
};

// The names of the element children of `parent` (an XPath), in order, as xmllint sees them.
std::vector<std::string> children(const std::string& file, const std::string& parent) {
  std::vector<std::string> names;
  // XPath counts positions from 1. The loop has no bound of its own: name() of a node that is not
  // there is the empty string, so the first index past the last child ends it. A file xmllint
  // cannot parse gives an empty name as well, and so an empty list.
  for (int i = 1;; ++i) {
    std::string name;
    run_command("xmllint --xpath " + shell_quoted("name(" + parent + "/*[" + std::to_string(i) + "])") +
                    " " + shell_quoted(file),
                name);
    if (name.empty() || name == "\n") return names;
    // The newline xmllint prints after a result is no part of the name.
    if (name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
}

std::string xpath(const std::string& file, const std::string& expression) {
  std::string out;
  run_command("xmllint --xpath " + shell_quoted(expression) + " " + shell_quoted(file), out);
  // Takes off one newline at most. A value that ends in a newline itself keeps it when xmllint
  // adds its own, which is why some expected texts below end in "\n".
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int mode_of(const std::string& path) {
  struct stat st {};
  // The mask drops the file type and leaves the permission bits; -1 for a failed stat can equal no
  // mode.
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

std::vector<std::string> run_copies(const std::string& folder) {
  std::vector<std::string> names;
  // Looks at the folder itself and not below it, and at .xml alone, so a job saved there as .qrs
  // is not taken for a run copy.
  for (const auto& e : fsys::directory_iterator(folder))
    if (e.path().extension() == ".xml") names.push_back(e.path().filename().string());
  // A directory is read in no set order; sorting makes the answer comparable.
  std::sort(names.begin(), names.end());
  return names;
}

class RestoreWriters : public restore_set_fixture {
 protected:
  void SetUp() override {
    program_ = folder_.make("program");
    place_.program_folder = program_;
    // A fixed time in place of the clock, so a script does not change from run to run. The
    // read-back test uses the same number, in hex, as its job key.
    place_.now = 0x5f000000;
    view_.set_key = set_key_;
    view_.set_path = set_path_;
    view_.index_path = "C:\\app\\index\\" + set_key_ + ".xml";
    view_.selection.files = 3;
    view_.selection.bytes = 1025;
    // After the path come the sequence number and the offset; for a system state entry the view's
    // script carries them as the seq and offset attributes.
    view_.selection.included = {{"D:\\src\\one.bin", 1, 512}, {"D:\\src\\kilo.bin", 1, 1024}};
  }

  // A script handed over, as a file of the test's for the outside reader.
  std::string handed_file(const std::string& script, const std::string& name = "handed.xml") {
    const std::string file = folder_.path() + "/" + name;
    std::ofstream(file, std::ios::binary) << script;
    return file;
  }

  // Saves the view's script and answers its path.
  std::string save_view(const OptionsRecord& defaults, const OptionsRecord& job,
                        const std::string& name = "case.qrs") {
    const std::string target = program_ + "/" + name;
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void. After a failed
    // save the path is still returned, and the caller's own checks fail on it.
    EXPECT_EQ(WriteRestoreJobScript(view_, {defaults, job}, place_, true, target, host_),
              restore_saved);
    return target;
  }

  // gtest builds a new fixture object for each test, so the program folder, the view and the host
  // start fresh every time, while the backup set is static and shared by the suite.
  qr::testing::temp_folder folder_;
  std::string program_;
  restore_write_place place_;
  restore_view_job view_;
  recording_host host_;
  // The writers take the two records as a pair, the defaults first and the job's own second.
  OptionsRecord defaults_, job_;
};

// Each row changes the standard view or the defaults, saves the script and compares its structure
// with the row's lists. A new row states what it expects in full, since the checks below run for
// all rows.
TEST_F(RestoreWriters, ScriptsPassXmllintWithTheElementsInOrder) {
  struct scenario {
    const char* name;
    std::function<void(restore_view_job&, OptionsRecord&)> change;
    std::vector<std::string> destination;  // children of destination
    std::vector<std::string> abstractions; // children of the first abstractionlist
    std::string keyval;
    // The count covers every attribute of mailinfo: 11 without a cc address, 12 with one.
    int mail_attributes;  // 0: no mailinfo
  };
  const auto mail = [](OptionsRecord& o, const char* cc) {
    o.EmailComplete = true;
    o.Email_Send_To = "ops@example.org";
    o.Email_Send_CC = cc;
    o.SMTP_Host = "127.0.0.1";
    o.Email_Sender = "bot@example.org";
    o.Email_Sender_Name = "Bot";
  };
  const std::vector<scenario> scenarios = {
      {"plain paths", [](auto&, auto&) {}, {"writedevice", "indexfile"}, {}, "", 0},
      {"system state only",
       [](auto& j, auto&) { j.selection.included = {{"System State", 1, 77}}; },
       {"writedevice", "indexfile"}, {"abstraction"}, "", 0},
      {"program database",
       [](auto& j, auto&) { j.selection.included.push_back({"program database", 2, 9}); },
       {"writedevice", "indexfile"}, {"abstraction"}, "", 0},
      {"tape set",
       [](auto& j, auto&) {
         // A tape path puts devinfo in front of the other destination elements. It also differs
         // from the path of the set in the catalogue, so this row expects an empty maxseq.
         j.set_path = "TAPE://0.1.0";
         j.tape_device = "/dev/nst0";
       },
       {"devinfo", "writedevice", "indexfile"}, {}, "", 0},
      {"mail without cc", [&](auto&, auto& o) { mail(o, ""); }, {"writedevice", "indexfile"},
       {}, "", 11},
      {"mail with cc", [&](auto&, auto& o) { mail(o, "boss@example.org"); },
       {"writedevice", "indexfile"}, {}, "", 12},
      {"key abc",
       [](auto& j, auto&) {
         j.encrypted = 'Y';
         // The key is written as decimal character codes of three digits: a is 97, b 98 and c 99,
         // giving 097 098 099.
         j.typed_key = "abc";
       },
       {"writedevice", "indexfile"}, {}, "097098099", 0},
      {"key holding 10",
       [](auto& j, auto&) {
         j.encrypted = 'Y';
         // Two special cases in one key. The newline comes out as "10", without a leading zero,
         // and the high bit is dropped: 0x80 | 'c' is 0xE3, written as 0x63, which is 99. Together
         // that is 097 10 098 099.
         j.typed_key = std::string("a\nb") + char(0x80 | 'c');
       },
       {"writedevice", "indexfile"}, {}, "09710098099", 0},
      {"temporary location",
       [](auto&, auto& o) {
         o.Restore_Place = restore_to_temporary;
         o.Restore_Tmp_Loc = "C:\\tmp\\back";
       },
       {"writedevice", "indexfile", "altpath"}, {}, "", 0},
  };
  for (const scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // `change` edits view_ in place, so the copy brings it back for the next row. That happens
    // only after the save and the choice of the expected maxseq, as both need the changed view.
    const restore_view_job kept = view_;
    OptionsRecord defaults;
    defaults.Restore_File_Exist = restore_overwrite_always;
    s.change(view_, defaults);
    const std::string file = save_view(defaults, job_, std::string(s.name) + ".qrs");
    // Only the set's own path has a row in the job table.
    const std::string maxseq = view_.set_path == set_path_ ? std::to_string(max_sequence_) : "";
    view_ = kept;
    std::string out;
    // Fatal, and ahead of the XPath checks: on a malformed file those would see only empty
    // answers, which some rows expect. The redirect brings xmllint's own messages into the failure
    // text.
    ASSERT_EQ(run_command("xmllint --noout " + shell_quoted(file) + " 2>&1", out), 0) << out;
    EXPECT_EQ(children(file, "/dataset"),
              (std::vector<std::string>{"bkpscript", "custom", "settings", "inclusions",
                                        "abstractionlist"}));
    std::vector<std::string> restore = {"encryption", "virus", "logging"};
    // mailinfo belongs between logging and destination, and is absent altogether when no mail is
    // asked for.
    if (s.mail_attributes) restore.push_back("mailinfo");
    restore.push_back("destination");
    EXPECT_EQ(children(file, "/dataset/settings/restore"), restore);
    EXPECT_EQ(children(file, "/dataset/settings/restore/destination"), s.destination);
    EXPECT_EQ(children(file, "/dataset/abstractionlist"), s.abstractions);
    EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/encryption/@keyval)"), s.keyval);
    EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/encryption/@enable)"),
              s.keyval.empty() ? "N" : "Y");
    EXPECT_EQ(xpath(file, "count(/dataset/settings/restore/mailinfo/@*)"),
              std::to_string(s.mail_attributes));
    // XPath leaves the order of attributes to the implementation; xmllint goes by the order in the
    // file, so this pins where cc is written.
    if (s.mail_attributes == 12) {
      EXPECT_EQ(xpath(file, "name(/dataset/settings/restore/mailinfo/@*[5])"), "cc");
    }
    // string() of a missing attribute is empty too, so for the tape row this does not tell an
    // absent maxseq from an empty one.
    EXPECT_EQ(xpath(file, "string(/dataset/bkpscript/@maxseq)"), maxseq);
    EXPECT_EQ(mode_of(file), 0600);
  }
  // The host is shared by all rows, so one check after the loop covers every save.
  EXPECT_TRUE(host_.warnings.empty());
  EXPECT_TRUE(host_.questions.empty()) << "overwrite always in the original place asks nothing";
}

TEST_F(RestoreWriters, SystemStateOnlyWritesNoNodesAndItsPlace) {
  // Upper case here, yet the pkg below has the usual spelling: the entry is recognised whatever
  // its case, and its text is not copied into the script.
  view_.selection.included = {{"SYSTEM STATE", 3, 4096}};
  const std::string file = save_view(defaults_, job_);
  EXPECT_EQ(xpath(file, "count(/dataset/inclusions/path/node)"), "0");
  EXPECT_EQ(xpath(file, "string(/dataset/abstractionlist/abstraction/@pkg)"),
            "sysstate://System State");
  EXPECT_EQ(xpath(file, "string(/dataset/abstractionlist/abstraction/@seq)"), "3");
  EXPECT_EQ(xpath(file, "string(/dataset/abstractionlist/abstraction/@offset)"), "4096");
  // The defaults are left untouched here, and the question comes up; the system state row above,
  // with overwrite always, gets none.
  EXPECT_EQ(host_.questions, (std::vector<int>{restore_text_id::system_state_overwrites}));
}

// A path of any user's naming reads back as itself through the engine's reader, blanks at
// its ends too (the reader trims an element's text).
TEST_F(RestoreWriters, ReservedCharactersReadBackThroughTheEngine) {
  // The first path holds characters XML reserves, the second ends in a blank, and the third has
  // blanks inside it and a blank and a tab at its end.
  for (const std::string& path : {std::string("D:\\src\\") + odd_name, std::string("D:\\trail "),
                                  std::string("D:\\ lead\\both\t ")}) {
    SCOPED_TRACE(path);
    // Each round hands over one script, and the size check below counts from zero.
    host_.started.clear();
    view_.selection.included = {{path, 1, 100}};
    // The command travels in an attribute, where the quote needs escaping as well as "<" and "&".
    job_.Res_Run_Before = "echo \"a<b\" & exit 0";
    ASSERT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, false, "", host_),
              restore_started);
    ASSERT_EQ(host_.started.size(), 1u);
    const std::string key = "5f000000";
    const std::string reference = "~x/" + key + ".xml";
    const std::string file = program_ + "/" + key + ".xml";
    std::ofstream(file, std::ios::binary) << host_.started[0];
    std::string out;
    ASSERT_EQ(run_command("xmllint --noout " + shell_quoted(file) + " 2>&1", out), 0) << out;
    EXPECT_EQ(xpath(file, "string(/dataset/inclusions/path/node)"), path + "\n");

    // Makes "~x/" stand for the program folder, so the reference above leads the engine to the
    // file just written. The root has to be set before the log path and the parse, which both use
    // it.
    set_root(unistr("~x/"), unistr(drive_path(program_).c_str()));
    set_log_settings(log_settings{});
    // By the root set above this is job.txt in the program folder, the file printed if the parse
    // fails.
    set_log_main_path("~x/job.txt");
    engine::job_script_request request;
    request.activity = "restore";
    request.xmlfile = unistr(reference.c_str());
    request.job_key = key;
    request.rundir = unistr(drive_path(home_).c_str());
    engine::unbound_job_services services;
    engine::job_params params;
    engine::reset_job_parameters(params);
    engine::mail_settings mail;
    engine::job_script_result result;
    // Declared outside the block so that the log scope closes with the parse, before the result is
    // checked and job.txt is read.
    int parsed;
    {
      log_scope job(unistr(""));
      parsed = engine::parse_job_script(request, services, params, mail, result);
    }
    ASSERT_EQ(parsed, engine::job_script_ok) << read(program_ + "/job.txt");
    ASSERT_EQ(params.inclusions.size(), 1u);
    // The newline that follows the path in the node is gone, but the path's own blanks are kept:
    // "D:\trail " comes back with its last blank.
    EXPECT_EQ(params.inclusions[0], path);
    // The command comes back inside a pair of quotes, with its inner quotes as they were typed.
    EXPECT_EQ(params.before_command.str(), "\"echo \"a<b\" & exit 0\"");
    EXPECT_EQ(params.start_seq, 1);
    EXPECT_EQ(params.operation_text.str(), "restore");
  }
}

// Members may not write the program folder: a job that runs hands its script to the service
// whole, and nothing of it (the set's key code above all) lands there.
TEST_F(RestoreWriters, RunningJobsAreHandedOverWholeAndLeaveNothingInTheProgramFolder) {
  // Both rounds carry the same place_.now, so a second job of the same second must start just like
  // the first.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, false, "", host_),
              restore_started);
  restore_wizard_job wizard;
  wizard.set_path = set_path_;
  wizard.set_key = set_key_;
  wizard.selection = view_.selection;
  ASSERT_EQ(WriteWizardRestoreJobScript(wizard, {defaults_, job_}, host_), restore_started);
  // A started wizard job empties its selection; a refused one keeps it. The view's selection was
  // copied and is not touched.
  EXPECT_TRUE(wizard.selection.included.empty());
  // Two from the view and one from the wizard.
  ASSERT_EQ(host_.started.size(), 3u);
  for (const std::string& script : host_.started) {
    std::string out;
    // The copy for xmllint goes beside the program folder and not into it, or the emptiness check
    // at the end would fail.
    EXPECT_EQ(run_command("xmllint --noout " + shell_quoted(handed_file(script)) + " 2>&1", out),
              0)
        << out;
  }
  EXPECT_TRUE(fsys::is_empty(program_));
}

TEST_F(RestoreWriters, RefusedDeclinedAndSavedJobsLeaveNoRunCopy) {
  // No included path, in both modes (the excluded one alone does not count).
  view_.selection.included.clear();
  view_.selection.excluded = {{"D:\\src\\one.bin", 1, 512}};
  EXPECT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, false, "", host_),
            restore_refused);
  // Refused like a job to run, but the warning ends differently, and the target file must not
  // appear.
  EXPECT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, true, program_ + "/n.qrs",
                                  host_),
            restore_refused);
  EXPECT_EQ(host_.warnings,
            (std::vector<std::string>{
                "No items selected for restore.  \nRestore operation aborted.",
                "No items selected for restore.  \nRestore job not saved."}));
  EXPECT_FALSE(fsys::exists(program_ + "/n.qrs"));

  // A declined overwrite question.
  view_.selection.included = {{"Program Database", 1, 0}};
  host_.answer = false;
  EXPECT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, false, "", host_),
            restore_refused);
  // Exactly one question in all: the two refusals above came before anything was asked.
  EXPECT_EQ(host_.questions, (std::vector<int>{restore_text_id::database_overwrites}));
  EXPECT_EQ(host_.warnings.back(), "Restore operation cancelled.");

  // Saved: the job file, and nothing in the program folder.
  host_.answer = true;
  const std::string saved = save_view(defaults_, job_);
  EXPECT_EQ(mode_of(saved), 0600);

  // The engine refuses: nothing was left for it.
  host_.engine_takes = false;
  // The selection still holds the database entry, so the question is asked again and now answered
  // yes; the refusal is the engine's, and the writer reports it with the same code as a declined
  // job.
  EXPECT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, false, "", host_),
            restore_refused);
  EXPECT_TRUE(run_copies(program_).empty());
  // The shared folder of restore jobs is the service's: a job saved elsewhere makes none.
  EXPECT_FALSE(fsys::exists(program_ + "/scripts/restore"));
}

TEST_F(RestoreWriters, AFailedSaveIsReported) {
  // Neither folder exists, and the writer does not create them.
  const std::string target = program_ + "/missing/folder/x.qrs";
  // A save that fails has a code of its own, apart from a refused job.
  EXPECT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, true, target, host_),
            restore_not_saved);
  ASSERT_EQ(host_.warnings.size(), 1u);
  // Only the two ends of the message are compared; what stands between them is left open.
  EXPECT_TRUE(host_.warnings[0].starts_with("Error creating restore job.")) << host_.warnings[0];
  EXPECT_TRUE(host_.warnings[0].ends_with("\nRestore job not saved.")) << host_.warnings[0];
}

TEST_F(RestoreWriters, ATapeSetNeedsATapeDrive) {
  view_.set_path = "tape://0.1.0";
  // The path names a tape set but there is no drive to read it from, so the job stops before a
  // script is handed over.
  view_.tape_device.reset();
  EXPECT_EQ(WriteRestoreJobScript(view_, {defaults_, job_}, place_, false, "", host_),
            restore_refused);
  ASSERT_EQ(host_.warnings.size(), 1u);
  EXPECT_EQ(host_.warnings[0], std::string(no_tape_device_text) + "\nRestore operation aborted.");
  EXPECT_TRUE(host_.started.empty());
  EXPECT_TRUE(run_copies(program_).empty());
}

// The restore settings the user edits are the defaults; the job keeps only its commands.
TEST_F(RestoreWriters, TheViewTakesTheRestoreSettingsFromTheDefaults) {
  // The two records disagree on these settings, so each value in the script shows which record it
  // came from.
  defaults_.Restore_ACL = 0;
  defaults_.Print_Log = 1;
  defaults_.Restore_File_Exist = restore_overwrite_older;
  job_.Restore_ACL = 1;
  job_.Print_Log = 0;
  job_.Res_Run_After = "after.sh";
  const std::string file = save_view(defaults_, job_);
  EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/@restore_acl)"), "0");
  EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/@exist_action)"), "ifolder");
  EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/logging/@print_log)"), "1");
  EXPECT_EQ(xpath(file, "string(/dataset/custom/@after)"), "after.sh");
  // No command to run before was set, and its attribute is left out rather than written empty.
  EXPECT_EQ(xpath(file, "count(/dataset/custom/@before)"), "0");
}

TEST_F(RestoreWriters, TheWizardRefusesAnEmptySelectionAndWritesMaxseqAsTheView) {
  restore_wizard_job wizard;
  wizard.set_path = set_path_;
  wizard.set_key = set_key_;
  EXPECT_EQ(WriteWizardRestoreJobScript(wizard, {defaults_, job_}, host_),
            restore_refused);
  EXPECT_EQ(host_.warnings,
            (std::vector<std::string>{"No items selected for restore.  \nRestore operation aborted."}));
  EXPECT_TRUE(host_.started.empty());

  // A temporary location without its folder is refused, the selection kept for another try.
  wizard.selection = view_.selection;
  wizard.original_location = false;
  // A folder name of blanks alone counts as none.
  for (const char* blank : {"", "  "}) {
    wizard.temporary_folder = blank;
    EXPECT_EQ(WriteWizardRestoreJobScript(wizard, {defaults_, job_}, host_),
              restore_refused);
    EXPECT_EQ(host_.warnings.back(), no_restore_folder_text);
    // Unlike a started job, the refused one leaves the selection in place, so the same wizard
    // object can be used again below.
    EXPECT_EQ(wizard.selection.included.size(), view_.selection.included.size());
  }
  EXPECT_TRUE(host_.started.empty());

  wizard.selection.included.push_back({"System State", 2, 5});
  wizard.temporary_folder = "C:\\tmp\\w";
  wizard.restore_acl = 1;
  // The registry is asked for by an option and not by a selected path; it gets a second
  // abstractionlist, after the one for the system state.
  job_.Restore_Registry = 1;
  ASSERT_EQ(WriteWizardRestoreJobScript(wizard, {defaults_, job_}, host_),
            restore_started);
  const std::string file = handed_file(host_.started.back());
  std::string out;
  ASSERT_EQ(run_command("xmllint --noout " + shell_quoted(file) + " 2>&1", out), 0) << out;
  EXPECT_EQ(xpath(file, "string(/dataset/bkpscript/@maxseq)"), std::to_string(max_sequence_));
  // The wizard was given no index path: the element is still written, holding one blank and a
  // newline.
  EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/destination/indexfile)"), " \n");
  EXPECT_EQ(xpath(file, "string(/dataset/settings/restore/destination/altpath)"),
            "C:\\tmp\\w\n");
  // The entry was selected with sequence number 2, but the wizard's script carries no seq for it,
  // where the view's does.
  EXPECT_EQ(xpath(file, "count(/dataset/abstractionlist[1]/abstraction/@seq)"), "0");
  EXPECT_EQ(xpath(file, "string(/dataset/abstractionlist[2]/abstraction/@pkg)"),
            "registry://Windows Registry");
  // Two of the three selected entries are files; the system state goes out as an abstraction and
  // not as a node.
  EXPECT_EQ(xpath(file, "count(/dataset/inclusions/path/node)"), "2");
}

// A plain TEST: it works on a device list of its own and needs no backup set.
TEST(TapeDevices, OnlyATapeDriveInsideTheListHasAnAddress) {
  _QR_DEVICES devices{};
  devices.numdevices = 2;
  devices.devtype[0] = device_disk;
  devices.devtype[1] = device_tape;
  std::memset(devices.filesys[1], 'x', sizeof devices.filesys[1]);  // no terminator
  std::strcpy(devices.filesys[0], "C:");
  // The name fills its field with no terminator, so the address has to end with the field, at 32
  // characters, and not run on into what follows.
  EXPECT_EQ(tape_device_address(devices, 1), std::string(32, 'x'));
  // -1 lies before the list, 0 is a disk, and 2, 31 and 32 are not below the count of 2.
  for (int index : {-1, 0, 2, 31, 32}) EXPECT_FALSE(tape_device_address(devices, index)) << index;
  // Index 40 is now below the claimed count, so the refusal must come from something other than
  // numdevices.
  devices.numdevices = 1000;
  EXPECT_FALSE(tape_device_address(devices, 40));
}

}  // namespace
}  // namespace qr::desktop::testing
