// Readers of settings files that others may put a pipe in place of: each comes back at once,
// and the store says which file it left unread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "foundation/ini_reader.h"
#include "foundation/keylist.h"
#include "foundation/results.h"
#include "foundation/tests/temp_drive.h"
#include "platform/fs/tests/pipe_release.h"

namespace qr {
namespace {

class PipeReaders : public qr::testing::temp_drive_test {};

TEST_F(PipeReaders, EachReaderRefusesAPipeAtOnce) {
  ASSERT_EQ(::mkfifo(host("status.inf").c_str(), 0600), 0);
  struct reader {
    const char* name;
    // The reader's verdict: "" when it refused the pipe as it should.
    std::function<std::string()> read;
  } readers[] = {
      {"keylist", []() -> std::string {
         keylist list;
         list.load("C:\\status.inf");
         return list.refusal().find("status.inf") != std::string::npos ? "" : "no refusal";
       }},
      {"ini_reader", []() -> std::string {
         ini_reader ini;
         return ini.load(unistr("C:\\status.inf")) == 0 ? "" : "read as a file";
       }},
  };
  for (const reader& r : readers) {
    SCOPED_TRACE(r.name);
    bool waited = false;
    EXPECT_EQ(qr::testing::read_bounded(host("status.inf"), r.read, waited), "");
    EXPECT_FALSE(waited) << "the reader waited on the pipe";
  }
}

// The service keeps its status lists as root where the group may write: a link there is
// never followed, whatever it points at.
TEST_F(PipeReaders, KeylistRefusesALinkAndReadsAFile) {
  put("real.xml", "<?xml version=\"1.0\"?>\n<keylist>\n <key name=\"a\">1</key>\n</keylist>\n");
  ASSERT_EQ(::symlink(host("real.xml").c_str(), host("link.xml").c_str()), 0);
  keylist linked;
  linked.load("C:\\link.xml");
  EXPECT_NE(linked.refusal().find("link.xml"), std::string::npos);
  EXPECT_EQ(linked.first(), nullptr);
  keylist real;
  real.load("C:\\real.xml");
  EXPECT_EQ(real.refusal(), "");
  unistr value;
  EXPECT_EQ(real.get("a", &value), result_done);
}

}  // namespace
}  // namespace qr
