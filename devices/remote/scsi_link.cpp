/*
 * Carries framed packets over one non-blocking TCP socket. send_all and recv_all move whole byte
 * ranges, calling wait_ready whenever the socket would block, and the packet functions add or
 * check the header around them. Small packets can collect in a write cache that goes out in one
 * send. A failed transfer may stop in the middle of a packet, so it closes the link, and later
 * packet calls return packet_no_server until connect is called again.
 */
#include "devices/remote/scsi_link.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/debug_channel.h"
#include "platform/scsi/byte_fields.h"

namespace qr::dev::rscsi {
namespace {

constexpr int wait_step_ms = 10000;
constexpr int connect_wait_ms = 10000;
constexpr int least_socket_buffer = 1461;

// A length of 300 gives CE CE CE CE 00 00 01 2C.
void put_header(uint8_t* out, size_t length) {
  scsi::put_be(out, 4, packet_marker);
  scsi::put_be(out + 4, 4, int64_t(length));
}

}  // namespace

int set_socket_buffer(int fd, int option, int size) {
  // Starting from 32768, the sizes tried are 16384, 8192, 4096 and 2048; 1024 is below the limit
  // and ends the loop.
  while (size >= least_socket_buffer) {
    if (setsockopt(fd, SOL_SOCKET, option, &size, sizeof size) == 0) break;
    // With these errors the option itself is refused, so a smaller size would not help.
    if (errno == ENOPROTOOPT || errno == EINVAL) break;
    size /= 2;
  }
  // Asked back from the kernel, because the size it uses can differ from the one requested.
  int in_force = 0;
  socklen_t n = sizeof in_force;
  getsockopt(fd, SOL_SOCKET, option, &in_force, &n);
  return in_force;
}

int scsi_link::connect(const in_addr& address, uint16_t port) {
  disconnect();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    last_error_ = errno;
    return -1;
  }
  const int on = 1;
  // Non-blocking mode lets the connect below time out and makes later transfers wait in
  // wait_ready, where their limits apply.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // Servers are on the directly connected networks: never route to them.
  setsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = address;
  to.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int error = errno;
    if (error == EINPROGRESS && poll(&p, 1, connect_wait_ms) == 1) {
      socklen_t n = sizeof error;
      // A writable socket only means the attempt has ended. SO_ERROR tells how, and 0 here
      // replaces EINPROGRESS on success.
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n);
    } else if (error == EINPROGRESS) {
      error = ETIMEDOUT;
    }
    if (error != 0) {
      dbg_printf("Connect failed: error = %d", error);
      last_error_ = error;
      close(fd);
      return -1;
    }
  }
  sockaddr_in own{};
  socklen_t own_size = sizeof own;
  getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_size);
  local_ = own.sin_addr.s_addr == address.s_addr;
  receive_size_ = set_socket_buffer(fd, SO_RCVBUF, socket_buffer_size);
  send_size_ = set_socket_buffer(fd, SO_SNDBUF, socket_buffer_size);
  // Set only now, so a failed attempt leaves the link unconnected; send_hello already needs it.
  fd_ = fd;
  send_hello();
  dbg_printf("Connect successful - send = %d  recv = %d", send_size_, receive_size_);
  return 0;
}

void scsi_link::send_hello() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  // The length byte counts the NUL; a name too long for it is cut.
  const size_t length = std::min<size_t>(std::strlen(name), 254);
  // The name srv1 goes out as 05, its four letters and 00. At the longest, 1 + 254 + 1 bytes fill
  // the array exactly.
  uint8_t hello[256];
  hello[0] = uint8_t(length + 1);
  std::memcpy(hello + 1, name, length);
  hello[length + 1] = 0;
  const int limit = send_limit_s;
  send_limit_s = 5;
  send_all(hello, length + 2);
  send_limit_s = limit;
}

// Does nothing on a closed link, so fail, connect and the destructor can call it freely. Packets
// still in the cache are discarded, or they would open the next connection.
void scsi_link::disconnect() {
  if (fd_ < 0) return;
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  fd_ = -1;
  cache_.clear();
  cache_.shrink_to_fit();
}

int scsi_link::fail() {
  disconnect();
  return packet_socket_failed;
}

// Waits in steps of 10 seconds, and waited_s adds up the silent ones across calls until the caller
// resets it on progress. A limit of 60 thus allows six silent steps, while one under 10 still
// lasts a full step. An interrupted poll is repeated without being counted.
bool scsi_link::wait_ready(short events, int limit_s, int& waited_s) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int n = poll(&p, 1, wait_step_ms);
    // An error or hang-up can wake poll without the wanted event; that counts as a failure.
    if (n > 0) return (p.revents & events) != 0;
    if (n < 0 && errno != EINTR) return false;
    if (n == 0) waited_s += wait_step_ms / 1000;
    if (waited_s >= limit_s) return false;
  }
}

bool scsi_link::send_all(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  int waited = 0;
  while (length > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end the
    // process.
    const ssize_t n = send(fd_, p, length, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      length -= size_t(n);
      waited = 0;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)) {
      if (wait_ready(POLLOUT, send_limit_s, waited)) continue;
    }
    last_error_ = errno;
    return false;
  }
  return true;
}

bool scsi_link::recv_all(void* data, size_t length) {
  auto* p = static_cast<uint8_t*>(data);
  int waited = 0;
  while (length > 0) {
    const ssize_t n = recv(fd_, p, length, 0);
    if (n > 0) {
      p += n;
      length -= size_t(n);
      waited = 0;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (wait_ready(POLLIN, receive_limit_s, waited)) continue;
    }
    // A result of 0 means the peer closed the connection, which sets no errno, so a code is
    // supplied.
    last_error_ = n == 0 ? ECONNRESET : errno;
    return false;
  }
  return true;
}

// Bypasses the write cache, so this packet overtakes any still waiting there. Header and payload
// share one buffer, which keeps the header from going out as a small segment of its own under
// TCP_NODELAY.
int scsi_link::send_packet(const void* payload, size_t length) {
  if (fd_ < 0) return packet_no_server;
  std::vector<uint8_t> packet(packet_header_size + length);
  put_header(packet.data(), length);
  if (length > 0) std::memcpy(packet.data() + packet_header_size, payload, length);
  if (!send_all(packet.data(), packet.size())) return fail();
  dbg_printf("Packet send complete - data len = %d\n", int(length));
  return packet_ok;
}

int scsi_link::flush_cache() {
  if (cache_.empty()) return packet_ok;
  const bool sent = send_all(cache_.data(), cache_.size());
  cache_.clear();
  return sent ? packet_ok : fail();
}

// An empty payload adds no packet here, unlike in send_packet, and serves only to flush.
int scsi_link::send_packet_buffered(const void* payload, size_t length, bool flush) {
  if (fd_ < 0) return packet_no_server;
  if (length > 0) {
    // A packet that would overfill the cache sends what waits before it.
    if (cache_.size() + packet_header_size + length > write_cache_size && flush_cache() != 0) {
      return packet_socket_failed;
    }
    const size_t at = cache_.size();
    cache_.resize(at + packet_header_size + length);
    put_header(cache_.data() + at, length);
    std::memcpy(cache_.data() + at + packet_header_size, payload, length);
    dbg_printf("Packet (buffered) send complete - data len = %d\n", int(length));
  } else if (flush) {
    dbg_printf("Flush write cache");
  }
  // Two payloads of 40000 bytes show the threshold: the first leaves 40008 bytes waiting, the
  // second makes 80016, and both go out. A packet larger than the whole cache is also sent at
  // once.
  if (flush || cache_.size() > cache_send_above) return flush_cache();
  return packet_ok;
}

int scsi_link::receive_packet(std::vector<uint8_t>& payload) {
  if (fd_ < 0) return packet_no_server;
  uint8_t header[packet_header_size];
  if (!recv_all(header, sizeof header)) return fail();
  if (scsi::get_ube(header, 4) != packet_marker) {
    dbg_printf("Invalid packet ID");
    disconnect();
    return packet_bad_marker;
  }
  const uint64_t length = scsi::get_ube(header + 4, 4);
  // Checked before the resize, so a peer's length field cannot make this allocate more than 92 +
  // 262144 = 262236 bytes.
  if (length > max_payload) {
    disconnect();
    return packet_cut;
  }
  payload.resize(size_t(length));
  if (length > 0 && !recv_all(payload.data(), payload.size())) return fail();
  dbg_printf("Packet read complete - data len = %d\n", int(length));
  return packet_ok;
}

int scsi_link::receive_packet_fixed(uint8_t* buffer, size_t capacity, size_t& length) {
  // The whole payload is read before it is cut, so the stream stays at a packet boundary and the
  // link remains usable after packet_cut.
  std::vector<uint8_t> payload;
  const int result = receive_packet(payload);
  length = 0;
  if (result != packet_ok) return result;
  length = std::min(capacity, payload.size());
  std::memcpy(buffer, payload.data(), length);
  return payload.size() > capacity ? packet_cut : packet_ok;
}

}  // namespace qr::dev::rscsi
