#include "platform/ipc/bus_server.h"

#include "platform/ipc/bus_values.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace qr::ipc {
namespace {

constexpr char access_denied_error[] = "org.freedesktop.DBus.Error.AccessDenied";

}  // namespace

// A call to a client: made by the loop, settled once by its answer, its time-out, the end of
// the loop or whoever gives it up.
struct client_call::state {
  std::string destination, path, interface, member;
  std::vector<bus_value> args;
  uint32_t timeout_ms = 0;

  std::mutex lock;
  std::condition_variable settled_now;
  bool settled = false;
  std::optional<std::vector<bus_value>> answer;

  void settle(std::optional<std::vector<bus_value>> value) {
    {
      const std::lock_guard hold(lock);
      if (settled) return;
      settled = true;
      answer = std::move(value);
    }
    settled_now.notify_all();
  }
};

std::optional<std::vector<bus_value>> client_call::wait() {
  std::unique_lock hold(state_->lock);
  // sd-bus ends the call at its time-out; the extra second covers the loop's turn.
  state_->settled_now.wait_for(
      hold, std::chrono::milliseconds(state_->timeout_ms) + std::chrono::seconds(1),
      [this] { return state_->settled; });
  return state_->settled ? state_->answer : std::nullopt;
}

void client_call::abandon() { state_->settle(std::nullopt); }

bool is_object_path(const std::string& text) { return sd_bus_object_path_is_valid(text.c_str()); }

struct bus_server::impl {
  sd_bus* bus = nullptr;
  std::vector<sd_bus_slot*> slots;
  std::deque<std::string> texts;  // names and signatures the vtables point into
  std::deque<std::vector<sd_bus_vtable>> tables;
  method_body body;
  client_gone gone;

  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> quit{false};

  std::mutex lock;
  // The pool's calls, and those of the members of each lane served apart (on workers of its
  // own).
  struct lane {
    std::condition_variable ready;
    std::deque<std::function<void()>> work;
    bus_server::lane_gate gate;  // set before the loop runs, as the rest below
    int workers = 1;
  };
  lane pool;
  std::deque<lane> apart;  // a deque: a lane stays where it is as the next is added
  std::map<std::string, lane*> lane_of;  // the members served apart
  bool workers_end = false;
  struct answer {
    sd_bus_message* call;
    bus_reply reply;
  };
  std::deque<answer> answers;
  // Calls to other clients: queued for the loop, then in flight until settled.
  using outgoing = client_call::state;
  std::deque<std::shared_ptr<outgoing>> calls_out;
  std::vector<std::weak_ptr<outgoing>> in_flight;  // the loop's alone

  ~impl() {
    for (sd_bus_slot* s : slots) sd_bus_slot_unref(s);
    if (bus) sd_bus_flush_close_unref(bus);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  const char* keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }

  void wake() {
    const uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  void queue(std::function<void()> job, lane& to) {
    {
      const std::lock_guard hold(lock);
      to.work.push_back(std::move(job));
    }
    to.ready.notify_one();
  }
  void queue(std::function<void()> job) { queue(std::move(job), pool); }

  void answer_later(sd_bus_message* call, bus_reply reply) {
    {
      const std::lock_guard hold(lock);
      answers.push_back({call, std::move(reply)});
    }
    wake();
  }

  void send_answers() {
    std::deque<answer> ready;
    {
      const std::lock_guard hold(lock);
      ready.swap(answers);
    }
    for (answer& a : ready) {
      if (a.reply.error) {
        sd_bus_error e = SD_BUS_ERROR_NULL;
        sd_bus_error_set(&e, a.reply.error->name.c_str(), a.reply.error->message.c_str());
        sd_bus_reply_method_error(a.call, &e);
        sd_bus_error_free(&e);
      } else {
        sd_bus_message* r = nullptr;
        if (sd_bus_message_new_method_return(a.call, &r) >= 0 &&
            append_values(r, a.reply.results))
          sd_bus_send(bus, r, nullptr);
        sd_bus_message_unref(r);
      }
      sd_bus_message_unref(a.call);
    }
  }

  void send_calls() {
    std::deque<std::shared_ptr<outgoing>> ready;
    {
      const std::lock_guard hold(lock);
      ready.swap(calls_out);
    }
    // Calls settled since (answered or given up) are forgotten.
    std::erase_if(in_flight, [](const std::weak_ptr<outgoing>& c) {
      const auto call = c.lock();
      if (!call) return true;
      const std::lock_guard hold(call->lock);
      return call->settled;
    });
    for (std::shared_ptr<outgoing>& c : ready) {
      sd_bus_message* m = nullptr;
      // The reply handler owns a reference until sd-bus calls it (answer, error or time-out).
      auto* keep = new std::shared_ptr<outgoing>(c);
      if (sd_bus_message_new_method_call(bus, &m, c->destination.c_str(), c->path.c_str(),
                                         c->interface.c_str(), c->member.c_str()) < 0 ||
          !append_values(m, c->args) ||
          sd_bus_call_async(bus, nullptr, m, &impl::on_client_reply, keep,
                            uint64_t(c->timeout_ms) * 1000) < 0) {
        delete keep;
        c->settle(std::nullopt);
      } else {
        in_flight.push_back(c);
      }
      sd_bus_message_unref(m);
    }
  }

  // When the loop ends nothing answers any more: whoever waits is released.
  void abandon_calls() {
    std::deque<std::shared_ptr<outgoing>> queued;
    {
      const std::lock_guard hold(lock);
      queued.swap(calls_out);
    }
    for (auto& c : queued) c->settle(std::nullopt);
    for (auto& c : in_flight)
      if (auto call = c.lock()) call->settle(std::nullopt);
    in_flight.clear();
  }

  static int on_client_reply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* keep = static_cast<std::shared_ptr<outgoing>*>(userdata);
    std::optional<std::vector<bus_value>> results;
    std::vector<bus_value> values;
    if (!sd_bus_message_is_method_error(m, nullptr) && read_values(m, values)) results = values;
    (*keep)->settle(std::move(results));
    delete keep;
    return 0;
  }

  static int on_call(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    auto* self = static_cast<impl*>(userdata);
    bus_call call;
    call.interface = sd_bus_message_get_interface(m) ? sd_bus_message_get_interface(m) : "";
    call.member = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
    call.sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) : "";
    // The uid the bus daemon vouches for; the groups come from the user database.
    sd_bus_creds* creds = nullptr;
    uid_t uid = 0;
    const bool known = sd_bus_query_sender_creds(m, SD_BUS_CREDS_EUID, &creds) >= 0 &&
                       sd_bus_creds_get_euid(creds, &uid) >= 0;
    sd_bus_creds_unref(creds);
    if (!known) return sd_bus_error_set(error, access_denied_error, "The caller is unknown.");
    sec::identity_of_user(uid, call.caller);
    if (!read_values(m, call.args))
      return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Unreadable arguments.");
    sd_bus_message_ref(m);
    const auto apart = self->lane_of.find(call.member);
    lane& to = apart != self->lane_of.end() ? *apart->second : self->pool;
    if (to.gate) {
      if (std::optional<bus_reply> refused = to.gate(call)) {
        self->answer_later(m, std::move(*refused));
        return 1;
      }
    }
    self->queue([self, m, call = std::move(call)] { self->answer_later(m, self->body(call)); },
                to);
    return 1;
  }

  static int on_owner_changed(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* self = static_cast<impl*>(userdata);
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (name && name[0] == ':' && new_owner && !*new_owner && self->gone) {
      std::string who = name;
      self->queue([self, who] { self->gone(who); });
    }
    return 0;
  }

  void worker(lane& from) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock hold(lock);
        from.ready.wait(hold, [&] { return workers_end || !from.work.empty(); });
        if (from.work.empty()) return;
        job = std::move(from.work.front());
        from.work.pop_front();
      }
      job();
    }
  }

  int poll_timeout_ms() {
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_us = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
    return until <= now_us ? 0 : int((until - now_us + 999) / 1000);
  }
};

bus_server::bus_server() : impl_(std::make_unique<impl>()) {}
bus_server::~bus_server() = default;

bool bus_server::connect(const std::string& address) {
  impl_->bus = open_bus(address);
  return impl_->bus != nullptr;
}

name_result bus_server::request_name(const std::string& name) {
  if (!impl_->bus) return name_result::failed;
  const int rc = sd_bus_request_name(impl_->bus, name.c_str(), 0);
  if (rc >= 0) return name_result::owned;
  return rc == -EEXIST || rc == -EALREADY ? name_result::taken : name_result::failed;
}

bool bus_server::add_object(const std::string& path, std::vector<interface_spec> interfaces,
                            method_body body) {
  if (!impl_->bus) return false;
  impl_->body = std::move(body);
  for (const interface_spec& spec : interfaces) {
    std::vector<sd_bus_vtable>& table = impl_->tables.emplace_back();
    table.push_back(SD_BUS_VTABLE_START(0));
    for (const method_spec& m : spec.methods) {
      const char* name = impl_->keep(m.name);
      const char* in = impl_->keep(m.in);
      const char* out = impl_->keep(m.out);
      table.push_back(SD_BUS_METHOD(name, in, out, &impl::on_call, SD_BUS_VTABLE_UNPRIVILEGED));
    }
    table.push_back(SD_BUS_VTABLE_END);
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(impl_->bus, &slot, path.c_str(), impl_->keep(spec.name),
                                 table.data(), impl_.get()) < 0)
      return false;
    impl_->slots.push_back(slot);
  }
  sd_bus_slot* match = nullptr;
  if (sd_bus_match_signal(impl_->bus, &match, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameOwnerChanged", &impl::on_owner_changed,
                          impl_.get()) < 0)
    return false;
  impl_->slots.push_back(match);
  return true;
}

void bus_server::on_client_gone(client_gone gone) { impl_->gone = std::move(gone); }

void bus_server::serve_apart(std::vector<std::string> members, lane_gate gate, int workers) {
  impl::lane& added = impl_->apart.emplace_back();
  added.gate = std::move(gate);
  added.workers = workers;
  for (std::string& member : members) impl_->lane_of[std::move(member)] = &added;
}

void bus_server::run(int workers) {
  std::vector<std::thread> pool;
  for (int i = 0; i < workers; ++i) pool.emplace_back([this] { impl_->worker(impl_->pool); });
  for (impl::lane& apart : impl_->apart)
    for (int i = 0; i < apart.workers; ++i)
      pool.emplace_back([this, &apart] { impl_->worker(apart); });
  while (!impl_->quit.load()) {
    int processed = 0;
    while ((processed = sd_bus_process(impl_->bus, nullptr)) > 0) {
    }
    impl_->send_answers();
    impl_->send_calls();
    if (processed < 0 || impl_->quit.load()) break;
    pollfd fds[2] = {{sd_bus_get_fd(impl_->bus), short(sd_bus_get_events(impl_->bus)), 0},
                     {impl_->wake_fd, POLLIN, 0}};
    ::poll(fds, 2, impl_->poll_timeout_ms());
    uint64_t drained = 0;
    (void)!::read(impl_->wake_fd, &drained, sizeof drained);
  }
  {
    const std::lock_guard hold(impl_->lock);
    impl_->workers_end = true;
  }
  impl_->pool.ready.notify_all();
  for (impl::lane& apart : impl_->apart) apart.ready.notify_all();
  // Calls still running finish (none waits for a client any more); their answers are sent
  // before the connection closes.
  impl_->quit.store(true);
  impl_->abandon_calls();
  for (std::thread& t : pool) t.join();
  impl_->send_answers();
  sd_bus_flush(impl_->bus);
}

std::optional<std::vector<bus_value>> bus_server::call_client(
    const std::string& destination, const std::string& path, const std::string& interface,
    const std::string& member, const std::vector<bus_value>& args, uint32_t timeout_ms) {
  return start_client_call(destination, path, interface, member, args, timeout_ms)->wait();
}

std::shared_ptr<client_call> bus_server::start_client_call(
    const std::string& destination, const std::string& path, const std::string& interface,
    const std::string& member, const std::vector<bus_value>& args, uint32_t timeout_ms) {
  auto c = std::make_shared<impl::outgoing>();
  c->destination = destination;
  c->path = path;
  c->interface = interface;
  c->member = member;
  c->args = args;
  c->timeout_ms = timeout_ms;
  {
    const std::lock_guard hold(impl_->lock);
    if (impl_->quit.load())
      c->settle(std::nullopt);  // the loop has ended, or is ending: nobody would make it
    else
      impl_->calls_out.push_back(c);
  }
  impl_->wake();
  return std::make_shared<client_call>(c);
}

void bus_server::stop() {
  impl_->quit.store(true);
  impl_->wake();
}

}  // namespace qr::ipc
