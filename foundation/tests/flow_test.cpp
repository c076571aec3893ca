#include "foundation/flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/io_error.h"
#include "foundation/tests/fake_tube.h"

namespace qr {
namespace {

TEST(TubeForName, ChoosesTheKindFromTheName) {
  test::use_fake_tubes();
  struct Case {
    const char* name;
    const char* kind;  // "" for none
  };
  const Case cases[] = {
      {";chan", "shm"},    {";", "shm"},      {"host:4000", "socket"}, {"10.0.0.5:4000", "socket"},
      {"host:", "socket"}, {":12", "socket"}, {"a:12", "socket"},      {"cb:12", "socket"},
      {"abc:1", "socket"}, {"ab:12", ""},  // 'a' or 'b' first with ':' third
      {"bb:", ""},         {"C:\\path", ""},  {"host:40x", ""},        {"host:4000:1", ""},
      {"plain", ""},       {"", ""},
  };
  for (const Case& c : cases) {
    test::fake_log().kind.clear();
    const bool made = tube_for_name(c.name) != nullptr;
    EXPECT_EQ(made, c.kind[0] != 0) << c.name;
    EXPECT_EQ(test::fake_log().kind, c.kind) << c.name;
  }
  EXPECT_EQ(tube_for_name(nullptr), nullptr);
}

TEST(TubeForName, NothingUntilTheKindsAreRegistered) {
  set_tube_kinds({});
  EXPECT_EQ(tube_for_name(";chan"), nullptr);
  EXPECT_EQ(tube_for_name("host:1"), nullptr);
}

TEST(Flow, OpenPassesTheNameWithoutItsSemicolon) {
  test::use_fake_tubes();
  flow f;
  EXPECT_EQ(f.open(";chan.a.b", "rw9"), 0);
  EXPECT_TRUE(f.is_open());
  EXPECT_EQ(test::fake_log().opened_name, "chan.a.b");
  EXPECT_EQ(test::fake_log().opened_mode, "rw9");
  EXPECT_EQ(f.open("host:80", "rw"), 0);
  EXPECT_EQ(test::fake_log().opened_name, "host:80");
  EXPECT_TRUE(test::fake_log().closed);  // the first channel was let go
}

TEST(Flow, ReadAfterAFailedOpenLeavesTheBufferAlone) {
  test::use_fake_tubes();
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);

  flow no_kind;
  EXPECT_EQ(no_kind.open("C:\\file", "r"), -1);
  set_io_error_text("");
  EXPECT_EQ(no_kind.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(io_error_text(), "flow::read()");
  EXPECT_EQ(no_kind.write("abc", -1), -1);
  EXPECT_EQ(io_error_text(), "flow::write()");
  EXPECT_EQ(no_kind.close(), -1);
  EXPECT_EQ(no_kind.control(buffer, sizeof buffer), 0);

  test::fake_log().open_result = -1;
  test::fake_log().to_read = "data";
  flow refused;
  EXPECT_EQ(refused.open("host:1", "r"), -1);
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(refused.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx");
}

TEST(Flow, CountsTheBytesMoved) {
  test::use_fake_tubes();
  flow f;
  ASSERT_EQ(f.open("host:1", "rw"), 0);
  EXPECT_EQ(f.write("abc", -1), 3);
  EXPECT_EQ(test::fake_log().written, "abc");
  EXPECT_EQ(f.write("defgh", 2), 2);
  EXPECT_EQ(f.bytes_written(), 5);

  test::fake_log().to_read = "12345";
  char buffer[4];
  EXPECT_EQ(f.read(buffer, 4), 4);
  EXPECT_EQ(f.read(buffer, 4), 1);
  EXPECT_EQ(f.read(buffer, 4), 0);
  EXPECT_EQ(f.bytes_read(), 5);
}

TEST(Flow, ControlAtPlusResetsTheCountersEvenWhenRejected) {
  test::use_fake_tubes();
  flow f;
  ASSERT_EQ(f.open("host:1", "rw"), 0);
  f.write("abc", -1);
  test::fake_log().control_result = -1;
  char query[] = "<port";
  EXPECT_EQ(f.control(query, sizeof query), -1);
  EXPECT_EQ(f.bytes_written(), 3);  // only "@+" resets
  char accept[] = "@+";
  EXPECT_EQ(f.control(accept, sizeof accept), -1);
  EXPECT_EQ(test::fake_log().control_seen, "@+");
  EXPECT_EQ(f.bytes_written(), 0);
  EXPECT_EQ(f.bytes_read(), 0);
}

}  // namespace
}  // namespace qr
