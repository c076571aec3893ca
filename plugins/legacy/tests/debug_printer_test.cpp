// The printer's option language: outputs, message classes, indentation and the two outside
// sources of options.

#include "plugins/legacy/debug_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "plugins/legacy/tests/duv_fixture.h"

namespace qr::legacyset {
namespace {

using testing::read_text;

// The printer keeps its output, classes and indentation between calls, so each test here starts
// from the state TearDown restores and writes to a file in its own new folder.
class printer_options : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/qr_pdbg_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
    out_ = folder_ + "/out.txt";
  }
  void TearDown() override {
    // Back to the printer's first state: no output, no classes, no indentation.
    duv_pdbg("!~file,~+0,hichar,<<<<<<<<!");
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  void open_out() { duv_pdbg(("!file=" + out_ + "!").c_str()); }

  std::string folder_;
  std::string out_;
};

// The return value tells whether the message was printed: 1 with an output open, 0 before and
// after.
TEST_F(printer_options, NothingIsPrintedWithoutAnOutput) {
  EXPECT_EQ(duv_pdbg("plain text"), 0);
  open_out();
  EXPECT_EQ(duv_pdbg("%s %d", "seen", 5), 1);
  duv_pdbg("!~file!");
  EXPECT_EQ(duv_pdbg("after close"), 0);
  EXPECT_EQ(read_text(out_), "seen 5");
}

TEST_F(printer_options, TheFirstOutputStays) {
  open_out();
  const std::string other = folder_ + "/other.txt";
  duv_pdbg(("!file=" + other + "!still here").c_str());
  EXPECT_EQ(read_text(out_), "still here");
  // The second file option is not just passed over for the text: its file is never created.
  EXPECT_NE(access(other.c_str(), F_OK), 0);
}

TEST_F(printer_options, MessageClassesFollowTheMask) {
  open_out();
  // +3 lets class 3 through and @3 marks one message as class 3, so class 4 stays silent.
  duv_pdbg("!+3!");
  EXPECT_EQ(duv_pdbg("!@3!three "), 1);
  EXPECT_EQ(duv_pdbg("!@4!four "), 0);
  EXPECT_EQ(duv_pdbg("!@4!"), 0);
  duv_pdbg("!~+3!");
  EXPECT_EQ(duv_pdbg("!@3!gone"), 0);
  // +0 lets every class through, which 17, never enabled by itself, shows.
  duv_pdbg("!+0!");
  EXPECT_EQ(duv_pdbg("!@17!all"), 1);
  EXPECT_EQ(read_text(out_), "three all");
}

TEST_F(printer_options, IndentedLinesBeginWithTheMarker) {
  open_out();
  // Each > adds one space before the marker and holds for later calls until a < takes it back. The
  // marker is a plain bar after ~hichar and byte B3 after hichar.
  duv_pdbg("!~hichar,>>!one\ntwo\n");
  duv_pdbg("!<!three\n");
  duv_pdbg("!hichar!four\n");
  EXPECT_EQ(read_text(out_), "  | one\n  | two\n | three\n \xB3 four\n");
}

TEST_F(printer_options, TruncEmptiesTheFile) {
  open_out();
  duv_pdbg("old text\n");
  duv_pdbg("!trunc!new");
  EXPECT_EQ(read_text(out_), "[pdbg(): truncated]\nnew");
}

TEST_F(printer_options, OptionsComeFromTheEnvironment) {
  ::setenv("QR_PDBG_TEST", ("!file=" + out_ + ",+2!").c_str(), 1);
  EXPECT_EQ(duv_pdbg("!env:QR_PDBG_TEST!"), 1);
  ::unsetenv("QR_PDBG_TEST");
  duv_pdbg("!@2!classed");
  // The notice lands in the file that the variable's own options opened, so they are applied
  // before it is printed.
  EXPECT_EQ(read_text(out_), "[pdbg(): ENV:(QR_PDBG_TEST) VAL:(!file=" + out_ + ",+2!)\nclassed");
  // A missing variable changes nothing.
  EXPECT_EQ(duv_pdbg("!env:QR_PDBG_MISSING!"), 0);
}

TEST_F(printer_options, OptionsComeFromTheFirstLineOfAFile) {
  const std::string ini = folder_ + "/pdbg.ini";
  std::ofstream(ini) << "!file=" << out_ << ",>!\nsecond line is not read\n";
  EXPECT_EQ(duv_pdbg(("!ini:" + ini + "!").c_str()), 1);
  duv_pdbg("text\n");
  // The > read from the file already indents the notice about it.
  EXPECT_EQ(read_text(out_), " \xB3 [pdbg(): INI:(" + ini + ") VAL:(!file=" + out_ + ",>!]\n \xB3 text\n");
}

}  // namespace
}  // namespace qr::legacyset
