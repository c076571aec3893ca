#include "service/control_object.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/current_job.h"
#include "engine/job_state.h"
#include "engine/message_procedures.h"
#include "engine/qrkernel.h"
#include "platform/security/identity_table.h"
#include "platform/service/service_manager.h"
#include "scheduler/qrplanner.h"
#include "service/bus_rights.h"
#include "service/control_interface.h"

namespace qr::host {
namespace {

bool engine_ready() { return engine::engine_initialised(); }

// The answer of a prompt nobody answers.
constexpr int32_t prompt_cancel = 2;
// A prompt waits for its user this long (a message box left open overnight is answered
// cancel).
constexpr uint32_t prompt_patience_ms = 12 * 3600 * 1000;
// The notice to the owner's sink that a job is starting: its answer means nothing, so a sink
// gets a short while for it.
constexpr int32_t job_starting_message = 5;
constexpr uint32_t notice_patience_ms = 10000;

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

std::optional<ipc::bus_reply> control_object::refusal_on_arrival(const ipc::bus_call& call) {
  const bus_right* right = bus_right_of(call.member);
  if (!right) return failure(e_accessdenied, call.member + " is open to nobody.");
  const caller_roles roles = roles_of(call.caller);
  if (!may_call(*right, roles))
    return failure(e_accessdenied, call_refusal(*right, call.caller.uid));
  if (right->object == object_kind::running_job && !may_touch(*right, roles, {job_owner()}))
    return failure(e_accessdenied, touch_refusal(*right));
  return std::nullopt;
}

std::optional<ipc::bus_reply> control_object::admit_hand_over(ipc::bus_call& call) {
  // A caller the method is not open to takes no place among those waiting.
  if (std::optional<ipc::bus_reply> refused = refusal_on_arrival(call)) return refused;
  hand_over_gate::entry entry = hand_overs_.enter(call.caller.uid);
  if (!entry.admitted) return failure(e_fail, entry.refusal + " The job was not started.");
  call.pass = std::move(entry.admitted);
  return std::nullopt;
}

ipc::bus_reply control_object::call(const ipc::bus_call& call) {
  if (std::optional<ipc::bus_reply> refused = refusal_on_arrival(call)) return *refused;
  if (call.interface == events_interface) {
    if (call.member == "Advise") return advise(call);
    return unadvise(call);
  }
  using method = ipc::bus_reply (control_object::*)(const ipc::bus_call&);
  static const std::map<std::string, method> methods{
      {"Open", &control_object::open},
      {"Close", &control_object::close},
      {"GetStatus", &control_object::get_status},
      {"JobStart", &control_object::job_start},
      {"JobStartWithScript", &control_object::job_start_with_script},
      {"JobStop", &control_object::job_stop},
      {"JobGetStatus", &control_object::job_get_status},
      {"JobSetStatus", &control_object::job_set_status},
      {"JobGetInfo", &control_object::job_get_info},
      {"JobGetEmail", &control_object::job_get_email},
      {"Progress", &control_object::progress},
      {"GetDevices", &control_object::get_devices},
      {"PluginQuery", &control_object::plugin_query},
      {"GetPriority", &control_object::get_priority},
      {"SetPriority", &control_object::set_priority},
      {"SendResponse", &control_object::send_response},
      {"IsDrCompatible", &control_object::set_file_question},
      {"IsKeyCorrect", &control_object::set_file_question},
      {"CatalogChange", &control_object::catalog_change},
      {"JobLogDelete", &control_object::job_log_delete},
      {"OwnSetsFolder", &control_object::own_sets_folder},
      {"SetsToTakeBack", &control_object::sets_to_take_back}};
  const auto found = methods.find(call.member);
  if (found != methods.end()) return (this->*found->second)(call);
  if (call.member.rfind("Cd", 0) == 0) return disc_method(call);
  if (call.member.rfind("Sch", 0) == 0) return schedule_method(call);
  return failure(e_notimpl, call.member + " is not implemented by this service.");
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
  // The service never shows a progress window.
  status.ProgressDialogOpen = 0;
  return record_reply(status);
}

ipc::bus_reply control_object::advise(const ipc::bus_call& call) {
  const std::string& sink = std::get<std::string>(call.args.at(0));
  // Every later prompt of the user would be a call to this path.
  if (!ipc::is_object_path(sink))
    return failure(e_invalidarg, "Advise needs the sink's object path; \"" + sink + "\" is none.");
  const std::lock_guard hold(lock_);
  client_state& c = client(call.sender);
  c.sink_path = sink;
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

control_object::prompt_slot& control_object::prompt_slot_of(uint32_t uid) {
  const std::lock_guard hold(lock_);
  std::unique_ptr<prompt_slot>& slot = prompt_slots_[uid];
  if (!slot) slot = std::make_unique<prompt_slot>();
  return *slot;
}

bool control_object::sink_of(uint32_t uid, std::string& sender, std::string& path) {
  const std::lock_guard hold(lock_);
  const auto sink = sinks_.find(uid);
  if (sink == sinks_.end()) return false;
  sender = sink->second;
  const auto c = clients_.find(sender);
  if (c != clients_.end()) path = c->second.sink_path;
  return bus_ && !path.empty();
}

int32_t control_object::prompt(uint32_t uid, int32_t message, const std::string& text,
                               const std::string& text2, const std::string& text3,
                               uint32_t patience_ms) {
  std::string sender, path;
  if (!sink_of(uid, sender, path)) return prompt_cancel;
  prompt_slot& slot = prompt_slot_of(uid);
  const std::lock_guard one_at_a_time(slot.one_at_a_time);
  // A sink that gives no answer must not hand on the previous prompt's (perhaps "overwrite").
  slot.answer.store(prompt_cancel);
  slot.answered.store(false);
  slot.asked.store(true);
  const auto call = bus_->start_client_call(sender, path, sink_interface, "CommandMsg",
                                            {message, text, text2, text3},
                                            patience_ms ? patience_ms : prompt_patience_ms);
  {
    const std::lock_guard hold(lock_);
    slot.waiting = call;
  }
  // A stop that came before the call was in place found nothing to cancel: the stop flag,
  // set before cancel_prompts() looks, says so.
  if (engine::stop_requested()) call->abandon();
  const auto reply = call->wait();
  {
    const std::lock_guard hold(lock_);
    slot.waiting.reset();
  }
  slot.asked.store(false);
  if (slot.answered.load()) return slot.answer.load();
  if (!reply) return prompt_cancel;  // the sink is gone or failed
  if (reply->size() == 1 && std::holds_alternative<int32_t>(reply->front()))
    return std::get<int32_t>(reply->front());
  return prompt_cancel;
}

ipc::bus_reply control_object::send_response(const ipc::bus_call& call) {
  // The caller's slot holds the prompt she was asked, if any: she answers that one alone.
  prompt_slot& slot = prompt_slot_of(call.caller.uid);
  const std::optional<uint32_t> asked =
      slot.asked.load() ? std::optional<uint32_t>(call.caller.uid) : std::nullopt;
  if (!may_touch(*bus_right_of(call.member), roles_of(call.caller), {asked}))
    return failure(e_accessdenied, "No prompt is waiting for user " +
                                       std::to_string(call.caller.uid) + ".");
  slot.answer.store(arg<int32_t>(call, 0));
  slot.answered.store(true);
  // The job waits on the sink's reply to the prompt: the answer ends that wait, as the sink's
  // own button would, however long the sink keeps its box open.
  const std::lock_guard hold(lock_);
  if (slot.waiting) slot.waiting->abandon();
  return {};
}

void control_object::cancel_prompts() {
  const std::lock_guard hold(lock_);
  for (auto& [uid, slot] : prompt_slots_)
    if (slot->waiting) slot->waiting->abandon();
}

void control_object::send_job_starting_notice(uint32_t uid) {
  std::string sender, path;
  if (!sink_of(uid, sender, path)) return;
  const std::lock_guard hold(notices_lock_);
  // The threads of notices already delivered go now.
  for (auto it = notices_.begin(); it != notices_.end();) {
    if (!it->delivered.load()) {
      ++it;
      continue;
    }
    it->thread.join();
    it = notices_.erase(it);
  }
  notice& n = notices_.emplace_back();
  n.thread = std::thread([this, sender, path, &n] {
    bus_->call_client(sender, path, sink_interface, "CommandMsg",
                      {job_starting_message, std::string(), std::string(), std::string()},
                      notice_patience_ms);
    n.delivered.store(true);
  });
}

control_object::control_object(std::function<void()> quit) : quit_(std::move(quit)) {
  procedure_ = engine::register_message_procedure(
      [this](int code, const char* text, const char* text2, const char* text3) {
        return job_prompt(code, text, text2, text3);
      });
}

control_object::~control_object() {
  engine::unregister_message_procedure(procedure_);
  const std::lock_guard hold(notices_lock_);
  for (notice& n : notices_) n.thread.join();
}

int control_object::job_prompt(int code, const char* text, const char* text2,
                               const char* text3) {
  const std::optional<uint32_t> owner = job_owner();
  if (!owner) return prompt_cancel;
  return prompt(*owner, code, text ? text : "", text2 ? text2 : "", text3 ? text3 : "");
}

int control_object::start_job(const sec::identity& owner, _QR_JOBINFO& order) {
  // The job runs as the owner; the engine refuses it when that identity cannot be taken on,
  // and releases the handle when the job ends.
  order.ljobid = static_cast<int32_t>(sec::add_identity(owner));
  order.pMsgProc = procedure_;
  const int rc = QrJobStart(&order);
  if (rc != 0) {
    sec::release_identity(static_cast<uint32_t>(order.ljobid));
    return rc;
  }
  remember_owner(owner.uid);
  apply_thread_priority();
  // Only once the job is accepted, and never in the caller's way: a client that is its own
  // sink answers the notice only after JobStart has answered it.
  send_job_starting_notice(owner.uid);
  return rc;
}

int control_object::JobStart(const sec::identity& owner, _QR_JOBINFO& order) {
  // Jobs of the scheduler show no progress window; their prompts go to the owner's sink.
  order.showProgress = 0;
  return start_job(owner, order);
}

int control_object::GetStatus(_QR_STATUS& status) { return QrGetStatus(&status); }

planner::engine_control control_object::scheduler_calls() {
  return {[this](const sec::identity& owner, _QR_JOBINFO& order) { return JobStart(owner, order); },
          [this](_QR_STATUS& status) { return GetStatus(status); },
          [](const std::string& error) {
            service::report(service::report_kind::error, "QrHost: " + error);
          }};
}

}  // namespace qr::host
