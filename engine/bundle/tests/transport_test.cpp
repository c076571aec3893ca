// The transport record's layout, the item name, and items written through the callbacks
// that fill_transport puts into a record; the device open check and the close texts.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/stream_callbacks.h"
#include "engine/bundle/stream_device.h"
#include "engine/bundle/tests/memory_device.h"
#include "engine/bundle/transport_callbacks.h"
#include "foundation/unistr.h"

namespace qr::bundle {
namespace {

using testing::memory_device;

// The table fixes the rules: a closed "$...$" goes first, then a scheme with its "://". An
// unclosed "$" stays, an empty scheme is not cut, and a scheme may hold "+", ".", "-" and digits
// but no accented letter.
TEST(Transport, ItemPathWithoutTag) {
  struct name_case {
    const char* path;
    const char* rest;
  } cases[] = {
      {"$raw$file://C:\\data\\a.txt", "C:\\data\\a.txt"},
      {"file://C:\\data\\a.txt", "C:\\data\\a.txt"},
      {"C:\\data\\a.txt", "C:\\data\\a.txt"},
      {"$sys$sysstate://System State", "System State"},
      {"$open-ended", "$open-ended"},
      {"$t$://C:\\a", "://C:\\a"},
      {"x+y.z-1://\u00e9\u6587", "\u00e9\u6587"},
      {"\u00e9x://C:\\a", "\u00e9x://C:\\a"},
      {"", ""},
  };
  for (const name_case& c : cases) {
    EXPECT_STREQ(item_path_without_tag(c.path), c.rest) << c.path;
    // The UTF-16 form cuts the same text.
    EXPECT_EQ(unistr(item_path_without_tag(unistr(c.path).view())).str(), c.rest) << c.path;
  }
}

TEST(Transport, FixedFieldsAreBounded) {
  auto t = std::make_unique<BUNDLE_TRANSPORT_S>();
  // The fill is not zero, so a missing terminator or a byte written beyond the tag cannot be
  // hidden by zeros that were there already.
  std::memset(t.get(), 0x55, sizeof *t);
  const std::string long_tag(500, 'x');
  set_field(t->tag, long_tag.c_str());
  // 500 characters are more than the field holds, so the text is cut to leave the last byte for
  // the terminator.
  EXPECT_EQ(strnlen(t->tag, sizeof t->tag), sizeof t->tag - 1);
  EXPECT_EQ(uint8_t(t->options[0]), 0x55);  // nothing written past the field
}

TEST(Transport, CallbacksWriteItemsThroughTheJobStream) {
  memory_device device;
  bundle_stream stream(device, true);
  std::vector<std::string> fed;
  stream.set_index_feed([&](const char* line) { fed.push_back(line); });
  int nested = 0;
  stream_hooks hooks;
  hooks.nested_backup_item = [&](BUNDLE_TRANSPORT_S& copy) {
    EXPECT_STREQ(copy.path, "file://C:\\inner");
    ++nested;
  };
  // The callbacks take no stream of their own and find it through this registration, so it has to
  // come before the first call_ helper. The hooks refer to locals of this test, which is why the
  // registration is removed at the end.
  set_job_stream(&stream, hooks);
  auto t = std::make_unique<BUNDLE_TRANSPORT_S>();
  *t = {};
  t->op = op_backup;
  set_field(t->tag, "$raw$file://");
  set_field(t->path, "file://C:\\data\\a.txt");
  fill_transport(*t);
  EXPECT_EQ(t->message, 0u);
  EXPECT_NE(t->begin_item, 0u);

  call_index_line(*t, "<file name=\"a.txt\">", "");
  call_begin_item(*t);
  std::vector<uint8_t> body(70000, 0xAB);
  call_write_data(*t, body.data(), int(body.size()));
  call_end_item(*t);
  call_nested_backup(*t, "file://C:\\inner");
  call_nested_restore(*t, "ignored");  // a backup gets no nested restore
  EXPECT_EQ(call_data_offset(*t), int64_t(device.bytes.size()));
  EXPECT_EQ(call_sequence(*t), 1);
  stream.finish();
  set_job_stream(nullptr);

  EXPECT_EQ(nested, 1);
  // The two data lines come from the item calls, not from the test, and the 70000 bytes of the
  // body do not reach the feed.
  EXPECT_EQ(fed, (std::vector<std::string>{"<file name=\"a.txt\">", "<data>", "</data>"}));
  // The item name block follows the two index lines.
  const uint8_t* p = device.bytes.data() + 8 + 20 + 8 + 7;
  EXPECT_EQ(p[0], 'H');
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 8), "$raw$file://C:\\data\\a.txt");
}

TEST(Transport, MessagesAreBoundedAndPrefixed) {
  // A lambda turned into a plain function pointer cannot capture, so the list is static. It is
  // cleared first because it outlives the test and would keep entries when the test is repeated in
  // one process.
  static std::vector<std::pair<int, std::string>> seen;
  seen.clear();
  auto t = std::make_unique<BUNDLE_TRANSPORT_S>();
  *t = {};
  t->op = op_restore;
  transport_message(*t, "nobody listens");  // an empty slot: nothing happens
  t->message = register_callback(
      message_fn([](int level, BUNDLE_TRANSPORT_S*, const char* text) { seen.emplace_back(level, text); }));
  // transport_message sends level -1 and puts the operation's name in front, while
  // transport_message_level passes its text on without a prefix.
  transport_message(*t, "%d files", 3);
  // A message about the longest path keeps all of it; only a text beyond any path is cut.
  const std::string longest_path = "C:\\" + std::string(pathname::max_path - 3, 'p');
  transport_message_level(6, *t, "The item is damaged and was skipped: %s\n", longest_path.c_str());
  const std::string long_text(max_message + 500, 'z');
  transport_message_level(6, *t, "%s", long_text.c_str());
  // Three entries also prove that the message sent to the empty slot went nowhere. The size is
  // asserted because the lines below index the list.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::pair<int, std::string>{-1, "Restore: 3 files"}));
  EXPECT_EQ(seen[1], (std::pair<int, std::string>{6, "The item is damaged and was skipped: " + longest_path + "\n"}));
  EXPECT_EQ(seen[2].first, 6);
  EXPECT_EQ(seen[2].second.size(), max_message);
}

TEST(StreamDevice, OpenTextAndStatusCheck) {
  // A span of 1 is written as 1024, and 0 stands for the default of 2048000.
  EXPECT_EQ(build_open_text(unistr("disk://C:\\b\\set"), "w", 1).str(), "disk://C:\\b\\set|w*1024");
  EXPECT_EQ(build_open_text(unistr("disk://C:\\b\\set"), "r", 0).str(),
            "disk://C:\\b\\set|r*2048000");

  memory_device device;
  unistr lasterr;
  EXPECT_EQ(open_and_check(device, unistr("disk://x|r*1"), 0, unistr(), nullptr, lasterr), 0);
  // An empty "opened" with this error gives -2 and hands the error text back, whereas a status
  // that cannot be read as a list gives -1. The two results let a caller tell a cancelled open
  // from a failed one.
  device.status_text =
      "<?xml version=\"1.0\"?>\n<list>\n<k n=\"opened\"></k>\n<k n=\"lasterr\">Aborted by user</k>\n</list>\n";
  EXPECT_EQ(open_and_check(device, unistr("disk://x|r*1"), 0, unistr(), nullptr, lasterr), -2);
  EXPECT_EQ(lasterr, "Aborted by user");
  device.status_text = "garbage";
  EXPECT_EQ(open_and_check(device, unistr("disk://x|r*1"), 0, unistr(), nullptr, lasterr), -1);
}

// The first and last cases differ in the second flag alone, which turns 99 into 98. With no flag
// set, the activity decides the text.
TEST(StreamDevice, CloseTexts) {
  struct close_case {
    close_situation s;
    const char* text;
  } cases[] = {
      {{true, true, false, "backup"}, "98"},
      {{false, false, true, "restore"}, "99"},
      {{false, false, false, "backupverify"}, "96"},
      {{false, false, false, "rebuild"}, "95"},
      {{true, false, false, "backup"}, "99"},
  };
  for (const close_case& c : cases) EXPECT_STREQ(close_text_for(c.s), c.text) << c.s.activity;
}

}  // namespace
}  // namespace qr::bundle
