// The remote device client against a device server written in Python from the protocol's
// message table: a set backed up and restored through "remote://", the bytes of each message,
// read blast, and servers that answer wrongly or slowly.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devices/device_codes.h"
#include "devices/device_handle.h"
#include "devices/device_tubes.h"
#include "devices/remote/remote_device_client.h"
#include "devices/remote/tests/python_peer.h"
#include "engine/bundle/stream_session.h"
#include "engine/bundle/transport_callbacks.h"
#include "foundation/job_log.h"
#include "foundation/path_roots.h"
#include "foundation/tests/temp_drive.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::dev {
namespace {

using testing::python_peer;

bundle::BUNDLE_TRANSPORT_S transport(int32_t op) {
  bundle::BUNDLE_TRANSPORT_S t{};
  t.op = op;
  bundle::set_field(t.tag, "$raw$file://");
  return t;
}

// Each test runs inside a job log of its own, as a job's device does.
class RemoteDevice : public qr::testing::temp_drive_test {
 protected:
  void SetUp() override {
    temp_drive_test::SetUp();
    root_.make("app/logs");
    set_root(u"~x/", u"C:\\app");
    set_log_settings(log_settings{});
    set_log_main_path("~x/logs/job.txt");
    job_log_ = std::make_unique<log_scope>(unistr(""));
    register_device_tubes();
    register_remote_device();
    job_.timeout = 60;
  }
  void TearDown() override {
    job_log_.reset();
    set_root(u"~x/", u"");
    temp_drive_test::TearDown();
  }
  std::string job_log() {
    job_log_.reset();
    return get("app/logs/job.txt");
  }

  void start(const std::string& behaviour) {
    server_ = std::make_unique<python_peer>("device_server.py",
                                            std::vector<std::string>{folder_.path(), behaviour});
    ASSERT_GT(server_->number(), 0);
  }
  std::string url() const { return "remote://127.0.0.1:" + std::to_string(server_->number()); }

  // The messages the server took, one "TAG length hex" a line.
  std::vector<std::string> trace() const {
    std::ifstream in(folder_.path() + "/trace");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string hex(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes) out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
    return out.str();
  }

  // Writes the blocks straight through a handle, as a job's stream does.
  void write_blocks(const std::vector<std::string>& blocks) {
    device_handle handle;
    ASSERT_EQ(handle.attach(unistr(url().c_str()), job_), 0);
    handle.open(unistr((url() + "|w").c_str()), 0, unistr(""), prompt_sink{});
    for (const std::string& b : blocks) {
      int done = 0;
      handle.write(type_data, b.data(), int(b.size()), done);
      EXPECT_EQ(done, int(b.size()));
    }
    EXPECT_EQ(handle.device()->end_of_tape(), 0);
    handle.close(unistr(close_complete), 0, unistr(""), prompt_sink{});
    EXPECT_FALSE(handle.device()->failed());
  }

  qr::testing::temp_folder folder_;
  std::unique_ptr<python_peer> server_;
  device_job job_;
  std::unique_ptr<log_scope> job_log_;
};

TEST_F(RemoteDevice, SetBackedUpAndRestoredThroughASession) {
  start("normal");
  bundle::stream_job j;
  j.url = url();
  j.windir = "C:\\WINDOWS";
  j.job_key = "5f3a9c01";
  j.activity = "backup";
  const std::vector<uint8_t> body(70000, 0xA7);
  {
    device_handle handle;
    ASSERT_EQ(handle.attach(unistr(j.url.c_str()), job_), 0);
    bundle::BUNDLE_TRANSPORT_S t = transport(bundle::op_backup);
    bundle::stream_session s;
    ASSERT_EQ(s.open(*handle.device(), t, j), 0);
    bundle::set_field(t.path, "file://C:\\data\\a.txt");
    bundle::call_begin_item(t);
    bundle::call_write_data(t, body.data(), int(body.size()));
    bundle::call_end_item(t);
    EXPECT_EQ(s.close(false), 0);
  }
  device_handle handle;
  ASSERT_EQ(handle.attach(unistr(j.url.c_str()), job_), 0);
  bundle::BUNDLE_TRANSPORT_S t = transport(bundle::op_restore);
  bundle::stream_session s;
  ASSERT_EQ(s.open(*handle.device(), t, j), 0);
  ASSERT_EQ(s.next_item(t), 0);
  EXPECT_STREQ(t.path, "$raw$file://C:\\data\\a.txt");
  std::vector<uint8_t> back;
  std::vector<uint8_t> block(256 * 1024);
  for (int n; (n = bundle::call_read_block(t, block.data(), int(block.size()))) > 0;) {
    back.insert(back.end(), block.begin(), block.begin() + n);
  }
  EXPECT_EQ(back, body);
  EXPECT_EQ(s.next_item(t), 1);
  EXPECT_EQ(s.close(false), 0);
}

TEST_F(RemoteDevice, EachMessageCarriesItsBytes) {
  start("normal");
  write_blocks({"first block", std::string(1500, 'x')});  // the second goes in three pieces
  const std::vector<std::string> lines = trace();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OPN " + std::to_string(url().size() + 3) + " " + hex(url() + "|w" + '\0'));
  EXPECT_EQ(lines[1], "WR_ 11 " + hex("first block"));
  EXPECT_EQ(lines[2], "WR_ 1500 " + hex(std::string(1500, 'x')));
  EXPECT_EQ(lines[3], "EOT 0 ");
  EXPECT_EQ(lines[4], "CLS 3 " + hex(std::string("99") + '\0'));
}

TEST_F(RemoteDevice, SecondReadOfTheSameLengthStreamsTheRest) {
  start("normal");
  std::string data;
  for (int i = 0; i < 5000; ++i) data += char('a' + i % 26);
  write_blocks({data});

  device_handle handle;
  ASSERT_EQ(handle.attach(unistr(url().c_str()), job_), 0);
  auto* client = static_cast<remote_device_client*>(handle.device());
  handle.open(unistr((url() + "|r").c_str()), 0, unistr(""), prompt_sink{});
  // Control writes and reads are requests of their own.
  int done = 0;
  handle.write(type_control, control_stat, int(sizeof control_stat), done);
  EXPECT_EQ(done, 5);
  char status[status_list_room] = {};
  handle.read(type_control, status, int(sizeof status), done);
  EXPECT_GT(done, 0);
  EXPECT_NE(std::string(status).find("disk://"), std::string::npos);

  std::string back;
  std::vector<char> block(1000);
  for (int round = 0; round < 10; ++round) {
    handle.read(type_data, block.data(), int(block.size()), done);
    ASSERT_GE(done, 0);
    if (done == 0) break;
    back.append(block.data(), size_t(done));
    // The first read asks; the second switches the stream on; the stream's last answer
    // ("RD$", carrying the last 1000 bytes) switches it off.
    EXPECT_EQ(client->blasting(), round >= 1 && round <= 3) << round;
  }
  EXPECT_EQ(back, data);
  EXPECT_FALSE(client->failed());
  // The read after the stream asked for the same length again: a second stream, which
  // ended at once with nothing.
  int blasts = 0;
  const std::vector<std::string> lines = trace();
  for (const std::string& l : lines) blasts += l == "RD! 4 e8030000";
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4], "OPN " + std::to_string(url().size() + 3) + " " + hex(url() + "|r" + '\0'));
  EXPECT_EQ(lines[5], "WRc 5 " + hex(std::string("stat") + '\0'));
  EXPECT_EQ(lines[6], "RDc 4 00040000");  // the room asked for, 1024
  EXPECT_EQ(blasts, 2);
  handle.release();
  const std::string log = job_log();
  EXPECT_NE(log.find("\nOpened: 127.0.0.1:" + std::to_string(server_->number())),
            std::string::npos);
  EXPECT_NE(log.find("\nRead blast: on, size: 1000\r\n"), std::string::npos);
  EXPECT_NE(log.find("\nRead blast: off\r\n"), std::string::npos);
}

// Answers the client must not read on from: each fails the read, drops the connection and
// logs what was wrong with the answer.
TEST_F(RemoteDevice, BrokenAnswersDropTheConnection) {
  struct broken_case {
    const char* behaviour;
    int failing_read;  // 0 first, 1 second
    const char* cause;  // in the log's line
  };
  const broken_case cases[] = {
      {"bad_count", 0, "a read count out of range (1001, asked 1000)"},
      {"huge_count", 0, "a read count out of range (2147483647, asked 1000)"},
      {"negative_count", 0, "a read count out of range (-7, asked 1000)"},
      {"unknown_tag", 1, "an answer tag it was not asked for"},
      {"stop_mid", 0, "it closed the connection or stopped answering"},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    start(c.behaviour);
    write_blocks({std::string(3000, 'q')});
    device_handle handle;
    ASSERT_EQ(handle.attach(unistr(url().c_str()), job_), 0);
    std::vector<char> block(1000);
    int done = 0;
    for (int i = 0; i < c.failing_read; ++i) {
      handle.read(type_data, block.data(), int(block.size()), done);
      EXPECT_EQ(done, 1000);
    }
    handle.read(type_data, block.data(), int(block.size()), done);
    EXPECT_EQ(done, -1);
    EXPECT_TRUE(handle.device()->failed());
    // Nothing more goes over the dropped connection.
    handle.write(type_data, "x", 1, done);
    EXPECT_EQ(done, done_cancelled);
    handle.release();
    server_.reset();
    std::remove((folder_.path() + "/data").c_str());
    const std::string log = job_log();
    EXPECT_NE(log.find("ERROR: Lost the device server at 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(": ") + c.cause + "\r\n"), std::string::npos) << log;
    job_log_ = std::make_unique<log_scope>(unistr(""));
  }
}

TEST_F(RemoteDevice, WrongGreetingIsNoConnection) {
  for (const char* behaviour : {"bad_greeting", "garbage"}) {
    SCOPED_TRACE(behaviour);
    start(behaviour);
    device_handle handle;
    EXPECT_EQ(handle.attach(unistr(url().c_str()), job_), -1);
    EXPECT_EQ(handle.device(), nullptr);
    const std::string log = job_log();
    EXPECT_NE(log.find("ERROR: The peer at " + url().substr(9) + " did not greet as a device server"),
              std::string::npos) << log;
    job_log_ = std::make_unique<log_scope>(unistr(""));
    server_.reset();
  }
}

// The server's number after its greeting is not needed: a server that closes right after the
// greeting is connected, and its first answer fails.
TEST_F(RemoteDevice, GreetingWithoutItsNumberStillConnects) {
  start("greet_and_close");
  device_handle handle;
  ASSERT_EQ(handle.attach(unistr(url().c_str()), job_), 0);
  int done = 0;
  handle.write(type_data, "x", 1, done);
  EXPECT_EQ(done, done_cancelled);
  EXPECT_TRUE(handle.device()->failed());
}

TEST_F(RemoteDevice, NothingListeningIsNoConnection) {
  start("normal");
  const int port = server_->number();
  server_.reset();
  device_handle handle;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(handle.attach(unistr(("remote://" + address).c_str()), job_), -1);
  // An address without a port cannot be reached either, and says why.
  EXPECT_EQ(handle.attach(unistr("remote://127.0.0.1"), job_), -1);
  const std::string log = job_log();
  EXPECT_NE(log.find("ERROR: The device server at " + address + " did not answer"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: The device server address names no port: 127.0.0.1"), std::string::npos) << log;
}

// A server busy rewinding answers late: the client waits while the connection lives.
TEST_F(RemoteDevice, SlowAnswerIsWaitedFor) {
  start("slow");
  write_blocks({"after a rewind"});
  EXPECT_EQ(trace().size(), 4u);
}

}  // namespace
}  // namespace qr::dev
