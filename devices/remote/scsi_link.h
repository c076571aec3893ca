#pragma once
// scsi_link: the TCP connection to one remote SCSI server and its packet framing. After an
// unframed greeting (one length byte, this computer's host name, a NUL), every message either
// way is a packet: the marker CE CE CE CE, the payload length (32 bits, big-endian), the
// payload.
//
// A peer's packet length is held to the largest answer this client ever asks for before
// anything is allocated for it; a packet over that, or one without the marker, leaves the
// stream at an unknown place, so the link is dropped.

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qr::dev::rscsi {

// Results of the packet functions.
enum packet_result : int {
  packet_ok = 0,
  packet_no_server = 1,
  packet_socket_failed = 2,
  packet_cut = 3,         // longer than a fixed buffer, or than any answer may be
  packet_bad_marker = 4,
};

inline constexpr uint32_t packet_marker = 0xCECECECE;
inline constexpr size_t packet_header_size = 8;
inline constexpr size_t srb_header_size = 92;
inline constexpr uint32_t stream_read_size = 262144;
// The longest payload taken from a server: a request header and the data of one read.
inline constexpr size_t max_payload = srb_header_size + stream_read_size;
// Packets wait in the write cache; more than this many bytes in it are sent at once.
inline constexpr size_t write_cache_size = 131072;
inline constexpr size_t cache_send_above = 49151;
inline constexpr int socket_buffer_size = 32768;

class scsi_link {
 public:
  scsi_link() = default;
  ~scsi_link() { disconnect(); }
  scsi_link(const scsi_link&) = delete;
  scsi_link& operator=(const scsi_link&) = delete;

  // Connects to the server, sets the socket up and sends the greeting. 0, or -1 (no socket
  // kept).
  int connect(const in_addr& address, uint16_t port);
  void disconnect();
  bool connected() const { return fd_ >= 0; }
  // This computer's address on the connection equals the server's.
  bool is_local() const { return local_; }
  int send_buffer() const { return send_size_; }
  int receive_buffer() const { return receive_size_; }

  int send_packet(const void* payload, size_t length);
  // Appends the packet to the write cache; sends the cache when it holds more than
  // cache_send_above bytes, and all of it with flush.
  int send_packet_buffered(const void* payload, size_t length, bool flush);
  // The next packet's payload, whatever its length up to max_payload.
  int receive_packet(std::vector<uint8_t>& payload);
  // The next packet's payload into a buffer of `capacity` bytes; `length` is what it held.
  // A longer payload is read to its end and cut: packet_cut.
  int receive_packet_fixed(uint8_t* buffer, size_t capacity, size_t& length);

  // Serialises the exchanges of every device of this server.
  std::mutex& exchange_lock() { return exchange_lock_; }
  int last_error() const { return last_error_; }

  // Time limits of a transfer, in seconds without progress (tests shorten them).
  int send_limit_s = 60;
  int receive_limit_s = 300;

 private:
  bool send_all(const void* data, size_t length);
  bool recv_all(void* data, size_t length);
  bool wait_ready(short events, int limit_s, int& waited_s);
  int flush_cache();
  void send_hello();
  int fail();

  int fd_ = -1;
  bool local_ = false;
  int send_size_ = 0;
  int receive_size_ = 0;
  int last_error_ = 0;
  std::vector<uint8_t> cache_;
  std::mutex exchange_lock_;
};

// Sets a socket buffer to `size`, halving a refused size down to 1461; the size in force.
int set_socket_buffer(int fd, int option, int size);

}  // namespace qr::dev::rscsi
