#pragma once
// remote_device_client: the device that forwards every operation to a device server over a
// flow ("remote://host:port", or ";name" for shared memory). The server interprets the open,
// close and control texts; the client only moves them (remote_wire.h has the bytes).
//
// Every answer is read exactly as long as the protocol says, and every count in it is held to
// its range before it is used: a count out of range, an unknown tag or a read that fails ends
// the operation (done = -1) and drops the connection, so the client never reads on from the
// middle of an answer. An answer may be slow (a tape rewinding): the client waits as long as
// the connection lives, up to the job's device time-out.
//
// Read blast: when two data reads in a row ask for the same length, the client asks the
// server to stream answers of that length and then takes them as they come; the server ends
// the stream with a last answer tagged "RD$".

#include <cstdint>
#include <memory>
#include <string>

#include "devices/backup_device.h"
#include "devices/device_job.h"
#include "foundation/flow.h"

namespace qr::dev {

class remote_device_client : public backup_device {
 public:
  // The job's time-out (seconds) bounds the wait for an answer; 0 takes an hour.
  explicit remote_device_client(const device_job& job);
  ~remote_device_client() override = default;

  int connect(const unistr& address) override;
  void open(const unistr& open_text, int flags, unistr drive_path,
            const prompt_sink& prompts) override;
  void write(int type, const void* data, int length, int& done) override;
  void read(int type, void* buffer, int length, int& done) override;
  void close(const unistr& close_text, int flags, unistr drive_path,
             const prompt_sink& prompts) override;
  int end_of_tape() override;
  // The connection was dropped: whatever was still to be written did not reach the server.
  bool failed() const override { return dropped_; }

  bool blasting() const { return read_blast_; }

 private:
  bool send_all(const void* data, int length);
  bool send_message(const char* tag, const void* body, int length);
  bool send_text(const char* tag, const unistr& text);
  bool receive_exact(void* buffer, int length);
  bool receive_int(int32_t& value);
  // Reads a count within [least_count, limit] and that many bytes into buffer.
  bool receive_counted(void* buffer, int limit, int& done);
  bool peer_gone() const;
  // Drops the connection and logs why (nothing when `reason` is empty).
  void drop(const std::string& reason);
  static std::string count_fault(const char* what, int32_t count, int limit);
  void set_blast(bool on, int length);

  std::unique_ptr<flow> channel_;
  int last_read_size_ = -1;
  bool read_blast_ = false;
  bool dropped_ = false;
  int peer_socket_ = -1;
  int wait_seconds_;
  std::string address_;  // host:port (or ";name"), for the log
  std::string fault_;    // why the last counted answer was refused
};

// Registers the remote device client as the device of "remote://" URLs.
void register_remote_device();

}  // namespace qr::dev
