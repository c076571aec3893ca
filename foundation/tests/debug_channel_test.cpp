#include "foundation/debug_channel.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/tests/fake_tube.h"

namespace qr {
namespace {

std::string& emitted() {
  static std::string text;
  return text;
}

class DebugChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    emitted().clear();
    dbg_set_emit([](const char* text) { emitted() += text; });
    test::use_fake_tubes();
  }
  void TearDown() override {
    dbg_set_emit(nullptr);
    dbg_flow_close();
    int depth = 0;
    for (dbg_hook_top(&depth); depth > 0; dbg_hook_top(&depth)) dbg_hook_pop();
  }
};

void hook_a(void*, const char*) {}
void hook_b(void*, const char*) {}

TEST_F(DebugChannel, HookStackHoldsAtMost64) {
  int owners[dbg_max_hooks + 1];
  for (int i = 0; i < dbg_max_hooks; ++i) {
    EXPECT_EQ(dbg_hook_push(&owners[i], hook_a, false), &owners[i]);
  }
  EXPECT_EQ(dbg_hook_push(&owners[dbg_max_hooks], hook_b, false), &owners[dbg_max_hooks]);
  int depth = 0;
  const dbg_hook_entry top = dbg_hook_top(&depth);
  EXPECT_EQ(depth, dbg_max_hooks);
  EXPECT_EQ(top.owner, &owners[dbg_max_hooks - 1]);  // the 65th left the stack unchanged

  int sink_owner = 0;
  dbg_hook_push(&sink_owner, hook_b, true);
  EXPECT_EQ(dbg_sink().owner, &sink_owner);
  EXPECT_EQ(dbg_sink().hook, &hook_b);
  dbg_hook_top(&depth);
  EXPECT_EQ(depth, dbg_max_hooks);  // the sink is not on the stack
}

TEST_F(DebugChannel, PopOnAnEmptyStackDoesNothing) {
  dbg_hook_pop();
  int depth = 5;
  EXPECT_EQ(dbg_hook_top(&depth).hook, nullptr);
  EXPECT_EQ(depth, 0);
}

TEST_F(DebugChannel, PrintWideEscapesAndBreaksOnANewPrefix) {
  dbg_print_wide("?", u"ab\n\u00e9\x01~");
  dbg_print_wide("?", u"c");
  dbg_print_wide("!", u"d");
  dbg_print_wide(nullptr, u"e");
  EXPECT_EQ(emitted(), "\n?ab\n\\x00e9\\x0001~?c\n!de");
}

TEST_F(DebugChannel, PrintfKeepsTo128Bytes) {
  dbg_printf("%s-%d", std::string(200, 'x').c_str(), 7);
  EXPECT_EQ(emitted(), std::string(127, 'x'));
  dbg_set_emit(nullptr);
  dbg_emit("dropped");
  EXPECT_EQ(emitted(), std::string(127, 'x'));
}

TEST_F(DebugChannel, ClosedFlowPassesNothingOn) {
  EXPECT_EQ(dbg_flow_line(unistr("line\n")), 0);
  dbg_flow_close();
  EXPECT_EQ(test::fake_log().written, "");
  EXPECT_EQ(emitted(), "");
}

TEST_F(DebugChannel, OpenFlowGetsEveryLineAndTheClosingMarker) {
  ASSERT_EQ(dbg_flow_open("localhost:9", "w"), 0);
  EXPECT_EQ(dbg_flow_line(unistr("Backup: one\n")), 12);
  EXPECT_EQ(dbg_flow_line(unistr("caf\xC3\xA9\n")), 6);  // the narrow (UTF-8) form
  dbg_flow_close();
  EXPECT_EQ(test::fake_log().written, "Backup: one\ncaf\xC3\xA9\n\nD0NE\n");
  EXPECT_TRUE(test::fake_log().closed);
  EXPECT_EQ(emitted(), "\n?Backup: one\n?caf\\x00e9\n");  // each line echoed
  test::fake_log().written.clear();
  dbg_flow_close();
  EXPECT_EQ(test::fake_log().written, "");
  EXPECT_EQ(dbg_flow_line(unistr("late")), 0);
}

TEST_F(DebugChannel, QuietWriteIsNotEchoed) {
  flow f;
  ASSERT_EQ(f.open(";dbg", "w"), 0);
  EXPECT_EQ(dbg_flow_write(f, unistr("abc"), true), 3);
  EXPECT_EQ(emitted(), "");
  EXPECT_EQ(test::fake_log().written, "abc");
}

}  // namespace
}  // namespace qr
