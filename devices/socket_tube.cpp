#include "devices/socket_tube.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devices/host_address.h"
#include "devices/socket_library.h"
#include "foundation/io_error.h"
#include "platform/sync/wait.h"

namespace qr {
namespace {

constexpr int step_ms = 1000;  // accept waits go in steps of one second
constexpr int connect_writable_ms = 30000;
constexpr int read_wait_default_ms = 30000;
constexpr int connect_attempts = 30;  // without a wait digit: one a second for 30 s
constexpr int listen_backlog = 5;

void set_error_number(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "WSA:%d", number);
  set_io_error_text(text);
}

// Waits for `events` on the socket; >0 ready, 0 time-out, <0 failure.
int wait_for(int socket, short events, int milliseconds) {
  pollfd p = {socket, events, 0};
  int rc;
  do {
    rc = poll(&p, 1, milliseconds);
  } while (rc < 0 && errno == EINTR);
  if (rc > 0 && (p.revents & POLLNVAL)) return -1;
  return rc;
}

// Wakes any thread blocked on the socket; closing alone does not on Linux.
void wake(const std::atomic<int>& socket) {
  const int fd = socket.load();
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

// Counts a read or write under way for as long as it lives.
class transfer_count {
 public:
  explicit transfer_count(std::atomic<int>& count) : count_(count) { count_.fetch_add(1); }
  ~transfer_count() { count_.fetch_sub(1); }
  transfer_count(const transfer_count&) = delete;
  transfer_count& operator=(const transfer_count&) = delete;

 private:
  std::atomic<int>& count_;
};

void reply(char* text, int length, const char* value) {
  if (text && length > 0) std::snprintf(text, size_t(length), "%s", value);
}

}  // namespace

socket_tube::socket_tube() { wsa_acquire(); }

socket_tube::~socket_tube() {
  if (listen_socket_.load() >= 0 || send_socket_.load() >= 0 || receive_socket_.load() >= 0) {
    close();
  }
  wsa_release();
}

int socket_tube::open(const char* name, const char* mode) {
  if (!wsa_started() || !name || !mode) return -1;
  mode_flags_ = 0;
  wait_digit_ = -1;
  deferred_accept_ = false;
  stop_.store(false);  // a new open starts afresh after a close that stopped an accept
  for (const char* m = mode; *m; ++m) {
    if (*m == 'r') mode_flags_ |= tubeio_read;
    if (*m == 'w') mode_flags_ |= tubeio_write;
    if (*m == '@') deferred_accept_ = true;
    if (*m >= '0' && *m <= '9' && wait_digit_ < 0) wait_digit_ = *m - '0';
  }
  const char* colon = std::strchr(name, ':');
  host_.assign(name, colon ? size_t(colon - name) : std::strlen(name));
  const unsigned long port = colon ? std::strtoul(colon + 1, nullptr, 10) : 0;
  if (port > 0xFFFF) return -1;
  port_ = uint16_t(port);

  in_addr address;
  if (!resolve_ipv4(host_, address)) return -1;
  if (host_.empty() || host_ == "*") {
    if (!(mode_flags_ & tubeio_read)) return 0;
    if (listen_on(address) != 0) {
      close();
      return -1;
    }
    if (deferred_accept_) return 0;
    if (accept_peer() != 0) {
      close();
      return -1;
    }
    if (mode_flags_ & tubeio_write) send_socket_.store(receive_socket_.load());
    return 0;
  }
  if (!(mode_flags_ & tubeio_write)) return 0;
  const int fd = connect_to(address);
  if (fd < 0) {
    close();
    return -1;
  }
  send_socket_.store(fd);
  if (mode_flags_ & tubeio_read) receive_socket_.store(fd);
  return 0;
}

int socket_tube::listen_on(const in_addr& address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr = address;
  local.sin_port = htons(port_);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EADDRINUSE ? -2 : -1;
  }
  int rc;
  do {
    rc = listen(fd, listen_backlog);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  if (port_ == 0) {  // the system chose the port: "<port" tells it
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
      port_ = ntohs(local.sin_port);
    }
  }
  listen_socket_.store(fd);
  return 0;
}

int socket_tube::connect_to(const in_addr& address) {
  sockaddr_in remote = {};
  remote.sin_family = AF_INET;
  remote.sin_addr = address;
  remote.sin_port = htons(port_);
  for (int attempt = 0; attempt < connect_attempts && !stop_.load(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int error = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        socklen_t size = sizeof error;
        error = wait_for(fd, POLLOUT, connect_writable_ms) > 0 &&
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                    ? error
                    : ETIMEDOUT;
      }
    }
    if (error == 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    ::close(fd);
    if (wait_digit_ >= 0) break;
  }
  return -1;
}

int socket_tube::accept_peer() {
  busy_.store(true);
  const int listener = listen_socket_.load();
  int ready = listener >= 0 && !stop_.load() ? 1 : -1;
  if (ready > 0 && wait_digit_ >= 0) {
    ready = 0;
    for (int step = 0; ready == 0 && !stop_.load() && (wait_digit_ == 9 || step <= wait_digit_);
         ++step) {
      ready = wait_for(listener, POLLIN, step_ms);
    }
    if (stop_.load()) ready = -1;
  }
  int fd = -1;
  if (ready > 0) {
    // Without a wait digit this blocks until a peer comes or close() shuts the listener down.
    socklen_t size = sizeof peer_;
    do {
      fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer_), &size, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR && !stop_.load());
  }
  if (fd >= 0) receive_socket_.store(fd);
  busy_.store(false);
  return fd >= 0 ? 0 : -1;
}

int socket_tube::read(void* buffer, int length) {
  const transfer_count counted(in_transfer_);
  const int fd = receive_socket_.load();
  if (fd < 0 || !(mode_flags_ & tubeio_read)) {
    set_io_error_text("no sp || not TUBEIO_READ");
    return -1;
  }
  const int wait_ms = wait_digit_ >= 0 ? (wait_digit_ + 1) * 1000 : read_wait_default_ms;
  if (wait_for(fd, POLLIN, wait_ms) <= 0) {
    set_io_error_text("select()'d failed");
    return -2;
  }
  const ssize_t n = recv(fd, buffer, size_t(length < 0 ? 0 : length), 0);
  if (n <= 0) {
    set_error_number(n < 0 ? errno : 0);
    return -2;
  }
  return int(n);
}

int socket_tube::write(const void* data, int length) {
  const transfer_count counted(in_transfer_);
  const int fd = send_socket_.load();
  if (fd < 0 || !(mode_flags_ & tubeio_write)) {
    set_io_error_text("no sp || not TUBEIO_WRITE");
    return -1;
  }
  if (length == -1) length = data ? int(std::strlen(static_cast<const char*>(data))) : 0;
  // MSG_NOSIGNAL: a peer that went away is a failed send, not the end of the process.
  const ssize_t n = send(fd, data, size_t(length < 0 ? 0 : length), MSG_NOSIGNAL);
  if (n < 0) set_error_number(errno);
  return int(n);
}

void socket_tube::await_transfers() const {
  while (in_transfer_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void socket_tube::drop_peer() {
  const int receiving = receive_socket_.exchange(-1);
  const int sending = send_socket_.exchange(-1);
  for (int fd : {receiving, sending}) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
  await_transfers();
  if (receiving >= 0) ::close(receiving);
  if (sending >= 0 && sending != receiving) ::close(sending);
}

int socket_tube::close() {
  lock_.wait(sync::infinite);
  while (busy_.load()) {
    stop_.store(true);
    wake(listen_socket_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int listener = listen_socket_.exchange(-1);
  if (listener >= 0) {
    shutdown(listener, SHUT_RDWR);
    ::close(listener);
  }
  drop_peer();
  lock_.release(1);
  return 0;
}

int socket_tube::control(char* text, int length) {
  if (stop_.load() || !text) return -1;
  char value[32];
  if (std::strcmp(text, "<port") == 0) {
    std::snprintf(value, sizeof value, "%ld", long(port_));
    reply(text, length, value);
    return 0;
  }
  if (std::strcmp(text, "<socket") == 0) {
    const int receiving = receive_socket_.load();
    std::snprintf(value, sizeof value, "%ld",
                  long(receiving >= 0 ? receiving : send_socket_.load()));
    reply(text, length, value);
    return -1;
  }
  if (std::strcmp(text, "<ip") == 0) {
    reply(text, length, dotted(peer_.sin_addr).c_str());
    return -1;
  }
  if (std::strcmp(text, "@+") == 0 && deferred_accept_) {
    if (accept_peer() != 0) return -1;
    if (mode_flags_ & tubeio_write) send_socket_.store(receive_socket_.load());
    return 0;
  }
  if (std::strcmp(text, "@-") == 0 && deferred_accept_) {
    drop_peer();
    return 0;
  }
  return -1;
}

}  // namespace qr
