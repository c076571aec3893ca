// Every element and attribute of a job script, with its default, read into the job parameters.

#include <functional>
#include <string>
#include <vector>

#include "engine/script/tests/job_script_fixture.h"

namespace qr::engine::testing {
namespace {

// Holds references to the fixture's members, so it shows their state after the parse and must not
// be kept beyond the check.
struct outcome {
  const job_params& params;
  const job_script_result& result;
  const mail_settings& mail;
  const std::string& log;
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// One script with the check of what it leaves behind. The text in `what` names the case in a
// failure message.
struct element_case {
  const char* what;
  std::string script;
  std::function<void(const outcome&)> check;
};

class JobScriptElements : public JobScriptTest {
 protected:
  // Starts each case from default parameters, mail settings and result, so that a value from one
  // script cannot satisfy the check of the next. The services are not reset here, so a test that
  // changes them stands on its own. reset_job_parameters keeps fcnt, bcnt and direct_restore, so a
  // case that checks one of these has to set it in its script.
  void run_cases(const std::vector<element_case>& cases) {
    for (const element_case& c : cases) {
      SCOPED_TRACE(c.what);
      reset_job_parameters(params_);
      mail_ = mail_settings{};
      result_ = job_script_result{};
      // A parse that fails ends the whole list: the cases after it do not run, and the log is
      // shown to tell why.
      ASSERT_EQ(parse(c.script), job_script_ok) << log_;
      c.check(outcome{params_, result_, mail_, log_});
    }
  }
};

// Covers the header element, the custom commands and the way elements are found by name, including
// what is stored when an attribute is absent or not a proper number.
TEST_F(JobScriptElements, ScriptHeaderCommandsAndDeviceServer) {
  run_cases({
      {"bkpscript attributes",
       script_of(R"(<bkpscript operation="backupverify" type="2" name="Weekly set" bkp_acl="1")"
                 R"( partial_bck="1" time="4294967295" fcnt="12345678901" bcnt="-7"/>)"
                 R"(<writedevice>disk://C:\sets\Weekly</writedevice>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.operation_text, "backupverify");
         EXPECT_EQ(o.params.backup_type, 2);
         EXPECT_EQ(o.params.set_name, "Weekly set");
         EXPECT_EQ(o.params.bkp_acl, 1);
         EXPECT_EQ(o.params.partial_bck, 1);
         EXPECT_EQ(o.params.dr_bck, 0);
         // The largest unsigned 32-bit value arrives unchanged, so the time is not squeezed
         // through a signed int.
         EXPECT_EQ(o.params.time, 4294967295u);
         // This count needs more than 32 bits, and the one below shows that a negative count is
         // kept as it is.
         EXPECT_EQ(o.params.fcnt, 12345678901);
         EXPECT_EQ(o.params.bcnt, -7);
         EXPECT_FALSE(o.logged("Disaster Recovery"));
       }},
      {"bkpscript defaults", backup_script(""),
       [](const outcome& o) {
         EXPECT_EQ(o.params.operation_text, "backup");
         EXPECT_EQ(o.params.backup_type, 0);
         EXPECT_EQ(o.params.set_name, "");
         // An absent attribute leaves -1, which differs from the 0 that an unreadable number gives
         // in a later case.
         EXPECT_EQ(o.params.bkp_acl, -1);
         EXPECT_EQ(o.params.time, 0u);
         EXPECT_EQ(o.result.device_server, "");
         EXPECT_EQ(o.params.before_command, "");
       }},
      {"a disaster-recovery backup says so in the log",
       script_of(R"(<bkpscript operation="backup" dr_bck="1"/><writedevice>disk://C:\x</writedevice>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.dr_bck, 1);
         EXPECT_TRUE(o.logged("[Backup set is Disaster Recovery compatible]")) << o.log;
       }},
      {"numbers read as the C library reads them",
       script_of(R"(<bkpscript operation="backup" type=" 12abc" bkp_acl="x" time="-5")"
                 R"( fcnt="99999999999999999999"/><writedevice>disk://C:\x</writedevice>)"),
       [](const outcome& o) {
         // The leading space is skipped and reading stops at the first letter, so " 12abc" gives
         // 12.
         EXPECT_EQ(o.params.backup_type, 12);
         // The attribute is present but holds no digits, so it gives 0 and not the unset value -1.
         EXPECT_EQ(o.params.bkp_acl, 0);
         // A negative time becomes 0 instead of wrapping round to a huge unsigned value.
         EXPECT_EQ(o.params.time, 0u);
         // A number too large for 64 bits stops at the largest value and does not overflow.
         EXPECT_EQ(o.params.fcnt, INT64_MAX);
       }},
      {"names outside ASCII arrive as written",
       script_of("<bkpscript operation=\"backup\" name=\"Sauvegarde \xC3\xA9t\xC3\xA9\"/>"
                 R"(<writedevice>disk://C:\x</writedevice>)"),
       [](const outcome& o) { EXPECT_EQ(o.params.set_name, u"Sauvegarde \u00e9t\u00e9"); }},
      {"custom commands are quoted whole",
       backup_script(R"(<custom before="C:\bin\pre job.cmd" after="C:\bin\post.cmd"/>)"),
       [](const outcome& o) {
         // The quotes keep the space in "pre job.cmd" from splitting the path when the command is
         // run. The second command has no space and gets them all the same.
         EXPECT_EQ(o.params.before_command, "\"C:\\bin\\pre job.cmd\"");
         EXPECT_EQ(o.params.after_command, "\"C:\\bin\\post.cmd\"");
       }},
      {"device server and a writedevice nested anywhere",
       script_of(R"(<bkpscript operation="restore"/><deviceserver>[autodetect]</deviceserver>)"
                 R"(<target><where><writedevice> disk://C:\sets\Nested </writedevice></where></target>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.result.device_server, "[autodetect]");
         // The element is found two levels down, and the spaces around its text are dropped.
         EXPECT_EQ(o.params.device_url, "disk://C:\\sets\\Nested");
       }},
      {"element names ignore case; the first of a name wins",
       script_of(R"(<BkpScript operation="verify"/><WRITEDEVICE>disk://C:\a</WRITEDEVICE>)"
                 R"(<writedevice>disk://C:\b</writedevice>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.operation_text, "verify");
         // The second writedevice differs only in case and path, so the result shows both rules at
         // once: the names count as equal, and the later one is ignored.
         EXPECT_EQ(o.params.device_url, "disk://C:\\a");
       }},
  });
}

// Shows how the writedevice text and the device description are combined. For tapes, discs and
// removable disks the text starts with the medium's name. That name goes to media_name, and the
// device name takes its place in device_url.
TEST_F(JobScriptElements, DevicesByType) {
  run_cases({
      {"disk set",
       backup_script(R"(<devinfo devname="C:" type="disk"/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "disk://C:\\sets\\Weekly");
         EXPECT_EQ(o.params.device_type, "disk");
         EXPECT_EQ(o.params.device_name, "C:");
         // For a fixed disk the whole path serves as the name of the medium, and the URL stays as
         // written.
         EXPECT_EQ(o.params.media_name, "C:\\sets\\Weekly");
         // This is the work folder when no operations element names one. A given tempdir replaces
         // only the C:\srv part, as the operations case shows.
         EXPECT_EQ(o.params.temp_dir, "C:\\srv\\Buffered\\5f3a21c0");
       }},
      {"tape",
       script_of(R"(<bkpscript operation="backup"/><writedevice>tape://Weekly\2</writedevice>)"
                 R"(<devinfo devname="Tape0" type="tape" append="N" autoformat="yes")"
                 R"( retension="Y" recid="4a3f01c2" eject=""/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "tape://Tape0");
         EXPECT_EQ(o.params.media_name, "Weekly");
         EXPECT_EQ(o.params.tape_set, "2");
         // The field has the opposite sense of the attribute: append="N" gives 1, and append="yes"
         // in the next case gives 0.
         EXPECT_EQ(o.params.overwrite_media, 1);
         // Here "yes" counts as well as "Y", unlike the encryption flag, which needs an exact Y.
         EXPECT_EQ(o.params.autoformat, 1);
         EXPECT_EQ(o.params.retension, 1);
         EXPECT_EQ(o.result.set_record_id, "4a3f01c2");
         // Tells a script that names a record from one that does not; the next case has no recid
         // and leaves it false.
         EXPECT_TRUE(o.result.record_id_given);
       }},
      {"tape appended to, without a set",
       script_of(R"(<bkpscript operation="backup"/><writedevice>tape://Daily</writedevice>)"
                 R"(<devinfo devname="Tape1" type="Tape" append="yes" autoformat="N"/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "tape://Tape1");
         EXPECT_EQ(o.params.media_name, "Daily");
         EXPECT_EQ(o.params.tape_set, "");
         EXPECT_EQ(o.params.overwrite_media, 0);
         EXPECT_EQ(o.params.autoformat, 0);
         EXPECT_FALSE(o.result.record_id_given);
       }},
      {"a disaster-recovery backup always starts its tape",
       script_of(R"(<bkpscript operation="backup" dr_bck="1"/><writedevice>tape://W</writedevice>)"
                 R"(<devinfo devname="Tape0" type="Tape" append="Y"/>)"),
       [](const outcome& o) { EXPECT_EQ(o.params.overwrite_media, 1); }},
      {"cd",
       script_of(R"(<bkpscript operation="backup"/><writedevice>disc://Set1\Backups\a</writedevice>)"
                 R"(<devinfo devname="E:\" type="CD" eject="Y" timeout="45"/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "disc://E:\\Backups\\a");
         EXPECT_EQ(o.params.media_name, "Set1");
         // The same place as in the URL, without the scheme.
         EXPECT_EQ(o.params.disc_path, "E:\\Backups\\a");
         EXPECT_EQ(o.params.timeout, 45);
         // The eject attribute of a CD's description is not taken over, while that of a tape is.
         EXPECT_EQ(o.params.eject, "");
       }},
      {"cd without a drive or a time-out",
       script_of(R"(<bkpscript operation="backup"/><writedevice>disc://Set1</writedevice>)"
                 R"(<devinfo type="cd"/>)"),
       [](const outcome& o) {
         // With neither a drive nor a path behind the medium's name, nothing but the scheme is
         // left.
         EXPECT_EQ(o.params.device_url, "disc://");
         EXPECT_EQ(o.params.media_name, "Set1");
         // The default from the reset stays when the attribute is absent.
         EXPECT_EQ(o.params.timeout, 30);
       }},
      {"removable",
       script_of(R"(<bkpscript operation="backup"/><writedevice>disk://Vol7\sets\b</writedevice>)"
                 R"(<devinfo devname="F:\" type="Removable"/>)"),
       [](const outcome& o) {
         // Vol7 is replaced by the drive as for a disc, although the scheme is that of a disk.
         EXPECT_EQ(o.params.device_url, "disk://F:\\sets\\b");
         EXPECT_EQ(o.params.media_name, "Vol7");
       }},
      // The desktop's one-path jobs and the command-line driver describe no device: the log
      // still names the medium, and the open text stays as written.
      {"a set file without a device description",
       backup_script(""),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "disk://C:\\sets\\Weekly");
         // The type is derived from the scheme and written with a capital; a type given in a
         // description keeps its own spelling, as "disk" does in the first case.
         EXPECT_EQ(o.params.device_type, "Disk");
         EXPECT_EQ(o.params.media_name, "C:\\sets\\Weekly");
         EXPECT_EQ(o.params.device_name, "");
       }},
      {"a disc without a device description takes the type its operations give",
       script_of(R"(<bkpscript operation="backup"/><writedevice>disc://E:\Job Shell.qk7</writedevice>)"
                 R"(<operations devtype="DVD" tempdir="D:\work"/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "disc://E:\\Job Shell.qk7");
         EXPECT_EQ(o.params.device_type, "DVD");
         // The medium is the text up to the first backslash, here the drive itself.
         EXPECT_EQ(o.params.media_name, "E:");
         // No description means no drive to put in, so this path is not built and the file name is
         // found in device_url alone.
         EXPECT_EQ(o.params.disc_path, "");
       }},
      {"another type leaves the open text",
       backup_script(R"(<devinfo devname="X" type="Floppy"/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.device_url, "disk://C:\\sets\\Weekly");
         EXPECT_EQ(o.params.device_type, "Floppy");
         // A type with no rule of its own is stored, but no medium is derived from the text.
         EXPECT_EQ(o.params.media_name, "");
       }},
  });
}

// Covers the switches of a job. Their spelling rules differ from element to element, so several
// cases give a lower-case or longer form to fix which ones count.
TEST_F(JobScriptElements, OperationsVirusLoggingAndEncryption) {
  run_cases({
      {"operations",
       script_of(R"(<bkpscript operation="backup"/><writedevice>tape://W\1</writedevice>)"
                 R"(<devinfo devname="Tape0" type="Tape" eject="tape"/>)"
                 R"(<operations tempdir="D:\work" burnproof="1" speed="8" test="1" erase="1")"
                 R"( close_disc="1" chunk="500" free="64" compress_files="Y" eject=""/>)"),
       [](const outcome& o) {
         // The given folder is only the base; the same two steps are added below it as below the
         // default one.
         EXPECT_EQ(o.params.temp_dir, "D:\\work\\Buffered\\5f3a21c0");
         EXPECT_EQ(o.params.burnproof, 1);
         EXPECT_EQ(o.params.speed, 8);
         EXPECT_EQ(o.params.test_write, 1);
         EXPECT_EQ(o.params.erase, 1);
         EXPECT_EQ(o.params.close_disc, 1);
         // An eject attribute in operations replaces the tape's own even when it is empty. Without
         // an operations element the tape's value remains, as a later case shows.
         EXPECT_EQ(o.params.eject, "");
         EXPECT_EQ(o.params.chunk, 500);
         EXPECT_EQ(o.params.free, 64);
         EXPECT_TRUE(o.params.compress_files);
       }},
      {"operations defaults", backup_script("<operations/>"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.temp_dir, "C:\\srv\\Buffered\\5f3a21c0");
         EXPECT_EQ(o.params.chunk, 2000);
         // An absent attribute leaves compression on. A present one that is not exactly "Y" turns
         // it off.
         EXPECT_TRUE(o.params.compress_files);
       }},
      {"only an exact Y compresses", backup_script(R"(<operations compress_files="y"/>)"),
       [](const outcome& o) { EXPECT_FALSE(o.params.compress_files); }},
      {"the tape's eject stays without operations",
       script_of(R"(<bkpscript operation="backup"/><writedevice>tape://W</writedevice>)"
                 R"(<devinfo devname="Tape0" type="Tape" eject="Y"/>)"),
       [](const outcome& o) { EXPECT_EQ(o.params.eject, "Y"); }},
      {"virus scanning without an antivirus engine",
       backup_script(R"(<virus enable="Y" action="report"/>)"),
       [](const outcome& o) {
         // The missing engine is reported, but the parameter still records that a scan was asked
         // for, and the parse succeeds.
         EXPECT_TRUE(o.params.virus_scan);
         // The action "report" clears the default of skipping infected files.
         EXPECT_FALSE(o.params.skip_infected);
         EXPECT_TRUE(o.logged("WARNING: Antivirus: missing modules.")) << o.log;
       }},
      {"skip", backup_script(R"(<virus enable="skip"/>)"),
       [](const outcome& o) {
         EXPECT_FALSE(o.params.virus_scan);
         // The value "skip" keeps infected files out without turning the scan on, so no engine is
         // looked for and the log has no word of one.
         EXPECT_TRUE(o.params.skip_infected);
         EXPECT_FALSE(o.logged("Antivirus"));
       }},
      {"scanning off", backup_script(R"(<virus enable="y"/>)"),
       [](const outcome& o) {
         EXPECT_FALSE(o.params.virus_scan);
         // A lower-case y turns no scan on, yet the attribute is present and so also clears this
         // flag. With no attribute at all it stays true, as the next case shows.
         EXPECT_FALSE(o.params.skip_infected);
       }},
      {"virus defaults", backup_script("<virus/>"),
       [](const outcome& o) {
         EXPECT_FALSE(o.params.virus_scan);
         EXPECT_TRUE(o.params.skip_infected);
       }},
      {"logging", backup_script(R"(<logging log_write_opt="0" print_log="1" log_notify_opt="2"/>)"),
       [](const outcome& o) {
         // Zero here also keeps mail from being sent, which the mail test checks.
         EXPECT_EQ(o.params.log_write_opt, 0);
         EXPECT_EQ(o.params.print_log, 1);
         EXPECT_EQ(o.params.log_notify_opt, 2);
       }},
      {"logging defaults", backup_script("<logging/>"),
       [](const outcome& o) {
         // These defaults equal those of the reset, so an empty element changes nothing.
         EXPECT_EQ(o.params.log_write_opt, 3);
         EXPECT_EQ(o.params.print_log, 0);
         EXPECT_EQ(o.params.log_notify_opt, 3);
       }},
      {"encryption", backup_script(R"(<encryption enable="Y" keyval="s3cret pass"/>)"),
       [](const outcome& o) {
         EXPECT_TRUE(o.params.encrypt);
         // The key text is taken whole, with its space.
         EXPECT_EQ(o.params.keyval, "s3cret pass");
       }},
      {"encryption needs an exact Y", backup_script(R"(<encryption enable="yes" keyval="k"/>)"),
       [](const outcome& o) { EXPECT_FALSE(o.params.encrypt); }},
  });
}

// Kept apart from the case lists because it changes the services, which run_cases does not put
// back.
TEST_F(JobScriptElements, AntivirusLoaded) {
  services_.antivirus_present = true;
  ASSERT_EQ(parse(backup_script(R"(<virus enable="Y"/>)")), job_script_ok);
  EXPECT_TRUE(params_.virus_scan);
  EXPECT_TRUE(logged("Antivirus: loaded.")) << log_;
  EXPECT_FALSE(logged("WARNING"));
}

// Values and texts may carry XML references; a bare "&" that starts none stays itself.
TEST_F(JobScriptElements, ReferencesAreDecodedAndABareAmpersandStays) {
  run_cases({
      {"references in attributes and element texts",
       script_of(R"(<bkpscript operation="backup" name="R&amp;D &#233;t&#xE9; &lt;1&gt; &quot;&apos;"/>)"
                 R"(<writedevice>disk://C:\sets\R&amp;D</writedevice>)"
                 R"(<inclusions><path><a>C:<b checked="1">Tom &amp; Jerry &#233;</b></a></path></inclusions>)"),
       [](const outcome& o) {
         // The decimal 233 and the hexadecimal E9 are the same letter, which is the two bytes C3
         // A9 in UTF-8. Comparing bytes shows that both forms give one result.
         EXPECT_EQ(o.params.set_name.str(), "R&D \xC3\xA9t\xC3\xA9 <1> \"'");
         EXPECT_EQ(o.params.device_url.str(), "disk://C:\\sets\\R&D");
         // References are decoded in the step's text before the path is joined, so the file name
         // holds a plain ampersand.
         EXPECT_EQ(o.params.inclusions, (text_list{"C:\\Tom & Jerry \xC3\xA9"}));
       }},
      {"a bare ampersand, and references that name nothing",
       script_of(R"(<bkpscript operation="backup" name="A&B &#0; &bogus; &#xD800;"/>)"
                 R"(<writedevice>disk://C:\sets\A&B</writedevice>)"
                 R"(<inclusions><path><a>C:<b checked="1">A&B</b></a></path></inclusions>)"),
       [](const outcome& o) {
         // Zero and the lone surrogate D800 are no characters XML allows, and "bogus" is no known
         // name. Each such reference stays letter for letter instead of being dropped.
         EXPECT_EQ(o.params.set_name.str(), "A&B &#0; &bogus; &#xD800;");
         EXPECT_EQ(o.params.device_url.str(), "disk://C:\\sets\\A&B");
         EXPECT_EQ(o.params.inclusions, (text_list{"C:\\A&B"}));
       }},
  });
}

// Covers the selection trees, the filters and the restore options. The trees are flattened by
// collect_checked_paths; sorting the inclusions and giving a missing start number come on top of
// that walk.
TEST_F(JobScriptElements, SelectionsFiltersAndRestore) {
  run_cases({
      {"inclusions: checked steps with their ancestors, sorted, the first seq wins",
       backup_script(R"(<inclusions nfiles="12" tot="4303500000"><path>)"
                     R"(<step checked="">D:<step checked="1">Zeta</step></step>)"
                     R"(<step checked="1">C:<step>Data<step checked="1" seq="3" offset="4294967297">Docs</step>)"
                     R"(<step checked="1" seq="9" offset="5">Mail</step></step></step>)"
                     R"(</path></inclusions>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.nfiles, 12);
         EXPECT_EQ(o.params.tot, 4303500000);  // more than 32 bits hold
         // The walk finds D:\Zeta first, and sorting moves it to the end. The step D: has an empty
         // checked attribute and is not selected itself, and Data has none at all, but both still
         // lend their text to the paths below them.
         EXPECT_EQ(o.params.inclusions,
                   (text_list{"C:", "C:\\Data\\Docs", "C:\\Data\\Mail", "D:\\Zeta"}));
         // The first checked step with a seq in document order gives 3; the later 9 does not
         // replace it.
         EXPECT_EQ(o.params.start_seq, 3);
         // The offset 4294967297 is 2 to the power of 32 plus 1, and the field keeps the low 32
         // bits, which are 1.
         EXPECT_EQ(o.params.start_offset, 1);
       }},
      {"inclusions without a seq start at 1",
       backup_script(R"(<inclusions><path><a checked="1">C:\</a></path></inclusions>)"),
       [](const outcome& o) {
         // The walk leaves -1 when no step has a seq, so the 1 is filled in afterwards. The offset
         // has no such default and stays unset.
         EXPECT_EQ(o.params.start_seq, 1);
         EXPECT_EQ(o.params.start_offset, -1);
       }},
      {"no inclusions leave the start unset", backup_script(""),
       [](const outcome& o) {
         EXPECT_TRUE(o.params.inclusions.empty());
         // An absent element leaves -1, so the start number also tells whether there were any
         // inclusions to read.
         EXPECT_EQ(o.params.start_seq, -1);
       }},
      {"exclusions",
       backup_script(R"(<exclusions><path><a>C:<b checked="1">Temp</b><b checked="1">Cache</b></a>)"
                     R"(</path></exclusions>)"),
       [](const outcome& o) {
         // Exclusions keep the order of the document: Temp stays before Cache, where sorting would
         // swap them.
         EXPECT_EQ(o.params.exclusions, (text_list{"C:\\Temp", "C:\\Cache"}));
       }},
      {"filters: letters, pattern list",
       backup_script(R"(<filterlist fil_type="HxRS" fil_exts="*.tmp;*.bak" access_num="3"/>)"),
       [](const outcome& o) {
         // The letters H, R and S each set one flag wherever they stand among the first six; the x
         // between them means nothing.
         EXPECT_TRUE(o.params.skip_hidden);
         EXPECT_TRUE(o.params.skip_readonly);
         EXPECT_TRUE(o.params.skip_system);
         // A pattern counts only when a semicolon ends it, so the *.bak at the end of this list is
         // not taken.
         EXPECT_EQ(o.params.default_exclusions, (text_list{"*.tmp"}));
       }},
      {"filters: a final semicolon ends the last pattern; lower case letters count for nothing",
       backup_script(R"(<filterlist fil_type="hr" fil_exts="*.tmp;*.bak;"/>)"),
       [](const outcome& o) {
         EXPECT_FALSE(o.params.skip_hidden);
         EXPECT_FALSE(o.params.skip_readonly);
         EXPECT_EQ(o.params.default_exclusions, (text_list{"*.tmp", "*.bak"}));
       }},
      {"filters: only the first six characters are letters",
       backup_script(R"(<filterlist fil_type="xxxxxxS"/>)"),
       [](const outcome& o) { EXPECT_FALSE(o.params.skip_system); }},
      {"altpath with a bundle tag",
       backup_script(R"(<altpath>$raw$file://C:\Restore\Here</altpath>)"),
       [](const outcome& o) { EXPECT_EQ(o.params.alt_path, "C:\\Restore\\Here"); }},
      {"plain altpath", backup_script(R"(<altpath>D:\Elsewhere</altpath>)"),
       [](const outcome& o) { EXPECT_EQ(o.params.alt_path, "D:\\Elsewhere"); }},
      {"restore", backup_script(R"(<restore exist_action="always" restore_acl="1"/>)"),
       [](const outcome& o) {
         EXPECT_EQ(o.params.exist_action, exist_always_replace);
         EXPECT_EQ(o.params.restore_acl, 1);
       }},
      {"restore ifolder", backup_script(R"(<restore exist_action="ifolder"/>)"),
       [](const outcome& o) { EXPECT_EQ(o.params.exist_action, exist_replace_older); }},
      {"exist_action compares exactly", backup_script(R"(<restore exist_action="Always"/>)"),
       [](const outcome& o) {
         // The capital letter makes the word unknown, and an unknown word falls back to the choice
         // that overwrites nothing.
         EXPECT_EQ(o.params.exist_action, exist_never_replace);
         EXPECT_EQ(o.params.restore_acl, -1);
       }},
  });
}

// The old path is set directly and no reset follows, so it is the parse itself that must clear it.
// Otherwise a reused structure would send a restore to the folder of an earlier job.
TEST_F(JobScriptElements, AltpathAbsentEmptiesIt) {
  params_.alt_path = "C:\\old";
  ASSERT_EQ(parse(backup_script("")), job_script_ok);
  EXPECT_EQ(params_.alt_path, "");
}

// Uses plug-in services with one describable item to show the order of the restore list, the
// totals and how often the plug-ins are opened.
TEST_F(JobScriptElements, PluginItemsThroughTheBoundPlugins) {
  // Just this scheme has a description and a size. The other items show what happens when no
  // plug-in answers for them.
  services_.descriptions["sysstate://"] = "sysdesc://System State of this machine";
  services_.sizes["sysstate://"] = {10, 1000};
  const std::string items =
      R"(<abstractionlist><item pkg="sysstate://System State"><sub pkg="database://Program Database"/>)"
      R"(</item><item pkg="xy"/><item pkg=""/></abstractionlist>)";

  ASSERT_EQ(parse(backup_script(items)), job_script_ok);
  // The describing plug-in's scheme comes before the item's own, and the nested item follows its
  // parent. The item "xy" has no scheme and is taken whole, and the empty pkg adds nothing.
  EXPECT_EQ(params_.restore_selection,
            (text_list{"sysdesc://", "sysstate://", "database://", "xy"}));
  EXPECT_TRUE(params_.program_database_selected);
  // The two items without a size add nothing, so the totals are those of the system state alone.
  EXPECT_EQ(params_.plugin_files, 10);
  EXPECT_EQ(params_.plugin_bytes, 1000);
  // The plug-ins are opened once for the whole list and closed again, not once for each item.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"open C:\\srv\\Data", "close"}));

  // Only a backup counts what it will store.
  reset_job_parameters(params_);
  ASSERT_EQ(parse(script_of(R"(<bkpscript operation="restore"/><writedevice>disk://C:\x</writedevice>)" +
                            items)),
            job_script_ok);
  EXPECT_EQ(params_.plugin_files, 0);
  // The list is built for a restore too. Four entries, not eight, show that it does not grow from
  // one job to the next.
  EXPECT_EQ(params_.restore_selection.size(), 4u);
}

// The scripts are parsed one after the other into the same mail settings, which the parameter
// reset does not touch. The later checks depend on values left by the earlier scripts, so their
// order matters.
TEST_F(JobScriptElements, MailSettings) {
  const std::string full =
      R"(<mailinfo email="Y" send_name="Backup Bot" from="bot@example.org" send_subject="Nightly")"
      R"( to="ops@example.org" cc="boss@example.org" smtp_host="127.0.0.1" smtp_auth="1")"
      R"( passwd="pw" usernm="bot" retries="3" time_int="20"/>)";
  ASSERT_EQ(parse(backup_script(full)), job_script_ok);
  EXPECT_TRUE(mail_.send_mail);
  EXPECT_EQ(mail_.sender, "Backup Bot");
  EXPECT_EQ(mail_.sender_addr, "bot@example.org");
  EXPECT_EQ(mail_.subject, "Nightly");
  EXPECT_EQ(mail_.recipient, "ops@example.org");
  EXPECT_EQ(mail_.copy, "boss@example.org");
  EXPECT_EQ(mail_.server, "127.0.0.1");
  EXPECT_EQ(mail_.auth_state, 1);
  EXPECT_EQ(mail_.password, "pw");
  EXPECT_EQ(mail_.user_name, "bot");
  EXPECT_EQ(mail_.retry, 3);
  EXPECT_EQ(mail_.time_int, 20);

  // Without authentication the log-in texts are not read; an empty copy recipient empties it.
  reset_job_parameters(params_);
  ASSERT_EQ(parse(backup_script(R"(<mailinfo email="Y" to="a@b" smtp_auth="0" passwd="new"/>)")),
            job_script_ok);
  EXPECT_TRUE(mail_.send_mail);
  // The script offers "new", but with smtp_auth="0" the password of the first script stays.
  EXPECT_EQ(mail_.password, "pw");
  EXPECT_EQ(mail_.copy, "");

  // No mail when the log is not kept, or the flag is not an exact Y; the settings stay.
  for (const std::string& script :
       {backup_script(R"(<logging log_write_opt="0"/><mailinfo email="Y" to="x@y"/>)"),
        backup_script(R"(<mailinfo email="y" to="x@y"/>)"), backup_script("")}) {
    reset_job_parameters(params_);
    // Set before each parse, so that a false afterwards proves that the parse cleared it.
    mail_.send_mail = true;
    ASSERT_EQ(parse(script), job_script_ok);
    EXPECT_FALSE(mail_.send_mail);
    // The address is still that of the second script, not x@y: when no mail is to be sent, the
    // other attributes are not read.
    EXPECT_EQ(mail_.recipient, "a@b");
  }
}

// Texts are cut to the byte size of their field, each cut is reported under the name of its
// attribute, and the job is still accepted.
TEST_F(JobScriptElements, MailTextsLongerThanTheirFieldsAreCut) {
  // 19 ASCII bytes and a two-byte letter: the letter does not fit the 20 bytes of the field.
  const std::string user = std::string(19, 'u') + "\xC3\xA9";
  ASSERT_EQ(parse(backup_script("<mailinfo email=\"Y\" smtp_auth=\"1\" usernm=\"" + user +
                                "\" send_name=\"" + std::string(100, 'n') + "\"/>")),
            job_script_ok);
  // The text has 21 bytes. Cutting at 20 would leave half of the last letter, so the whole letter
  // goes and 19 bytes remain.
  EXPECT_EQ(mail_.user_name, std::string(19, 'u'));
  EXPECT_EQ(mail_.sender, std::string(74, 'n'));
  EXPECT_TRUE(logged("WARNING: Mail setting too long, cut: usernm")) << log_;
  EXPECT_TRUE(logged("WARNING: Mail setting too long, cut: send_name")) << log_;
}

// Reads both pattern files and a pattern list in one job, to show how lines are split and in which
// order the sources are joined.
TEST_F(JobScriptElements, DefaultPatternFiles) {
  // The lines end in both ways, one is empty, and the last has no line end at all. The 600 letters
  // arrive as pieces of 510 and 90, and the pattern from fil_exts comes after those of the file.
  put("app/defafilt.txt", "*.tmp\r\n\r\n" + std::string(600, 'a') + "\n~*");
  put("app/incllist.txt", "*.doc\n");
  ASSERT_EQ(parse(backup_script(R"(<filterlist fil_defa="1" incl_fil="1" fil_exts="*.bak;"/>)")),
            job_script_ok);
  EXPECT_EQ(params_.fil_defa, 1);
  EXPECT_EQ(params_.incl_fil, 1);
  // Every line is a pattern, empty ones included; an over-long line arrives in pieces.
  EXPECT_EQ(params_.default_exclusions,
            (text_list{"*.tmp", "", std::string(510, 'a'), std::string(90, 'a'), "~*", "*.bak"}));
  EXPECT_EQ(params_.include_patterns, (text_list{"*.doc"}));
}

TEST_F(JobScriptElements, MissingPatternFilesAreReportedAndTheJobGoesOn) {
  // The value 2 asks for the include file just as 1 does, so both files are looked for and each
  // gets its own message.
  ASSERT_EQ(parse(backup_script(R"(<filterlist fil_defa="1" incl_fil="2"/>)")), job_script_ok);
  EXPECT_TRUE(logged("ERROR: Cannot open default exclude list file: C:\\app\\defafilt.txt")) << log_;
  EXPECT_TRUE(logged("ERROR: Cannot open default include list file: C:\\app\\incllist.txt")) << log_;
  // A file that cannot be opened adds no pattern, not even an empty one, so the job runs without
  // default exclusions.
  EXPECT_TRUE(params_.default_exclusions.empty());
}

}  // namespace
}  // namespace qr::engine::testing
