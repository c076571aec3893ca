#pragma once
// The object a client offers to the service for its prompts (CommandMsg). The service's call
// is kept, not answered on the spot: the sink shows the prompt from its event loop and answers
// when the user has pressed a button, so the loop never stops inside the bus dispatch.

#include <cstdint>
#include <memory>
#include <string>

struct sd_bus_message;

namespace qr::control {

// One prompt of the service, kept until answered. Copies share the one call; the first
// answer is sent and later ones are ignored. A prompt whose last copy goes unanswered is
// refused, so the service hands the engine its "cancel" at once instead of waiting.
class pending_prompt {
 public:
  // Made by the client for each incoming CommandMsg (it holds a reference to the call).
  pending_prompt(sd_bus_message* call, int32_t code, std::string msg, std::string msg2,
                 std::string msg3);

  int32_t code() const;
  const std::string& msg() const;
  const std::string& msg2() const;
  const std::string& msg3() const;
  bool answered() const;
  // Replies to the service's call with the button pressed (1 OK, 2 Cancel, 3 Abort, 4 Retry,
  // 5 Ignore, 6 Yes, 7 No; 0 where a prompt shows nothing). On the connection's thread.
  void answer(int32_t button);

 private:
  struct state;
  std::shared_ptr<state> state_;
};

class event_sink {
 public:
  virtual ~event_sink() = default;
  // Called from client::dispatch() for every prompt. Keep `prompt` and answer it later.
  virtual void CommandMsg(pending_prompt prompt) = 0;
};

}  // namespace qr::control
