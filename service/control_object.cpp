#include "service/control_object.h"

#include <cstdio>
#include <cstring>

#include "engine/job_state.h"
#include "engine/qrkernel.h"
#include "platform/security/groups.h"
#include "platform/security/identity_table.h"
#include "scheduler/qrplanner.h"
#include "service/control_interface.h"

namespace qr::host {
namespace {

// Who may call a method.
enum class callers { users, administrators };

callers callers_of(const std::string& member) {
  return member == "Close" || member == "JobSetStatus" || member == "SchControl" ||
                 member == "SetPriority"
             ? callers::administrators
             : callers::users;
}

bool admitted(const sec::identity& who, callers allowed) {
  return allowed == callers::administrators ? sec::is_administrator(who) : sec::is_user(who);
}

// A record argument: exactly its size, or nothing.
template <class Record>
bool read_record(const ipc::bus_value& value, Record& record) {
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&value);
  if (!bytes || bytes->size() != sizeof(Record)) return false;
  std::memcpy(&record, bytes->data(), sizeof(Record));
  return true;
}

template <class Record>
ipc::bus_value record_value(const Record& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof(Record));
}

template <class Record>
ipc::bus_reply wrong_size(const std::string& member) {
  return failure(e_invalidarg, member + " takes a record of exactly " +
                                   std::to_string(sizeof(Record)) + " bytes.");
}

bool engine_ready() { return engine::engine_initialised(); }

// The answer of a prompt nobody answers.
constexpr int32_t prompt_cancel = 2;
// A prompt waits for its user this long (a message box left open overnight is answered
// cancel).
constexpr uint32_t prompt_patience_ms = 12 * 3600 * 1000;

}  // namespace

ipc::bus_reply failure(hresult result, const std::string& what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", result);
  ipc::bus_reply reply;
  reply.error = ipc::bus_error{error_name(result), std::string(code) + ": " + what};
  return reply;
}

control_object::client_state& control_object::client(const std::string& sender) {
  auto [it, added] = clients_.try_emplace(sender);
  if (added) it->second.context = next_context_++;
  return it->second;
}

ipc::bus_reply control_object::call(const ipc::bus_call& call) {
  if (!admitted(call.caller, callers_of(call.member)))
    return failure(e_accessdenied,
                   call.member + " is not open to user " + std::to_string(call.caller.uid) + ".");
  if (call.interface == events_interface) {
    if (call.member == "Advise") return advise(call);
    return unadvise(call);
  }
  if (call.member == "Open") return open(call);
  if (call.member == "Close") return close(call);
  if (call.member == "GetStatus") return get_status(call);
  return failure(e_notimpl, call.member + " is not implemented by this service yet.");
}

ipc::bus_reply control_object::open(const ipc::bus_call& call) {
  _QR_ENVIRONMENT env{};
  if (call.args.empty() || !read_record(call.args[0], env))
    return wrong_size<_QR_ENVIRONMENT>(call.member);
  env.homeDir[sizeof env.homeDir - 1] = 0;
  {
    const std::lock_guard hold(lock_);
    client_state& c = client(call.sender);
    // The client's folder is its own business: the engine keeps the service's home.
    c.home = env.homeDir;
    if (env.pMsgProc == monitor_caller_tag) sinks_[call.caller.uid] = call.sender;
  }
  QrOpen();
  return {};
}

ipc::bus_reply control_object::close(const ipc::bus_call& call) {
  if (!engine_ready()) return failure(e_fail, "The engine is not initialised.");
  if (std::get<uint32_t>(call.args.at(0)) == uint32_t(startup_caller_tag)) {
    const std::lock_guard hold(lock_);
    sinks_.erase(call.caller.uid);
  }
  if (quit_) quit_();
  return {};
}

ipc::bus_reply control_object::get_status(const ipc::bus_call& call) {
  _QR_STATUS status{};
  if (call.args.empty() || !read_record(call.args[0], status))
    return wrong_size<_QR_STATUS>(call.member);
  if (QrGetStatus(&status) != 0) return failure(e_fail, "The engine is not initialised.");
  return {{record_value(status)}, {}};
}

ipc::bus_reply control_object::advise(const ipc::bus_call& call) {
  const std::lock_guard hold(lock_);
  client_state& c = client(call.sender);
  c.sink_path = std::get<std::string>(call.args.at(0));
  // One sink per user: the newest connection of the user holds it.
  sinks_[call.caller.uid] = call.sender;
  return {{c.context}, {}};
}

ipc::bus_reply control_object::unadvise(const ipc::bus_call& call) {
  const std::lock_guard hold(lock_);
  client_state& c = client(call.sender);
  if (std::get<uint32_t>(call.args.at(0)) != c.context)
    return failure(e_invalidarg, "No such advise cookie.");
  c.sink_path.clear();
  for (auto it = sinks_.begin(); it != sinks_.end();)
    it = it->second == call.sender ? sinks_.erase(it) : std::next(it);
  return {};
}

void control_object::client_gone(const std::string& sender) {
  uint32_t context = 0;
  {
    const std::lock_guard hold(lock_);
    const auto it = clients_.find(sender);
    if (it != clients_.end()) {
      context = it->second.context;
      clients_.erase(it);
    }
    for (auto s = sinks_.begin(); s != sinks_.end();)
      s = s->second == sender ? sinks_.erase(s) : std::next(s);
  }
  if (context != 0) planner::ForgetCaller(context);
}

std::string control_object::prompt_sink_of(uint32_t uid) {
  const std::lock_guard hold(lock_);
  const auto it = sinks_.find(uid);
  return it == sinks_.end() ? std::string() : it->second;
}

int32_t control_object::prompt(uint32_t uid, int32_t message, const std::string& text,
                               const std::string& text2, const std::string& text3) {
  std::string sender, path;
  {
    const std::lock_guard hold(lock_);
    const auto sink = sinks_.find(uid);
    if (sink != sinks_.end()) {
      sender = sink->second;
      path = clients_[sender].sink_path;
    }
  }
  if (!bus_ || sender.empty() || path.empty()) return prompt_cancel;
  const auto answer = bus_->call_client(sender, path, sink_interface, "CommandMsg",
                                        {message, text, text2, text3}, prompt_patience_ms);
  if (!answer || answer->size() != 1 || !std::holds_alternative<int32_t>(answer->front()))
    return prompt_cancel;
  return std::get<int32_t>(answer->front());
}

int control_object::JobStart(const sec::identity& owner, _QR_JOBINFO& order) {
  // The job runs as the owner; the engine releases the handle when the job ends.
  order.ljobid = static_cast<int32_t>(sec::add_identity(owner));
  // Jobs of the scheduler show no progress window.
  order.showProgress = 0;
  const int rc = QrJobStart(&order);
  if (rc != 0) sec::release_identity(static_cast<uint32_t>(order.ljobid));
  return rc;
}

int control_object::GetStatus(_QR_STATUS& status) { return QrGetStatus(&status); }

planner::engine_control control_object::scheduler_calls() {
  return {[this](const sec::identity& owner, _QR_JOBINFO& order) { return JobStart(owner, order); },
          [this](_QR_STATUS& status) { return GetStatus(status); }};
}

}  // namespace qr::host
