#pragma once
// socket_tube: a tube over one TCP connection, client or server side.
//
// Name: "host:port". An empty host or "*" is the server side: it listens on the port (0 lets
// the system choose; "<port" then tells the port chosen) and accepts one peer. Any other host
// is the client side, which connects to it.
// Mode letters: 'r' read, 'w' write, a decimal digit (the first counts) bounds the waits, and
// '@' defers the server's accept to the control "@+".
//  - Server: listens only with 'r'. An accept waits in steps of 1 s: with digit d of 0 to 8 at
//    most d + 1 steps, with 9 until a peer comes; without a digit it blocks until a peer comes
//    or the tube is closed. With 'w' the accepted peer is also written to.
//  - Client: connects only with 'w'; with a digit one failed attempt ends the open, without
//    one it tries again (for 30 s at most). With 'r' the connection is also read from.
//  - A read waits up to d + 1 seconds (30 s without a digit) for data.
// Failures leave a text in io_error_text(): "no sp || not TUBEIO_READ",
// "no sp || not TUBEIO_WRITE", "select()'d failed", or "WSA:%d" with the system error number.
//
// One thread uses a tube at a time, except that close() may come from another thread while a
// server waits for its peer or a read waits for data: close wakes them, and they fail.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/semaphore.h"
#include "foundation/tube.h"

namespace qr {

class socket_tube : public tube {
 public:
  socket_tube();            // takes a socket library reference
  ~socket_tube() override;  // closes the tube when still open; gives the reference back

  // 0, or -1 on failure (the tube is then closed).
  int open(const char* name, const char* mode) override;
  // Bytes read; -1 without a readable connection; -2 when nothing came in time, the peer
  // closed, or the connection failed.
  int read(void* buffer, int length) override;
  // The count sent, or negative; -1 without a writable connection.
  int write(const void* data, int length) override;
  int close() override;
  // Queries (all -1 once close has stopped a waiting accept):
  //  "<port"   writes the port; 0.
  //  "<socket" writes the receiving (else the sending) socket's number; -1.
  //  "<ip"     writes the peer's dotted address; -1.
  //  "@+"      with '@': accepts a peer now; 0, or -1 when none came.
  //  "@-"      with '@': drops the peer so that "@+" can take the next; 0.
  //  anything else: -1.
  int control(char* text, int length) override;

 private:
  int listen_on(const in_addr& address);
  int connect_to(const in_addr& address);
  int accept_peer();
  void drop_peer();
  void await_transfers() const;

  std::string host_;
  uint16_t port_ = 0;
  bool deferred_accept_ = false;
  std::atomic<bool> busy_{false};
  std::atomic<bool> stop_{false};
  int wait_digit_ = -1;
  std::atomic<int> listen_socket_{-1};
  std::atomic<int> send_socket_{-1};
  std::atomic<int> receive_socket_{-1};
  // Reads and writes under way: close waits for them before it closes their sockets, so none
  // of them is left using a socket number that may already name another file.
  std::atomic<int> in_transfer_{0};
  sockaddr_in peer_ = {};
  semaphore lock_{1, 1};
};

}  // namespace qr
