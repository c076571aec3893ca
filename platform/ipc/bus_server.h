#pragma once
// One D-Bus object with interfaces whose methods keep the order they are declared in (the
// introspection data lists them so), served on worker threads.
//
// The bus loop runs on the thread that calls run(): it takes each call, learns the caller's
// uid from the bus daemon (never from /proc), and hands the call to a pool of worker threads;
// the workers' replies go back through the loop, which alone touches the connection. A
// method body may therefore block (wait for a job, a drive) without stopping the bus; one
// that may block long for its caller's sake is served apart (serve_apart).
//
// Arguments and results are limited to what the control interface passes: int32 ("i"),
// uint32 ("u"), texts ("s"), byte arrays ("ay") and file descriptors ("h").

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/security/identity.h"

namespace qr::ipc {

// A file descriptor passed over the bus ("h"). A received one is a copy of the sender's,
// owned here and closed with its last holder; one to be sent is borrowed (the bus sends a
// copy, and the caller keeps and closes its own).
class bus_fd {
 public:
  bus_fd() = default;
  static bus_fd adopt(int fd);
  static bus_fd borrow(int fd);
  int get() const { return fd_; }

 private:
  std::shared_ptr<const int> owned_;
  int fd_ = -1;
};

using bus_value = std::variant<int32_t, uint32_t, std::string, std::vector<uint8_t>, bus_fd>;

struct method_spec {
  std::string name;
  std::string in;   // signature of the arguments, e.g. "ay" or "ss"
  std::string out;  // signature of the results
};

struct interface_spec {
  std::string name;
  std::vector<method_spec> methods;  // in their order
};

struct bus_error {
  std::string name;     // a D-Bus error name
  std::string message;
};

// What a lane's gate gave a call it let wait (bus_server::serve_apart): kept with the call
// until the call is answered. The server's user derives what it needs to know of it.
struct call_pass {
  virtual ~call_pass() = default;
};

// A call as a method body sees it.
struct bus_call {
  std::string interface;
  std::string member;
  std::string sender;  // the caller's unique connection name
  sec::identity caller;
  std::vector<bus_value> args;
  std::shared_ptr<const call_pass> pass;  // given by the gate of the lane it waited in, if any
};

// The body's answer: results matching the method's out signature, or an error.
struct bus_reply {
  std::vector<bus_value> results;
  std::optional<bus_error> error;
};

enum class name_result { owned, taken, failed };

// Whether `text` is a valid D-Bus object path (a client's sink object is called by it).
bool is_object_path(const std::string& text);

// A call to another client's object, in flight (bus_server::start_client_call). Whoever made
// it waits for the answer; any thread may give the call up, which ends that wait at once (the
// client's late answer is then dropped).
class client_call {
 public:
  struct state;
  explicit client_call(std::shared_ptr<state> s) : state_(std::move(s)) {}
  // The answer: nothing when the call failed, was refused, timed out or was given up.
  std::optional<std::vector<bus_value>> wait();
  void abandon();

 private:
  std::shared_ptr<state> state_;
};

class bus_server {
 public:
  using method_body = std::function<bus_reply(const bus_call&)>;
  using client_gone = std::function<void(const std::string& unique_name)>;
  // Asked on the bus loop as a call arrives, so it must never wait: the answer to give the
  // call at once, or nothing to let it wait for its worker (it may give the call a pass).
  using lane_gate = std::function<std::optional<bus_reply>(bus_call&)>;

  bus_server();
  ~bus_server();
  bus_server(const bus_server&) = delete;
  bus_server& operator=(const bus_server&) = delete;

  // Connects to the bus at `address`, or to the system bus when it is empty. False on failure.
  bool connect(const std::string& address);
  name_result request_name(const std::string& name);
  // Publishes the object; `body` runs for every call, on a worker thread.
  bool add_object(const std::string& path, std::vector<interface_spec> interfaces,
                  method_body body);
  // Called (on a worker thread) when a client's connection leaves the bus.
  void on_client_gone(client_gone gone);
  // Calls of these members run on `workers` workers of their own, never on the pool that
  // answers every other call nor on another lane's: a method that may take long for its
  // caller (taking over a large file, reading one on a hung mount) holds up no other caller.
  // `gate`, when given, decides for each call whether it may wait in that lane at all, so
  // that a caller who sent many cannot keep the others waiting past their patience. Each call
  // makes a lane of its own; named before run().
  void serve_apart(std::vector<std::string> members, lane_gate gate = {}, int workers = 1);
  // Calls a method of another client's object and waits up to `timeout_ms` for its answer
  // (from a method body's thread, never the bus loop's). Nothing when the call failed, was
  // refused or timed out.
  std::optional<std::vector<bus_value>> call_client(const std::string& destination,
                                                    const std::string& path,
                                                    const std::string& interface,
                                                    const std::string& member,
                                                    const std::vector<bus_value>& args,
                                                    uint32_t timeout_ms);
  // The same call, handed back unanswered so that its waiter may be released from elsewhere.
  std::shared_ptr<client_call> start_client_call(const std::string& destination,
                                                 const std::string& path,
                                                 const std::string& interface,
                                                 const std::string& member,
                                                 const std::vector<bus_value>& args,
                                                 uint32_t timeout_ms);
  // Runs the bus loop until stop() (from any thread, or a signal handler's thread). Calls to
  // clients still waiting for their answers when the loop ends are given up.
  void run(int workers);
  void stop();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace qr::ipc
