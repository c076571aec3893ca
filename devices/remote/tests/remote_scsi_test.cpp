// Remote SCSI servers against a server written in Python from the packet tables: the bus
// query and device scan, batched tape writes, streamed tape reads and the drain of a stream
// that read ahead, and servers whose answers the client must refuse.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/remote/remote_scsi_servers.h"
#include "devices/remote/tests/python_peer.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/scsi_status.h"

namespace qr::dev::rscsi {
namespace {

using testing::python_peer;

constexpr int first_bus = 2;
constexpr uint32_t block_size = 32768;

scsi_request tape_request(uint8_t op, uint8_t flags = 0, uint8_t* data = nullptr,
                          uint32_t length = 0) {
  scsi_request r;
  r.adapter = first_bus;
  r.target = 3;
  r.flags = flags;
  r.data = data;
  r.data_length = length;
  r.cdb[0] = op;
  scsi::put_be(&r.cdb[2], 3, length);
  return r;
}

class RemoteScsi : public ::testing::Test {
 protected:
  void start(const std::string& behaviour, const std::string& address = "127.0.0.1") {
    server_ = std::make_unique<python_peer>(
        "scsi_server.py", std::vector<std::string>{folder_.path(), behaviour, address});
    ASSERT_GT(server_->number(), 0);
    discovered_server d;
    d.name = "tapes";
    inet_pton(AF_INET, address.c_str(), &d.address);
    d.port = uint16_t(server_->number());
    servers_.connect_servers({d}, first_bus);
  }

  std::vector<std::string> trace() const {
    std::ifstream in(folder_.path() + "/trace");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int count_lines(const std::string& text) const {
    int n = 0;
    for (const std::string& l : trace()) n += l == text;
    return n;
  }

  uint8_t command(uint8_t op, int64_t count = 0, uint8_t code = 0) {
    scsi_request r = tape_request(op);
    r.cdb[1] = code;
    scsi::put_be(&r.cdb[2], 3, count);
    servers_.execute(r);
    return r.status;
  }
  uint8_t write_block(uint8_t fill) {
    std::vector<uint8_t> block(block_size, fill);
    scsi_request r = tape_request(scsi::op_write6, request_data_out, block.data(), block_size);
    servers_.execute(r);
    return r.status;
  }
  // The first byte of the block read, or -1 when no data came.
  int read_block() {
    std::vector<uint8_t> block(block_size, 0xEE);
    scsi_request r = tape_request(scsi::op_read6, request_data_in, block.data(), block_size);
    servers_.execute(r);
    return r.moved == block_size ? block[0] : -1;
  }
  void write_tape(int blocks) {
    for (int i = 0; i < blocks; ++i) write_block(uint8_t(i));
    EXPECT_EQ(command(scsi::op_write_filemarks, 1), scsi::request_complete);
    EXPECT_EQ(command(scsi::op_rewind), scsi::request_complete);
  }

  qr::testing::temp_folder folder_;
  std::unique_ptr<python_peer> server_;
  remote_scsi_servers servers_;
};

TEST_F(RemoteScsi, GreetingBusQueryAndScan) {
  start("normal");
  ASSERT_EQ(servers_.server_count(), 1);
  EXPECT_TRUE(servers_.server_is_connected(0));
  EXPECT_EQ(servers_.bus_count(), 2);
  // A server on this computer lists no devices of its own: they are local ones.
  EXPECT_TRUE(servers_.server_is_local(0));
  std::vector<uint8_t> inquiry(36);
  scsi_request r = tape_request(scsi::op_inquiry, request_data_in, inquiry.data(), 36);
  servers_.execute(r);
  EXPECT_EQ(r.status, scsi::request_no_device);
  // Beyond the remote buses.
  r.adapter = first_bus + 2;
  servers_.execute(r);
  EXPECT_EQ(r.status, scsi::request_invalid_adapter);

  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::vector<std::string> lines = trace();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "HELLO " + std::string(host));
  EXPECT_EQ(lines[1], "BUS#");
  EXPECT_EQ(lines[2], "DVCS");
  servers_.disconnect_all();
  // The server writes its trace on its own time.
  for (int i = 0; i < 100 && trace().back() != "DISC"; ++i) usleep(50000);
  EXPECT_EQ(trace().back(), "DISC");
}

// INQUIRY on a remote bus is answered from the device list the server sent.
TEST_F(RemoteScsi, InquiryFromTheScannedDeviceList) {
  start("normal", "127.0.0.2");
  ASSERT_FALSE(servers_.server_is_local(0));
  std::vector<uint8_t> inquiry(40, 0xEE);
  scsi_request r = tape_request(scsi::op_inquiry, request_data_in, inquiry.data(), 36);
  servers_.execute(r);
  EXPECT_EQ(r.status, scsi::request_complete);
  EXPECT_EQ(inquiry[0], 1);  // a tape drive
  EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 16), "QUORLITH");
  EXPECT_EQ(inquiry[36], 0xEE);

  // More than the list holds: the 36 bytes, and sense telling how many are missing.
  r = tape_request(scsi::op_inquiry, request_data_in, inquiry.data(), 40);
  servers_.execute(r);
  EXPECT_EQ(r.status, scsi::request_error);
  EXPECT_EQ(r.sense[0], 0x70);
  EXPECT_EQ(r.sense[7], 6);
  EXPECT_EQ(r.sense[11], 4);

  // The disk on the second bus, and an address without a device.
  r = tape_request(scsi::op_inquiry, request_data_in, inquiry.data(), 36);
  r.adapter = first_bus + 1;
  r.target = 0;
  servers_.execute(r);
  EXPECT_EQ(r.status, scsi::request_complete);
  EXPECT_EQ(inquiry[0], 0);
  r.target = 4;
  servers_.execute(r);
  EXPECT_EQ(r.status, scsi::request_no_device);
  EXPECT_EQ(count_lines("DVCS"), 1);  // scanned once
}

TEST_F(RemoteScsi, WritesAreBatchedUntilTheFourthIsAnswered) {
  start("normal");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(write_block(uint8_t(i)), scsi::request_complete);
  EXPECT_EQ(command(scsi::op_rewind), scsi::request_complete);
  EXPECT_EQ(count_lines("SRB D 0a 32768 0"), 3);
  EXPECT_EQ(count_lines("SRB   0a 32768 0"), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read_block(), i);
}

TEST_F(RemoteScsi, TenthReadInARowStreamsTheRest) {
  start("normal");
  write_tape(12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(read_block(), i) << i;
  EXPECT_EQ(read_block(), -1);  // the filemark ends the stream
  EXPECT_EQ(count_lines("SRB   08 32768 0"), 9);
  EXPECT_EQ(count_lines("SRB M 08 32768 0"), 1);
  // After the stream: reads ask one by one again, a stream at the tenth.
  EXPECT_EQ(command(scsi::op_rewind), scsi::request_complete);
  EXPECT_EQ(read_block(), 0);
}

TEST_F(RemoteScsi, SpaceAfterAStreamBringsTheTapeBackFirst) {
  start("normal");
  write_tape(20);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(read_block(), i);
  // The server streamed eight blocks for the tenth read; seven were not taken.
  EXPECT_EQ(command(scsi::op_space, 1), scsi::request_complete);
  EXPECT_EQ(count_lines("SPACE 0 -7"), 1);
  const std::vector<std::string> lines = trace();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], "SPACE 0 1");
  EXPECT_EQ(read_block(), 11);
}

TEST_F(RemoteScsi, ServersThatAnswerWronglyAreLeftOut) {
  for (const char* behaviour : {"huge", "nobuses", "badmarker"}) {
    SCOPED_TRACE(behaviour);
    start(behaviour);
    EXPECT_EQ(servers_.server_count(), 0);
    EXPECT_EQ(servers_.bus_count(), 0);
    server_.reset();
  }
}

TEST_F(RemoteScsi, UnscannedServerSendsRequestsAsOneOffs) {
  start("err0");
  EXPECT_EQ(command(scsi::op_rewind), scsi::request_complete);
  EXPECT_EQ(command(scsi::op_rewind), scsi::request_complete);
  // A failed scan is tried again at the next request.
  EXPECT_EQ(count_lines("DVCS"), 2);
  EXPECT_EQ(count_lines("SRB   01 0 0"), 2);
}

TEST(SrbPacket, RequestLayout) {
  std::vector<uint8_t> data{1, 2, 3};
  scsi_request r = tape_request(scsi::op_write6, request_data_out | 0x41, data.data(), 3);
  r.target = 5;
  r.lun = 1;
  r.sense_length = 16;
  const std::vector<uint8_t> p = srb_request(r, 1, mode_stream, stream_read_size);
  ASSERT_EQ(p.size(), 95u);
  EXPECT_EQ(std::string(p.begin(), p.begin() + 8), std::string("SRB M   "));
  EXPECT_EQ(scsi::get_ube(&p[8], 4), stream_read_size);
  EXPECT_EQ(p[12], 2);
  EXPECT_EQ(p[14], 1);
  EXPECT_EQ(p[15], request_data_out);  // 01h and 40h cleared
  EXPECT_EQ(p[20], 5);
  EXPECT_EQ(p[21], 1);
  EXPECT_EQ(p[24], 3);
  EXPECT_EQ(p[32], 16);
  EXPECT_EQ(p[33], 6);
  EXPECT_EQ(p[60], scsi::op_write6);
  EXPECT_EQ(p[64], 3);
  EXPECT_EQ(p[92], 1);
  EXPECT_EQ(p[94], 3);
}

TEST(SrbPacket, ReplyResults) {
  struct result_case {
    const char* name;
    uint8_t op, flags, status, adapter, target, sense0, sense2, asc, ascq;
    int32_t residual;
    uint32_t count;
    int expected;
    int64_t blocks;
  };
  const result_case cases[] = {
      {"good read", scsi::op_read6, request_data_in, 1, 0, 0, 0, 0, 0, 0, 0, 100, reply_good, 1},
      {"filemark", scsi::op_read6, request_data_in, 4, 0, 2, 0xF0, 0x80, 0, 1, 100, 100, reply_filemark, 0},
      {"setmark", scsi::op_read6, request_data_in, 4, 0, 2, 0xF0, 0x80, 0, 3, 100, 100, reply_setmark, 0},
      {"end of medium", scsi::op_write6, request_data_out, 4, 0, 2, 0x70, 0x80, 0, 2, 0, 100, reply_end_of_medium, 0},
      {"medium error", scsi::op_read6, request_data_in, 4, 0, 2, 0x70, 0x03, 0x11, 0, 0, 100, reply_failed, 0},
      {"adapter failure", scsi::op_read6, request_data_in, 4, 0x11, 0, 0, 0, 0, 0, 0, 100, reply_failed, 0},
      {"overlength", scsi::op_read6, request_data_in, 4, 0x12, 2, 0xF0, 0, 0, 0, -20, 100, reply_overlength, 1},
  };
  for (const result_case& c : cases) {
    SCOPED_TRACE(c.name);
    scsi_request r = tape_request(c.op, c.flags, nullptr, c.count);
    r.status = c.status;
    r.adapter_status = c.adapter;
    r.target_status = c.target;
    r.sense[0] = c.sense0;
    r.sense[2] = c.sense2;
    r.sense[12] = c.asc;
    r.sense[13] = c.ascq;
    scsi::put_be(&r.sense[3], 4, c.residual);
    const reply_count got = read_reply_result(r);
    EXPECT_EQ(got.result, c.expected);
    EXPECT_EQ(got.blocks, c.blocks);
  }
}

}  // namespace
}  // namespace qr::dev::rscsi
