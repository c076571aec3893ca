/*
 * Keeps a service call open until its prompt is answered. Copies share one state, so the first
 * answer sends the only reply; if none comes, destroying the last copy sends an error instead.
 */
#include "control/event_sink.h"

#include <systemd/sd-bus.h>

namespace qr::control {

struct pending_prompt::state {
  sd_bus_message* call = nullptr;
  int32_t code = 0;
  std::string msg, msg2, msg3;
  bool answered = false;

  ~state() {
    // Must come before the unref, which may free the call.
    if (!answered)
      sd_bus_reply_method_errorf(call, "org.quorlith.Quorkeeper.Error.Failed",
                                 "The prompt was not answered.");
    sd_bus_message_unref(call);
  }
};

pending_prompt::pending_prompt(sd_bus_message* call, int32_t code, std::string msg,
                               std::string msg2, std::string msg3)
    : state_(std::make_shared<state>()) {
  state_->call = sd_bus_message_ref(call);
  state_->code = code;
  state_->msg = std::move(msg);
  state_->msg2 = std::move(msg2);
  state_->msg3 = std::move(msg3);
}

int32_t pending_prompt::code() const { return state_->code; }
const std::string& pending_prompt::msg() const { return state_->msg; }
const std::string& pending_prompt::msg2() const { return state_->msg2; }
const std::string& pending_prompt::msg3() const { return state_->msg3; }
bool pending_prompt::answered() const { return state_->answered; }

void pending_prompt::answer(int32_t button) {
  if (state_->answered) return;
  // Set before sending, so that even after a failed send ~state() does not try a second reply.
  state_->answered = true;
  sd_bus_reply_method_return(state_->call, "i", button);
}

}  // namespace qr::control
