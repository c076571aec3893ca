// The shared-memory connection manager: pairing, leaving, and the channel buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "devices/connection_manager.h"
#include "devices/connection_table.h"
#include "devices/shared_memory_tube.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/process_state.h"
#include "platform/sync/tests/child_process.h"
#include "platform/sync/tests/object_namespace.h"

namespace qr {
namespace {

constexpr int partner_wait = 10;  // seconds; a hang guard for pairs that must meet

class SharedMemoryChannel : public test::object_namespace_test {
 protected:
  // The connection manager stays open for the life of the process.
  bool namespace_per_test() const override { return false; }

  // Connects `first` on another thread and, once it waits in the table (as side A),
  // `second`; their handles.
  static std::pair<int, int> connect_pair(const char* first, const char* second, int wait) {
    auto other = std::async(std::launch::async, [&] { return connection_connect(first, wait); });
    const std::string channel = split_connect_name(first).channel;
    while (slot_of(channel.c_str()) < 0) std::this_thread::yield();
    const int mine = connection_connect(second, wait);
    return {other.get(), mine};
  }

  static const connection_slot& slot(int index) {
    static sync::file_mapping table;
    if (!table.valid()) {
      connection_manager_open();
      table.open(connection_table_mapping);
    }
    return static_cast<const connection_slot*>(table.data())[index];
  }

  // Pairs "<channel>.a.b" (side A, handle a_) with "<channel>.b.a" (side B, handle b_) in
  // slot index_; TearDown lets both go.
  void connect_both(const std::string& channel) {
    std::tie(a_, b_) =
        connect_pair((channel + ".a.b").c_str(), (channel + ".b.a").c_str(), partner_wait);
    ASSERT_GT(a_, 0);
    ASSERT_GT(b_, 0);
    index_ = slot_of(channel.c_str());
    ASSERT_GE(index_, 0);
  }
  void TearDown() override {
    connection_disconnect(a_);
    connection_disconnect(b_);
    test::object_namespace_test::TearDown();
  }

  int a_ = -1;
  int b_ = -1;
  int index_ = -1;

  static int slot_of(const char* channel) {
    for (int i = 0; i < connection_slots; ++i) {
      if (slot(i).state != slot_free && std::strcmp(slot(i).channel, channel) == 0) return i;
    }
    return -1;
  }
};

TEST_F(SharedMemoryChannel, PairsByOwnAndPeerNames) {
  struct Case {
    const char* first;
    const char* second;
    bool pair;
  };
  const Case cases[] = {
      {"dev.alpha.beta", "dev.beta.alpha", true},  {"dev.alpha.beta", "dev.*.*", true},
      {"dev.alpha", "dev.x.alpha", true},  // a missing peer name is "*"
      {"dev.alpha.beta", "dev.alpha.beta", false}, {"dev.alpha.beta", "other.beta.alpha", false},
  };
  for (const Case& c : cases) {
    const auto [a, b] = connect_pair(c.first, c.second, c.pair ? partner_wait : 1);
    EXPECT_EQ(a > 0 && b > 0, c.pair) << c.first << " + " << c.second;
    if (a > 0 && b > 0) {
      EXPECT_EQ(channel_write(a, 1, "hi", 2), 2);
      char buffer[4] = {};
      EXPECT_EQ(channel_read(b, 1, buffer, sizeof buffer), 2);
      EXPECT_STREQ(buffer, "hi");
    }
    connection_disconnect(a);
    connection_disconnect(b);
  }
  for (int i = 0; i < connection_slots; ++i) EXPECT_EQ(slot(i).state, slot_free) << i;
}

TEST_F(SharedMemoryChannel, AFullBufferTakes4094BytesAndTheWriteReturnsAfterItsWait) {
  ASSERT_NO_FATAL_FAILURE(connect_both("full"));
  const std::vector<char> data(5000, 'x');
  EXPECT_EQ(channel_write(a_, 1, data.data(), 5000), channel_buffer_capacity);
  EXPECT_EQ(channel_write(a_, 0, data.data(), 10), 0);  // no room, no wait
  std::vector<char> out(8192);
  EXPECT_EQ(channel_read(b_, 1, out.data(), int(out.size())), channel_buffer_capacity);
  EXPECT_EQ(channel_read(b_, 0, out.data(), int(out.size())), 0);
  EXPECT_EQ(channel_read(b_, 1, out.data(), int(out.size())), 0);  // nothing came in its wait
}

TEST_F(SharedMemoryChannel, AByteCountPastTheBufferIsNotBelieved) {
  ASSERT_NO_FATAL_FAILURE(connect_both("bad"));
  sync::file_mapping buffer;  // side B reads letter 'b'
  ASSERT_EQ(buffer.open(channel_buffer_prefix("bad", index_, 'b') + ".Buf"), sync::status::ok);
  const uint16_t hostile = 0xFFFF;
  std::memcpy(buffer.data(), &hostile, sizeof hostile);
  std::vector<char> out(70000);
  EXPECT_EQ(channel_read(b_, 0, out.data(), int(out.size())), channel_buffer_capacity);
  EXPECT_EQ(channel_write(a_, 0, "x", 1), 1);  // the count is sound again
  EXPECT_EQ(channel_read(b_, 0, out.data(), int(out.size())), 1);
}

TEST_F(SharedMemoryChannel, ALeftSideStaysTakenUntilBothLeave) {
  ASSERT_NO_FATAL_FAILURE(connect_both("left"));
  EXPECT_EQ(slot(index_).state, slot_connected);
  connection_disconnect(a_);
  EXPECT_EQ(slot(index_).state, slot_waiting);
  EXPECT_EQ(slot(index_).a.process_id, side_gone);
  EXPECT_EQ(connection_connect("left.a.b", 1), -1);  // nobody may take the gone side
  EXPECT_EQ(slot(index_).state, slot_waiting);
  connection_disconnect(b_);
  EXPECT_EQ(slot(index_).state, slot_free);
  EXPECT_EQ(slot_of("left"), -1);
}

TEST_F(SharedMemoryChannel, ALoneSideGivesUpAfterItsWait) {
  EXPECT_EQ(connection_connect("alone.a.b", 1), -1);
  EXPECT_EQ(slot_of("alone"), -1);
  EXPECT_EQ(channel_read(5, 0, nullptr, 0), 0);  // not a channel of ours
  EXPECT_EQ(channel_write(17, 0, "x", 1), 0);
  EXPECT_EQ(connection_disconnect(0), 0);
}

TEST_F(SharedMemoryChannel, ASideWhoseProcessWasKilledIsNeitherJoinedNorKept) {
  test::note_pipe ready;
  const pid_t child = test::start_child([&] {
    ready.keep_sending_end();
    // Waits as side A of "dead" until it is killed.
    std::thread([&] { connection_connect("dead.a.b", 9); }).detach();
    while (slot_of("dead") < 0) usleep(1000);
    ready.send();
    pause();
    return 0;
  });
  ready.keep_receiving_end();
  ASSERT_EQ(ready.receive(), '!');
  const int index = slot_of("dead");
  test::kill_child(child);
  EXPECT_EQ(connection_connect("dead.b.a", 1), -1);  // no partner: the waiting one is dead
  EXPECT_EQ(slot(index).state, slot_free);           // and its slot was taken back
}

TEST_F(SharedMemoryChannel, TubeReadsAndWritesThroughItsChannel) {
  shared_memory_tube a(1), b(1);
  char buffer[8];
  EXPECT_EQ(a.read(buffer, sizeof buffer), -1);  // closed
  EXPECT_EQ(a.write("x", 1), -1);
  auto other = std::async(std::launch::async, [&] { return b.open("tube.b.a", "rw9"); });
  ASSERT_EQ(a.open("tube.a.b", "RW9"), 0);
  ASSERT_EQ(other.get(), 0);
  EXPECT_EQ(a.mode_flags(), tubeio_read | tubeio_write);
  EXPECT_EQ(a.open("tube.a.b", "rw"), -1);  // already open
  const std::vector<char> data(5000, 'y');
  EXPECT_EQ(a.write(data.data(), 5000), channel_buffer_capacity);
  EXPECT_EQ(a.write("abc", -1), 0);
  std::vector<char> out(8192);
  EXPECT_EQ(b.read(out.data(), int(out.size())), channel_buffer_capacity);
  EXPECT_EQ(a.write("abc", -1), 3);
  EXPECT_EQ(b.read(out.data(), int(out.size())), 3);
  char query[8] = "<port";
  EXPECT_EQ(a.control(query, sizeof query), 0);
  EXPECT_EQ(a.close(), 0);
  EXPECT_EQ(a.mode_flags(), 0);
  EXPECT_EQ(a.read(buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace qr
