// The plug-in's entry: which requests are its own, the information, size and bind answers,
// the options block for several computers, and the records it writes.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/fs/name_mapping.h"
#include "plugins/sysstate/component_probe.h"
#include "plugins/sysstate/file_components.h"
#include "plugins/sysstate/index_records.h"
#include "plugins/sysstate/item_scheme.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_entry.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/tests/recording_engine.h"
#include "plugins/sysstate/tests/system_state_fixture.h"

namespace qr::sysstate {
namespace {

using testing::engine;
using testing::request;

// Exercises the plug-in from its text helpers up to operation, which takes a transport record,
// decides by request and path whether it is its own, and answers by filling fields of that record.
// Replies are read back from the record, while messages and items handed over are read from the
// recording engine. That engine keeps its events and state between calls, so tests that check
// several cases reset it in between.
TEST(ItemScheme, SchemesOfPathsAndTags) {
  struct scheme_case {
    const char* path;
    const char* scheme;
    bool own;
  };
  for (const scheme_case& c : {
           scheme_case{"sysstate://System State", "sysstate://", true},
           scheme_case{"$sys$sysstate://C:\\x\\System\\Control.Dat", "sysstate://", true},
           scheme_case{"sysfile://C:\\x", "sysfile://", false},
           scheme_case{"SYSSTATE://System State", "SYSSTATE://", false},
           scheme_case{"", "", false},
           scheme_case{"$sys", "", false},  // a name that is never closed
           scheme_case{"$sys$sysstate:/x", "", false},
           scheme_case{"sysstate:", "", false},
       }) {
    EXPECT_EQ(plugins::item_scheme(c.path), c.scheme) << c.path;
    EXPECT_EQ(plugins::is_own_item(plugin_tag, c.path), c.own) << c.path;
  }
  EXPECT_EQ(plugins::tag_scheme("$sys$sysstate://"), "sysstate://");
  EXPECT_EQ(plugins::tag_scheme("plain://"), "plain://");
  EXPECT_EQ(plugins::item_location("$sys$sysfile://C:\\a\\b"), "C:\\a\\b");
}

TEST(IndexRecords, LayoutOfEachKind) {
  record_place at;
  // The largest 32-bit unsigned value, which would show as -1 if the offset were printed as a
  // signed int.
  at.data_offset = 4294967295u;
  at.sequence = 3;
  EXPECT_EQ(
      plugin_record(at),
      "<plugin name=\"sysstate://System State\" path=\"System State\" fsize=\"0\" ftime=\"0\" "
      "fattr=\"0\" doffset=\"4294967295\" icon=\"6\" seq=\"3\" nonselect=\"0\" filetype=\"4\">");
  at.data_offset = 1024;
  EXPECT_EQ(object_record("Registry", at, 15, true),
            "<object name=\"Registry\" path=\"Registry\" fsize=\"1000\" ftime=\"0\" fattr=\"0\" "
            "doffset=\"1024\" icon=\"15\" seq=\"3\" nonselect=\"0\" filetype=\"4\"> </object>");
  // With false the element stays open, so that further records can follow inside it; the caller
  // then has to close it.
  EXPECT_EQ(object_record("Boot Files", at, 7, false).back(), '>');
  EXPECT_EQ(object_record("Boot Files", at, 7, false).find("</object>"), std::string::npos);
}

class Entry : public testing::SystemStateTest {};

TEST_F(Entry, RequestsThatAreNotItsOwn) {
  struct request_case {
    int op;
    const char* path;
    int result;
  };
  for (const request_case& c : {
           request_case{request_import, "$sys$sysstate://C:\\x", not_mine},
           request_case{request_test, "sysstate://System State", not_mine},
           request_case{'X', "sysstate://System State", not_mine},
           request_case{request_backup, "sysfile://C:\\home\\a", not_mine},
           request_case{request_info, "", not_mine},
           request_case{request_info, "sysstate://System State", handled},
           request_case{request_prepare, "sysstate://System State", handled},
       }) {
    // Events kept from an earlier case would break the check that a refused request leaves none.
    testing::reset_engine();
    auto t = request(c.op, c.path);
    EXPECT_EQ(operation(&t), c.result) << c.op << " " << c.path;
    if (c.result == not_mine) {
      EXPECT_TRUE(engine().events.empty()) << c.op;
      EXPECT_STREQ(t.description, "") << c.op;
    }
  }
  auto info = request(request_info, "sysstate://System State");
  operation(&info);
  EXPECT_STREQ(info.description, "sysfile://");
  // A null record is declined rather than read.
  EXPECT_EQ(operation(nullptr), not_mine);
}

TEST_F(Entry, SizeIsTheLastRecordedTotals) {
  auto t = request(request_size, "sysstate://System State");
  // Values that are neither zero nor the later totals, so the zeros below must have been written
  // by the request.
  t.file_count = 77;
  t.byte_count = 77;
  EXPECT_EQ(operation(&t), handled);
  EXPECT_EQ(t.file_count, 0);
  EXPECT_EQ(t.byte_count, 0);
  // Bytes come first and files second, the reverse of the record's fields; two different numbers
  // would show them swapped.
  int bytes = 52000, files = 31;
  ASSERT_EQ(UpdateSysStateSize(bytes, files), 1);
  EXPECT_EQ(operation(&t), handled);
  EXPECT_EQ(t.file_count, 31);
  EXPECT_EQ(t.byte_count, 52000);
  EXPECT_TRUE(std::filesystem::is_directory(home() / "System"));
}

TEST_F(Entry, OptionsBlockFollowsTheComputer) {
  struct setup_case {
    bool directory, certificates, complus, cluster, sysvol;
    // Bytes 1 to 4 follow directory, certificates, complus and cluster, and byte 6 follows sysvol.
    // Bytes 0 and 5 are 6 and 1 in every case. A computer with only COM+ thus gives 6, 0, 0, 1, 0,
    // 1, 0.
    uint8_t bytes[7];
  };
  for (const setup_case& c : {
           setup_case{false, false, true, false, false, {6, 0, 0, 1, 0, 1, 0}},
           setup_case{false, false, false, false, false, {6, 0, 0, 0, 0, 1, 0}},
           setup_case{true, true, true, true, true, {6, 1, 1, 1, 1, 1, 1}},
           setup_case{true, false, false, true, true, {6, 1, 0, 0, 1, 1, 1}},
       }) {
    auto answer = [](bool v) { return [v](bundle::BUNDLE_TRANSPORT_S&) { return v; }; };
    components().active_directory.present = answer(c.directory);
    components().certificates.present = answer(c.certificates);
    components().complus.present = answer(c.complus);
    components().cluster.present = answer(c.cluster);
    set_sysvol(c.sysvol ? "C:\\sysvol" : nullptr);
    auto t = request(request_bind, "");
    // Filled with a non-zero pattern so that the zero tail checked below has to come from the bind
    // itself, not from a record that was blank already.
    std::memset(t.options, 0xee, sizeof t.options);
    EXPECT_EQ(operation(&t), handled);
    EXPECT_STREQ(t.tag, "$sys$sysstate://");
    EXPECT_EQ(0, std::memcmp(t.options, c.bytes, sizeof c.bytes))
        << int(c.directory) << int(c.sysvol);
    for (size_t i = sizeof c.bytes; i < sizeof t.options; ++i) ASSERT_EQ(t.options[i], 0) << i;
  }
}

TEST_F(Entry, MessagesCarryTheRequestWordAndWaitForTheEngine) {
  auto t = request(request_restore, "");
  // plugin_message puts the level and the request word before the text, while transport_message
  // sends level -1 and the text alone, whatever the request.
  plugin_message(level_failure, t, "lost %d\n", 4);
  t.op = request_prepare;
  transport_message(t, "plain\n");
  EXPECT_EQ(testing::events_of("message"),
            (std::vector<std::string>{"6 Restore: lost 4\n", "-1 plain\n"}));
  testing::reset_engine();
  engine().state.gInitialized = 0;
  transport_message(t, "dropped\n");
  testing::reset_engine();
  // A zero message field drops the text. The single line counted at the end is the one sent after
  // the field became 4.
  t.message = 0;
  transport_message(t, "dropped\n");
  t.message = 4;
  // Long enough to show that formatting does not cut a message at a short buffer; the whole text
  // must arrive.
  const std::string longer(900, 'x');
  transport_message(t, "%s", longer.c_str());
  const auto lines = testing::events_of("message");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "-1 " + longer);
}

TEST_F(Entry, AnItemTooLongForTheTransportIsReportedNotCut) {
  auto t = request(request_backup, "sysstate://System State");
  const std::u16string fits = u"C:\\" + std::u16string(4096 - 1 - 10 - 3, u'a');
  EXPECT_TRUE(hand_over(t, fits));
  EXPECT_FALSE(hand_over(t, fits + u"b"));
  // Only the path that fits became an item; the longer one is named in full in a failure message,
  // so the operator can see what was skipped.
  ASSERT_EQ(testing::events_of("item").size(), 1u);
  EXPECT_EQ(testing::events_of("item")[0].size(), 4095u);
  const auto messages = testing::events_of("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "6 Backup: Path too long, not backed up: sysfile://" + fs::to_utf8(fits) + "b\n");
}

}  // namespace
}  // namespace qr::sysstate
