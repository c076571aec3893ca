#include "devices/socket_tube.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/io_error.h"
#include "platform/sync/tests/blocked_thread.h"

namespace qr {
namespace {

// A server tube listening on a port the system chose, accepting on "@+".
struct listening_server {
  socket_tube tube;
  std::string port;
  explicit listening_server(const char* mode = "rw@") {
    if (tube.open("*:0", mode) != 0) return;
    char reply[16] = "<port";
    if (tube.control(reply, sizeof reply) == 0) port = reply;
  }
  std::string address() const { return "127.0.0.1:" + port; }
};

TEST(SocketTube, ServerTellsItsPortAndPeer) {
  listening_server server;
  ASSERT_FALSE(server.port.empty());
  EXPECT_GT(std::atoi(server.port.c_str()), 0);
  socket_tube client;
  ASSERT_EQ(client.open(server.address().c_str(), "rw9"), 0);
  char accept[] = "@+";
  ASSERT_EQ(server.tube.control(accept, sizeof accept), 0);

  char query[32] = "<socket";
  EXPECT_EQ(server.tube.control(query, sizeof query), -1);  // -1 though it tells the socket
  EXPECT_GT(std::atoi(query), 0);
  char ip[32] = "<ip";
  EXPECT_EQ(server.tube.control(ip, sizeof ip), -1);
  EXPECT_STREQ(ip, "127.0.0.1");
  char unknown[16] = "<what";
  EXPECT_EQ(server.tube.control(unknown, sizeof unknown), -1);
  char small[3] = "<p";
  EXPECT_EQ(server.tube.control(small, sizeof small), -1);

  EXPECT_EQ(client.write("ping", -1), 4);
  char buffer[8] = {};
  EXPECT_EQ(server.tube.read(buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "ping");
}

TEST(SocketTube, DeferredServerTakesOnePeerAfterAnother) {
  listening_server server;
  for (const char* text : {"first", "second"}) {
    socket_tube client;
    ASSERT_EQ(client.open(server.address().c_str(), "w9"), 0);
    char accept[] = "@+";
    ASSERT_EQ(server.tube.control(accept, sizeof accept), 0);
    ASSERT_EQ(client.write(text, -1), int(std::strlen(text)));
    char buffer[16] = {};
    EXPECT_EQ(server.tube.read(buffer, sizeof buffer), int(std::strlen(text)));
    EXPECT_STREQ(buffer, text);
    char drop[] = "@-";
    EXPECT_EQ(server.tube.control(drop, sizeof drop), 0);
    EXPECT_EQ(server.tube.read(buffer, sizeof buffer), -1);  // no peer until the next "@+"
  }
}

TEST(SocketTube, ConnectWithAWaitDigitFailsAtOnceWhenNobodyListens) {
  std::string address;
  {
    listening_server gone;
    address = gone.address();
    gone.tube.close();
  }
  socket_tube client;
  EXPECT_EQ(client.open(address.c_str(), "rw9"), -1);
  EXPECT_EQ(client.write("x", 1), -1);
  EXPECT_EQ(io_error_text(), "no sp || not TUBEIO_WRITE");
}

TEST(SocketTube, ModeLettersGateReadsAndWrites) {
  listening_server server("r@");  // a server that only reads
  socket_tube client;
  ASSERT_EQ(client.open(server.address().c_str(), "w1"), 0);
  char accept[] = "@+";
  ASSERT_EQ(server.tube.control(accept, sizeof accept), 0);
  EXPECT_EQ(server.tube.write("x", 1), -1);
  EXPECT_EQ(io_error_text(), "no sp || not TUBEIO_WRITE");
  char buffer[4];
  EXPECT_EQ(client.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(io_error_text(), "no sp || not TUBEIO_READ");

  socket_tube idle;
  EXPECT_EQ(idle.open("127.0.0.1:1", "r"), 0);  // a client side without 'w' does nothing
  EXPECT_EQ(idle.read(buffer, sizeof buffer), -1);
}

TEST(SocketTube, ReadGivesUpWhenNothingComesWithinItsWait) {
  listening_server server("rw0@");  // digit 0: reads wait one second
  socket_tube client;
  ASSERT_EQ(client.open(server.address().c_str(), "rw9"), 0);
  char accept[] = "@+";
  ASSERT_EQ(server.tube.control(accept, sizeof accept), 0);
  char buffer[4];
  // A writable socket is not a readable one: the read must wait for data, not return at once
  // and block in the receive.
  EXPECT_EQ(server.tube.read(buffer, sizeof buffer), -2);
  EXPECT_EQ(io_error_text(), "select()'d failed");
}

TEST(SocketTube, PeerClosingEndsARead) {
  listening_server server;
  socket_tube client;
  ASSERT_EQ(client.open(server.address().c_str(), "rw9"), 0);
  char accept[] = "@+";
  ASSERT_EQ(server.tube.control(accept, sizeof accept), 0);
  client.close();
  char buffer[4];
  EXPECT_EQ(server.tube.read(buffer, sizeof buffer), -2);
  EXPECT_EQ(io_error_text(), "WSA:0");
  // Writing to a peer that has gone fails (once its reset arrives); it never ends the process.
  int sent = 1;
  for (int attempt = 0; attempt < 200 && sent >= 0; ++attempt) {
    sent = server.tube.write("x", 1);
    if (sent >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LT(sent, 0);
}

TEST(SocketTube, CloseWakesABlockedAccept) {
  listening_server server;  // no wait digit: the accept blocks until a peer comes
  int accepted = 1;
  test::announced_thread id;
  std::thread waiter([&] {
    char accept[] = "@+";
    id.announce();
    accepted = server.tube.control(accept, sizeof accept);
  });
  id.wait_blocked();
  EXPECT_EQ(server.tube.close(), 0);
  waiter.join();
  EXPECT_EQ(accepted, -1);
  char query[16] = "<port";
  EXPECT_EQ(server.tube.control(query, sizeof query), -1);  // stopped for good
}

TEST(SocketTube, CloseWakesABlockedRead) {
  listening_server server;  // no wait digit: a read waits 30 s
  socket_tube client;
  ASSERT_EQ(client.open(server.address().c_str(), "rw9"), 0);
  char accept[] = "@+";
  ASSERT_EQ(server.tube.control(accept, sizeof accept), 0);
  int result = 0;
  test::announced_thread id;
  std::thread reader([&] {
    char buffer[4];
    id.announce();
    result = server.tube.read(buffer, sizeof buffer);
  });
  id.wait_blocked();
  server.tube.close();
  reader.join();
  EXPECT_LT(result, 0);
  EXPECT_NE(io_error_text(), "select()'d failed");  // woken, not timed out
}

TEST(SocketTube, ServerWithoutDeferredAcceptWaitsInOpen) {
  // The port must be known before the server opens: take one the system hands out.
  std::string port;
  {
    listening_server probe;
    port = probe.port;
  }
  int opened = 1;
  socket_tube server;
  std::thread serving([&] { opened = server.open(("*:" + port).c_str(), "rw9"); });
  socket_tube client;
  int connected = -1;
  for (int attempt = 0; attempt < 100 && connected != 0; ++attempt) {
    connected = client.open(("127.0.0.1:" + port).c_str(), "rw9");
    if (connected != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  serving.join();
  ASSERT_EQ(connected, 0);
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(server.write("hello", -1), 5);
  char buffer[8] = {};
  EXPECT_EQ(client.read(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "hello");
}

TEST(SocketTube, AcceptWithADigitGivesUpWhenNobodyComes) {
  socket_tube server;
  EXPECT_EQ(server.open("*:0", "r0"), -1);  // one step of one second, then the open fails
}

TEST(SocketTube, UnknownHostFails) {
  socket_tube client;
  EXPECT_EQ(client.open("no-such-host.invalid:80", "w1"), -1);
  EXPECT_EQ(client.open("127.0.0.1:99999", "w1"), -1);
}

}  // namespace
}  // namespace qr
