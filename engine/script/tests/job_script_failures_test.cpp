// Scripts the reader refuses, each with its message in the job log, and hostile input that
// must end in a refusal rather than in the end of the process.

#include <string>
#include <vector>

#include "engine/script/tests/job_script_fixture.h"
#include "foundation/pathname.h"

namespace qr::engine::testing {
namespace {

using JobScriptFailures = JobScriptTest;

// Each script goes through parse(), which writes it where the request points, and must fail with
// its message somewhere in the log. Input that the reader gets through without meeting an
// operation, such as the empty file or the garbage, is refused for the missing operation, while
// input that stops inside its markup or breaks a limit is called malformed.
TEST_F(JobScriptFailures, RefusedScriptsAndTheirMessages) {
  struct failure_case {
    const char* what;
    std::string script;
    std::string message;
  };
  // The garbage has an explicit length because its leading NUL would otherwise end the string at
  // once; the 15 bytes are its 14 characters and the literal's own terminator. The cut at 140
  // characters falls inside the start tag of the checked node, four characters into it. The long
  // token is 1,048,592 letters, 16 more than 1 MiB.
  const std::vector<failure_case> cases = {
      {"no bkpscript", script_of(R"(<writedevice>disk://C:\x</writedevice>)"),
       "ERROR: Operation type not specified in input file"},
      {"an empty operation",
       script_of(R"(<bkpscript type="1" operation=""/><writedevice>disk://C:\x</writedevice>)"),
       "ERROR: Operation type not specified in input file"},
      {"no writedevice", script_of(R"(<bkpscript operation="backup"/>)"),
       "ERROR: <writedevice> not found in: C:\\app\\5f3a21c0.xml"},
      {"an empty file", "", "ERROR: Operation type not specified in input file"},
      {"garbage", std::string("\x00\xFF\x13garbage>>>\x01", 15),
       "ERROR: Operation type not specified in input file"},
      {"a script cut short",
       "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\"/><writedev",
       "ERROR: Input file is malformed or exceeds limits: C:\\app\\5f3a21c0.xml"},
      {"a script cut short in its selection",
       backup_script(R"(<inclusions><path><s>C:<s checked="1">a</s></s></path></inclusions>)")
           .substr(0, 140),
       "ERROR: Input file is malformed or exceeds limits: C:\\app\\5f3a21c0.xml"},
      {"nesting deeper than the tree allows",
       std::string(5000, '<') + "bkpscript operation=\"backup\">",
       "ERROR: Input file is malformed or exceeds limits: C:\\app\\5f3a21c0.xml"},
      {"a token longer than the reader's limit",
       "<bkpscript operation=\"" + std::string((1 << 20) + 16, 'b') + "\"/>",
       "ERROR: Input file is malformed or exceeds limits: C:\\app\\5f3a21c0.xml"},
      {"a record id that is no catalogue record",
       script_of(R"(<bkpscript operation="backup"/><writedevice>tape://W</writedevice>)"
                 R"(<devinfo devname="Tape0" type="Tape" recid="..\..\etc"/>)"),
       "ERROR: Backup set record id is not valid: ..\\..\\etc"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused script leaves behind what was read of it, so without this reset an operation from
    // one case could stand in for the one missing in the next.
    reset_job_parameters(params_);
    EXPECT_EQ(parse(c.script), job_script_failed);
    EXPECT_TRUE(logged(c.message)) << log_;
  }
}

// SetUp prepares the folders and the request but writes no script, and run() is called directly,
// so the file that the request names does not exist.
TEST_F(JobScriptFailures, MissingScript) {
  EXPECT_EQ(run(), job_script_failed);
  EXPECT_TRUE(logged("ERROR: Input file not found: C:\\app\\5f3a21c0.xml")) << log_;
}

TEST_F(JobScriptFailures, JobKeysAreEightLowerCaseHexadecimalDigits) {
  // The request goes on naming this whole script while the keys change, so a refusal in the loop
  // comes from the key and not from the file.
  put(std::string("app/") + test_job_key + ".xml", backup_script(""));
  // In turn: empty, seven digits, upper case, nine digits, a path, and eight characters of which
  // the last is no hexadecimal digit.
  for (const char* key : {"", "5f3a21c", "5F3A21C0", "5f3a21c0a", "..\\..\\x", "5f3a21cg"}) {
    SCOPED_TRACE(key);
    request_.job_key = key;
    EXPECT_EQ(run(), job_script_failed);
    EXPECT_TRUE(logged("ERROR: Job key is not valid: ")) << log_;
  }
  // The same request passes once its key is put right, which shows that the script itself was
  // readable throughout.
  request_.job_key = test_job_key;
  EXPECT_EQ(run(), job_script_ok);
}

// The script fails for want of a writedevice, but by then the attributes of bkpscript are stored.
// A caller that uses the parameters again after a failure has to reset them first.
TEST_F(JobScriptFailures, WhatWasReadBeforeAFailureStays) {
  EXPECT_EQ(parse(script_of(R"(<bkpscript operation="verify" name="kept"/>)")), job_script_failed);
  EXPECT_EQ(params_.operation_text, "verify");
  EXPECT_EQ(params_.set_name, "kept");
}

// Width and depth are tried in one script: 5000 sibling folders, and a leaf below 600 nested
// steps. Such nesting passes where 5000 bare opening brackets do not, because here each start tag
// is closed before the next one opens.
TEST_F(JobScriptFailures, ManyElementsAndWideSelectionsAreRead) {
  std::string paths;
  for (int i = 0; i < 5000; ++i) paths += "<d checked=\"1\">dir" + std::to_string(i) + "</d>";
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "<s>x";
  deep += "<s checked=\"1\">leaf";
  for (int i = 0; i <= 600; ++i) deep += "</s>";  // a script is whole
  ASSERT_EQ(parse(backup_script("<inclusions><path><d>C:" + paths + "</d></path></inclusions>"
                                "<exclusions><path>" + deep + "</path></exclusions>")),
            job_script_ok)
      << log_;
  // The node holding the drive is not checked and adds no entry of its own, so the count is that
  // of the folders alone.
  EXPECT_EQ(params_.inclusions.size(), 5000u);
  EXPECT_EQ(params_.inclusions.front(), "C:\\dir0");
  ASSERT_EQ(params_.exclusions.size(), 1u);
}

// 100,000 comments or processing instructions, spread in runs over every element the reader
// walks, leave the tree flat: the script reads as it would without them, and nothing walks
// 100,000 levels.
TEST_F(JobScriptFailures, LongRunsOfCommentsAndInstructionsAreRead) {
  // The number of places where the script below inserts the run. 100000 / 13 + 1 gives 7693
  // constructs a run, 100,009 in the script; adding or removing a place means changing this number
  // too.
  constexpr int runs = 13;
  for (const char* construct : {"<!---->", "<?x?>"}) {
    SCOPED_TRACE(construct);
    std::string run;
    for (int i = 0; i < 100000 / runs + 1; ++i) run += construct;
    const std::string script = backup_script(
        run + "<inclusions>" + run + "<path>" + run + "<d checked=\"1\">C:" + run +
        "<d checked=\"1\">a" + run + "</d>" + run + "</d></path></inclusions>" + run +
        "<exclusions><path>" + run + "<d checked=\"1\">C:" + run + "</d></path></exclusions>" +
        "<abstractionlist>" + run + "<item pkg=\"xy\">" + run + "<sub pkg=\"zz\"/>" + run +
        "</item>" + run + "</abstractionlist>");
    reset_job_parameters(params_);
    ASSERT_EQ(parse(script), job_script_ok) << log_;
    // A checked parent is listed ahead of its checked child, and the run between the drive's text
    // and the child leaves both paths as they are.
    EXPECT_EQ(params_.inclusions, (text_list{"C:", "C:\\a"}));
    EXPECT_EQ(params_.exclusions, (text_list{"C:"}));
    EXPECT_EQ(params_.restore_selection, (text_list{"xy", "zz"}));
  }
}

TEST_F(JobScriptFailures, SelectionPathsTooLongForTheFileLayerAreLeftOut) {
  // "C:\\" and the step: one unit beyond the longest path.
  const std::string step(pathname::max_path - 2, 'x');
  // The checked drive above the long step stays selected: a path that is too long costs its own
  // entry, not the script.
  ASSERT_EQ(parse(backup_script("<inclusions><path><d checked=\"1\">C:<d checked=\"1\">" + step +
                                "</d></d></path></inclusions>")),
            job_script_ok);
  EXPECT_EQ(params_.inclusions, (text_list{"C:"}));
  EXPECT_TRUE(logged("ERROR: Selection path too long, left out: C:\\xxx")) << log_;
}

// Many checked nodes below a path of many long steps: each is left out, at the cost of its
// own text rather than of the whole path again.
TEST_F(JobScriptFailures, ManyCheckedNodesBelowALongPathAreLeftOut) {
  // The path down to the leaves has 2 + 600 * 101 = 60,602 units, and a leaf brings it to 60,607.
  // Building that anew for 5000 leaves would copy about 300 million units.
  std::string chain = "<d>C:";
  for (int i = 0; i < 600; ++i) chain += "<d>" + std::string(100, 's');
  std::string leaves;
  for (int i = 0; i < 5000; ++i) leaves += "<d checked=\"1\">leaf</d>";
  for (int i = 0; i <= 600; ++i) leaves += "</d>";  // a script is whole
  ASSERT_EQ(parse(backup_script("<inclusions><path>" + chain + leaves +
                                "</path></inclusions><exclusions><path><d checked=\"1\">C:"
                                "<d checked=\"1\">tmp</d></d></path></exclusions>")),
            job_script_ok);
  EXPECT_TRUE(params_.inclusions.empty());
  // The exclusions come after the long path in the script, so a path left over from it would show
  // up here.
  EXPECT_EQ(params_.exclusions, (text_list{"C:", "C:\\tmp"}));
  EXPECT_TRUE(logged("ERROR: Selection path too long, left out: C:\\sss")) << log_;
}

}  // namespace
}  // namespace qr::engine::testing
