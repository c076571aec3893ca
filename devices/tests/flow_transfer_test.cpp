// Flows over the real tubes: megabytes through a socket on loopback and through shared
// memory between two processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_tubes.h"
#include "foundation/flow.h"
#include "platform/sync/tests/child_process.h"
#include "platform/sync/tests/object_namespace.h"

namespace qr {
namespace {

constexpr size_t transfer_size = 3 * 1024 * 1024 + 17;

unsigned char pattern_byte(size_t i, unsigned seed) {
  return static_cast<unsigned char>((i * 131 + (i >> 12) * 7 + seed) & 0xFF);
}

// Writes the pattern in pieces of varying size; true when every byte went out.
bool send_pattern(flow& f, unsigned seed) {
  std::vector<unsigned char> piece(9000);
  size_t sent = 0;
  for (size_t round = 0; sent < transfer_size; ++round) {
    const size_t want = std::min(transfer_size - sent, size_t(1 + (round * 977) % piece.size()));
    for (size_t k = 0; k < want; ++k) piece[k] = pattern_byte(sent + k, seed);
    size_t done = 0;
    while (done < want) {
      const int n = f.write(piece.data() + done, int(want - done));
      if (n <= 0) return false;
      done += size_t(n);
    }
    sent += want;
  }
  return true;
}

// Reads the whole pattern back; true when it came complete and unchanged.
bool receive_pattern(flow& f, unsigned seed) {
  std::vector<unsigned char> buffer(6000);
  size_t received = 0;
  while (received < transfer_size) {
    const int want = int(std::min(buffer.size(), transfer_size - received));
    const int n = f.read(buffer.data(), want);
    if (n <= 0) return false;
    for (int k = 0; k < n; ++k) {
      if (buffer[size_t(k)] != pattern_byte(received + size_t(k), seed)) return false;
    }
    received += size_t(n);
  }
  return true;
}

class FlowTransfer : public test::object_namespace_test {
 protected:
  // The connection manager stays open for the life of the process.
  bool namespace_per_test() const override { return false; }

  void SetUp() override {
    test::object_namespace_test::SetUp();
    register_device_tubes();
  }
};

TEST_F(FlowTransfer, MegabytesBothWaysOverASocketOnLoopback) {
  flow server;
  ASSERT_EQ(server.open("*:0", "rw@"), 0);
  char port[16] = "<port";
  ASSERT_EQ(server.control(port, sizeof port), 0);
  flow client;
  ASSERT_EQ(client.open(("127.0.0.1:" + std::string(port)).c_str(), "rw9"), 0);
  char accept[] = "@+";
  ASSERT_EQ(server.control(accept, sizeof accept), 0);

  bool sent = false;
  std::thread writer([&] { sent = send_pattern(client, 1); });
  EXPECT_TRUE(receive_pattern(server, 1));
  writer.join();
  EXPECT_TRUE(sent);
  std::thread back([&] { sent = send_pattern(server, 2); });
  EXPECT_TRUE(receive_pattern(client, 2));
  back.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(server.bytes_read(), int64_t(transfer_size));
  EXPECT_EQ(client.bytes_written(), int64_t(transfer_size));

  EXPECT_EQ(client.write("abc", -1), 3);
  EXPECT_EQ(client.bytes_written(), int64_t(transfer_size) + 3);
  char tail[4] = {};
  EXPECT_EQ(server.read(tail, sizeof tail), 3);
  EXPECT_STREQ(tail, "abc");
  EXPECT_EQ(client.close(), 0);
  EXPECT_EQ(server.close(), 0);
}

TEST_F(FlowTransfer, MegabytesBothWaysThroughSharedMemoryBetweenTwoProcesses) {
  const pid_t child = test::start_child([] {
    flow f;
    if (f.open(";xfer.b.a", "rw9") != 0) return 10;
    if (!receive_pattern(f, 3)) return 11;
    if (!send_pattern(f, 4)) return 12;
    char done[8] = {};
    if (f.read(done, sizeof done) != 4 || std::strcmp(done, "done") != 0) return 13;
    f.close();
    return 0;
  });
  flow f;
  ASSERT_EQ(f.open(";xfer.a.b", "rw9"), 0);
  EXPECT_TRUE(send_pattern(f, 3));
  EXPECT_TRUE(receive_pattern(f, 4));
  EXPECT_EQ(f.write("done", -1), 4);
  EXPECT_EQ(f.bytes_written(), int64_t(transfer_size) + 4);
  EXPECT_EQ(f.bytes_read(), int64_t(transfer_size));
  EXPECT_EQ(test::child_exit_code(child), 0);
  f.close();
}

TEST_F(FlowTransfer, NamesWithoutATubeKindOpenNothing) {
  flow f;
  EXPECT_EQ(f.open("C:\\folder\\file", "rw"), -1);
  EXPECT_EQ(f.open("ab:12", "rw"), -1);
  EXPECT_EQ(f.open(nullptr, "rw"), -1);
  EXPECT_FALSE(f.is_open());
}

}  // namespace
}  // namespace qr
