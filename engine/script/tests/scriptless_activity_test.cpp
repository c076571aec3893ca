// The activities that run without a script take their device from the request.

#include <string>

#include "engine/script/tests/job_script_fixture.h"

namespace qr::engine::testing {
namespace {

// Fills the request and runs it without writing a script. It leaves params_ alone, so a test that
// starts a second activity resets them in between.
class ScriptlessActivity : public JobScriptTest {
 protected:
  int start(const char* activity, const char* scriptpath, const char16_t* xmlfile) {
    request_.activity = activity;
    request_.scriptpath = scriptpath;
    request_.xmlfile = xmlfile;
    request_.job_key = "";  // these activities have no script copy to name
    return run();
  }
};

// An import becomes a rebuild, whatever the case of the activity's name. The scheme of a tape is
// brought to lower case, and a bare path gets the disk scheme put before it.
TEST_F(ScriptlessActivity, ImportFromTapeOrDisk) {
  ASSERT_EQ(start("Import", "TAPE://Tape0", u""), job_script_ok);
  EXPECT_EQ(params_.operation_text, "rebuild");
  EXPECT_EQ(params_.device_type, "tape");
  EXPECT_EQ(params_.device_name, "Tape0");
  EXPECT_EQ(params_.device_url, "tape://Tape0");
  EXPECT_EQ(params_.set_counter, 1);

  // Clears the tape's values, so that those checked next come from the disk import.
  reset_job_parameters(params_);
  ASSERT_EQ(start("import", "C:\\sets\\Weekly.qk7", u""), job_script_ok);
  EXPECT_EQ(params_.device_type, "disk");
  EXPECT_EQ(params_.device_url, "disk://C:\\sets\\Weekly.qk7");
  EXPECT_EQ(params_.set_counter, 0);
  EXPECT_FALSE(logged("ERROR")) << log_;
}

TEST_F(ScriptlessActivity, DisasterRecoveryRestoresSystemStateAndTheDatabase) {
  // This description is what brings the first entry of the expected selection, cut down to its
  // scheme.
  services_.descriptions["sysstate://"] = "$sys$sysstate://System State";
  // Starts from a value other than the expected 3, so that the 3 must come from the activity.
  params_.log_write_opt = 0;
  ASSERT_EQ(start("DR", "C:\\sets\\dr.qk7", u""), job_script_ok);
  EXPECT_EQ(params_.operation_text, "restore");
  EXPECT_EQ(params_.dr_bck, 1);
  EXPECT_EQ(params_.exist_action, exist_always_replace);
  EXPECT_EQ(params_.restore_acl, 1);
  EXPECT_EQ(params_.log_write_opt, 3);
  EXPECT_FALSE(params_.direct_restore);
  // Unlike an import, this leaves a bare path without a scheme.
  EXPECT_EQ(params_.device_url, "C:\\sets\\dr.qk7");
  EXPECT_EQ(params_.restore_selection,
            (text_list{"$sys$sysstate://", "sysstate://", "database://"}));
  EXPECT_TRUE(restore_selection_hit(params_, "$sys$sysstate://System State\\Registry"));
}

// The device type is spelled with a capital here but in lower case after an import, so code
// comparing types has to ignore case.
TEST_F(ScriptlessActivity, DirectRestoreFromTape) {
  ASSERT_EQ(start("drestore", "tape://Tape0", u""), job_script_ok);
  EXPECT_EQ(params_.operation_text, "restore");
  EXPECT_TRUE(params_.direct_restore);
  EXPECT_EQ(params_.dr_bck, 1);
  EXPECT_EQ(params_.exist_action, exist_always_replace);
  EXPECT_EQ(params_.restore_acl, 1);
  EXPECT_EQ(params_.device_type, "Tape");
  EXPECT_EQ(params_.device_url, "tape://Tape0");
  EXPECT_EQ(params_.media_name, "*");
  EXPECT_EQ(params_.tape_set, "");
  EXPECT_EQ(params_.alt_path, "");
  EXPECT_TRUE(params_.restore_selection.empty());
}

TEST_F(ScriptlessActivity, DirectRestoreOfOneTapeSetToAnotherPlace) {
  // For this activity the xmlfile field carries the target location, optionally with a line naming
  // the tape set.
  ASSERT_EQ(start("drestore", "tape://Tape1", u"D:\\Restored\r\nset=4a3f01c2\r\n"), job_script_ok);
  EXPECT_EQ(params_.tape_set, "4a3f01c2");
  // The set line is no part of the location.
  EXPECT_EQ(params_.alt_path, "D:\\Restored");

  reset_job_parameters(params_);
  // The set line may also stand alone, and the location is then empty, meaning that none was
  // given.
  ASSERT_EQ(start("drestore", "tape://Tape1", u"set=7"), job_script_ok);
  EXPECT_EQ(params_.tape_set, "7");
  EXPECT_EQ(params_.alt_path, "");
}

// A set file leaves the device type and the media name empty; the tape defaults do not apply to
// it.
TEST_F(ScriptlessActivity, DirectRestoreFromASetFile) {
  ASSERT_EQ(start("drestore", "disk://C:\\sets\\dr.qk7", u"D:\\Restored"), job_script_ok);
  EXPECT_EQ(params_.device_url, "disk://C:\\sets\\dr.qk7");
  EXPECT_EQ(params_.device_type, "");
  EXPECT_EQ(params_.media_name, "");
  EXPECT_EQ(params_.alt_path, "D:\\Restored");
}

TEST_F(ScriptlessActivity, ParsingAScriptClearsTheDirectRestoreFlag) {
  // Stands for parameters used again after a direct restore, so there is deliberately no reset
  // before the script is read.
  params_.direct_restore = true;
  ASSERT_EQ(parse(backup_script("")), job_script_ok);
  EXPECT_FALSE(params_.direct_restore);
}

}  // namespace
}  // namespace qr::engine::testing
