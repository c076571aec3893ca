#pragma once
// A client of the service's prompt relay, as the tray monitor is one: it offers a sink object
// on its own connection and advises it to the service.

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "service/control_interface.h"

namespace qr::host {

// A client that offers a prompt sink: its CommandMsg answers 7 and keeps what it was told.
class sink_client {
 public:
  bool connect(const std::string& address) {
    return sd_bus_new(&bus_) >= 0 && sd_bus_set_address(bus_, address.c_str()) >= 0 &&
           sd_bus_set_bus_client(bus_, 1) >= 0 && sd_bus_start(bus_) >= 0 &&
           sd_bus_add_object_vtable(bus_, nullptr, "/sink", sink_interface, table_, this) >= 0;
  }
  // Advises the sink to the service (before the loop runs: one thread uses the connection).
  bool advise() {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int rc = sd_bus_call_method(bus_, bus_name, object_path, events_interface, "Advise",
                                      &e, &reply, "s", "/sink");
    sd_bus_error_free(&e);
    sd_bus_message_unref(reply);
    return rc >= 0;
  }
  void serve() {
    loop_ = std::thread([this] {
      while (!end_) {
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 100000);
      }
    });
  }
  ~sink_client() {
    end_ = true;
    if (loop_.joinable()) loop_.join();
    for (sd_bus_message* m : unanswered_) sd_bus_message_unref(m);
    sd_bus_flush_close_unref(bus_);
  }
  std::atomic<int32_t> last_message{0};
  std::string last_text;
  // When set, the sink answers through SendResponse while it handles the prompt, as the tray
  // monitor does, and its reply says something else.
  std::atomic<int32_t> respond_with{0};
  // When set (before serve()), runs while the sink handles each prompt, before it answers.
  std::function<void()> while_asked;
  // When set (before serve()), the sink answers nothing: each call stays unanswered, as a sink
  // whose user never looks leaves it, while the sink goes on taking the next ones.
  bool silent = false;

 private:
  static int command_msg(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<sink_client*>(userdata);
    int32_t id = 0;
    const char *a = nullptr, *b = nullptr, *c = nullptr;
    if (sd_bus_message_read(m, "isss", &id, &a, &b, &c) < 0) return -EINVAL;
    self->last_text = a;
    self->last_message = id;
    if (const int32_t answer = self->respond_with.load(); answer != 0) {
      sd_bus_error e = SD_BUS_ERROR_NULL;
      sd_bus_call_method(sd_bus_message_get_bus(m), bus_name, object_path, control_interface,
                         "SendResponse", &e, nullptr, "i", answer);
      sd_bus_error_free(&e);
    }
    if (self->while_asked) self->while_asked();
    if (self->silent) {
      self->unanswered_.push_back(sd_bus_message_ref(m));
      return 1;
    }
    return sd_bus_reply_method_return(m, "i", 7);
  }
  static constexpr sd_bus_vtable table_[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("CommandMsg", "isss", "i", &sink_client::command_msg,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};
  sd_bus* bus_ = nullptr;
  std::vector<sd_bus_message*> unanswered_;
  std::thread loop_;
  std::atomic<bool> end_{false};
};

}  // namespace qr::host
