#include "devices/remote/remote_device_client.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "devices/device_codes.h"
#include "devices/device_handle.h"
#include "devices/remote/remote_wire.h"
#include "foundation/job_log.h"

namespace qr::dev {
namespace {

constexpr char channel_mode[] = "rw9";
constexpr int default_wait_seconds = 3600;
constexpr char fault_lost[] = "it closed the connection or stopped answering";

using clock = std::chrono::steady_clock;

}  // namespace

remote_device_client::remote_device_client(const device_job& job)
    : wait_seconds_(job.timeout > 0 ? job.timeout : default_wait_seconds) {}

int remote_device_client::connect(const unistr& address) {
  channel_ = std::make_unique<flow>();
  const std::string name = address.str();
  address_ = name;
  if (channel_->open(name.c_str(), channel_mode) != 0) {
    // A shared-memory name (";name") has no port; a network address needs one.
    if (name.empty() || (name[0] != ';' && name.find(':') == std::string::npos))
      log_level_format1(log_level_error, unistr("The device server address names no port: %s\n"), address);
    else
      log_level_format1(log_level_error, unistr("The device server at %s did not answer\n"), address);
    return -1;
  }
  {
    const log_scope scope(unistr("DevClient"));
    log_format1(unistr("Opened: %s\n"), address);
  }
  // The socket lets a long wait tell a slow server from one that has gone away.
  char query[32] = "<socket";
  channel_->control(query, int(sizeof query));
  peer_socket_ = std::strcmp(query, "<socket") == 0 ? -1 : std::atoi(query);

  uint8_t hello[wire::greeting_size + wire::int_size];
  std::memcpy(hello, wire::client_greeting, wire::greeting_size);
  wire::put_int(hello + wire::greeting_size, wire::greeting_version);
  uint8_t answer[wire::greeting_size];
  int32_t version = 0;
  if (!send_all(hello, int(sizeof hello)) || !receive_exact(answer, wire::greeting_size) ||
      std::memcmp(answer, wire::server_greeting, wire::greeting_size) != 0) {
    log_level_format1(log_level_error, unistr("The peer at %s did not greet as a device server\n"), address);
    drop("");
    return -1;
  }
  // The server's number is not used; a server that closes right after its greeting is still
  // connected, and its first answer will fail.
  receive_int(version);
  dropped_ = false;
  last_read_size_ = -1;
  read_blast_ = false;
  return 0;
}

void remote_device_client::open(const unistr& open_text, int, unistr, const prompt_sink&) {
  // A remote device raises no prompts: the flags, drive and prompt sink stay here.
  if (!dropped_ && !send_text(wire::tag_open, open_text)) drop(fault_lost);
}

void remote_device_client::close(const unistr& close_text, int, unistr, const prompt_sink&) {
  int32_t answer = 0;
  if (dropped_) return;
  if (!send_text(wire::tag_close, close_text) || !receive_int(answer)) drop(fault_lost);
}

int remote_device_client::end_of_tape() {
  int32_t answer = 0;
  if (dropped_) return 0;
  if (!send_all(wire::tag_end_of_tape, wire::tag_size) || !receive_int(answer)) drop(fault_lost);
  return 0;
}

void remote_device_client::write(int type, const void* data, int length, int& done) {
  done = done_cancelled;
  if (dropped_ || length < 0) return;
  const char* tag = type == type_data ? wire::tag_write_data : wire::tag_write_control;
  int32_t answer = 0;
  if (!send_message(tag, data, length) || !receive_int(answer)) return drop(fault_lost);
  if (answer < wire::least_count || answer > length) return drop(count_fault("write", answer, length));
  done = answer;
}

void remote_device_client::read(int type, void* buffer, int length, int& done) {
  done = -1;
  if (dropped_ || length < 0) return;
  if (type == type_data && length == last_read_size_ && !read_blast_) {
    uint8_t request[wire::tag_size + wire::int_size];
    std::memcpy(request, wire::tag_blast, wire::tag_size);
    wire::put_int(request + wire::tag_size, length);
    if (!send_all(request, int(sizeof request))) return drop(fault_lost);
    set_blast(true, length);
  }
  if (read_blast_) {
    char tag[wire::tag_size];
    if (!receive_exact(tag, wire::tag_size)) return drop(fault_lost);
    const bool more = std::memcmp(tag, wire::tag_blast, wire::tag_size) == 0;
    const bool last = std::memcmp(tag, wire::tag_blast_end, wire::tag_size) == 0;
    // Anything else is not an answer this client asked for: reading on would take the
    // server's data for counts.
    if (!more && !last) return drop("an answer tag it was not asked for");
    if (!receive_counted(buffer, length, done)) return drop(fault_);
    if (more) return;
    set_blast(false, 0);
    // The stream's last answer may carry data: that is this read's, and asking again now
    // would write the next answer over it.
    if (done > 0) return;
  }
  const char* tag = type == type_data ? wire::tag_read_data : wire::tag_read_control;
  uint8_t request[wire::tag_size + wire::int_size];
  std::memcpy(request, tag, wire::tag_size);
  wire::put_int(request + wire::tag_size, length);
  if (!send_all(request, int(sizeof request))) return drop(fault_lost);
  if (!receive_counted(buffer, length, done)) {
    done = -1;
    return drop(fault_);
  }
  last_read_size_ = length;
}

void remote_device_client::set_blast(bool on, int length) {
  read_blast_ = on;
  const log_scope scope(unistr("DevClient"));
  if (on) {
    log_format1(unistr("Read blast: on, size: %s\n"), unistr(std::to_string(length).c_str()));
  } else {
    log_line(unistr("Read blast: off\n"));
  }
}

bool remote_device_client::send_message(const char* tag, const void* body, int length) {
  uint8_t head[wire::tag_size + wire::int_size];
  std::memcpy(head, tag, wire::tag_size);
  wire::put_int(head + wire::tag_size, length);
  return send_all(head, int(sizeof head)) && send_all(body, length);
}

bool remote_device_client::send_text(const char* tag, const unistr& text) {
  const std::string bytes = text.str();
  // The length counts the NUL, which goes with the text.
  return send_message(tag, bytes.c_str(), int(bytes.size()) + 1);
}

bool remote_device_client::send_all(const void* data, int length) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const int n = channel_->write(p, std::min(length, wire::piece_size));
    if (n <= 0) return false;
    p += n;
    length -= n;
  }
  return true;
}

bool remote_device_client::peer_gone() const {
  if (peer_socket_ < 0) return false;
  char probe = 0;
  const ssize_t n = recv(peer_socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return false;
  return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool remote_device_client::receive_exact(void* buffer, int length) {
  auto* p = static_cast<uint8_t*>(buffer);
  auto last_progress = clock::now();
  while (length > 0) {
    const int n = channel_->read(p, std::min(length, wire::piece_size));
    if (n > 0) {
      p += n;
      length -= n;
      last_progress = clock::now();
      continue;
    }
    // -1: no channel at all. Otherwise nothing came within the tube's own wait: keep waiting
    // while the peer is there and the job's time-out has not run out.
    if (n == -1 || peer_gone() ||
        clock::now() - last_progress >= std::chrono::seconds(wait_seconds_)) {
      return false;
    }
  }
  return true;
}

bool remote_device_client::receive_int(int32_t& value) {
  uint8_t bytes[wire::int_size];
  if (!receive_exact(bytes, wire::int_size)) return false;
  value = wire::get_int(bytes);
  return true;
}

bool remote_device_client::receive_counted(void* buffer, int limit, int& done) {
  int32_t count = 0;
  fault_ = fault_lost;
  if (!receive_int(count)) return false;
  if (count < wire::least_count || count > limit) {
    fault_ = count_fault("read", count, limit);
    return false;
  }
  if (count > 0 && !receive_exact(buffer, count)) return false;
  done = count;
  return true;
}

std::string remote_device_client::count_fault(const char* what, int32_t count, int limit) {
  return "a " + std::string(what) + " count out of range (" + std::to_string(count) + ", asked " +
         std::to_string(limit) + ")";
}

void remote_device_client::drop(const std::string& reason) {
  // Only the first cause is told: what follows a dropped connection is its consequence.
  if (!dropped_ && !reason.empty()) {
    const std::string line = "Lost the device server at " + address_ + ": " + reason + "\n";
    log_level_line(log_level_error, unistr(line.c_str()));
  }
  dropped_ = true;
  read_blast_ = false;
  peer_socket_ = -1;
  if (channel_) channel_->close();
}

void register_remote_device() {
  set_remote_device_factory(
      [](device_job& job) { return std::make_unique<remote_device_client>(job); });
}

}  // namespace qr::dev
