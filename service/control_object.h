#pragma once
// The control object: every call of the control interface, from any client, lands here with
// the caller's identity; who may make it, and on what, is asked of service/bus_rights.h, as
// the call arrives and again by each method of the objects it finds in the call. Each client
// connection has its state (the home folder it named, its listing cursors), released when
// the connection leaves the bus. It also offers the scheduler the in-process form of the
// calls it makes, for a schedule's owner.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc/bus_server.h"
#include "scheduler/engine_control.h"
#include "service/hand_over_gate.h"
#include "service/hresult.h"
#include "service/named_reads.h"
#include "service/record_args.h"

namespace qr::host {

class control_object {
 public:
  // `quit` ends the service (an administrator's Close).
  // The object registers the engine's prompt procedure for the jobs it starts.
  explicit control_object(std::function<void()> quit);
  ~control_object();
  control_object(const control_object&) = delete;
  control_object& operator=(const control_object&) = delete;

  ipc::bus_reply call(const ipc::bus_call& call);
  void client_gone(const std::string& sender);
  // The gate of the lane job hand-overs wait in (on the bus loop, as a call arrives): the
  // answer a call gets at once, or nothing when it may wait, with its pass.
  std::optional<ipc::bus_reply> admit_hand_over(ipc::bus_call& call);

  // The scheduler's calls: a job started for a schedule's owner, and the engine's status.
  int JobStart(const sec::identity& owner, _QR_JOBINFO& order);
  int GetStatus(_QR_STATUS& status);
  // The same, as the scheduler takes them.
  planner::engine_control scheduler_calls();

  // The connection whose sink receives prompts for a user's jobs; empty when none.
  std::string prompt_sink_of(uint32_t uid);
  // Where prompts go out: the bus the object is served on.
  void use_bus(ipc::bus_server* bus) { bus_ = bus; }
  // Asks the sink of the user `uid` (the job's owner, never anyone else) with CommandMsg and
  // gives its answer; 2 (cancel) when the user has no sink or it gives no answer.
  // Before it asks, the pending answer is reset to cancel; a SendResponse from that user
  // while the sink handles the prompt is the answer, else the sink's reply.
  // `patience_ms` 0 waits as long as a user may take to decide. A stop of the job (JobStop,
  // or the stop of the service) answers cancel at once, also to a prompt asked after it.
  int32_t prompt(uint32_t uid, int32_t message, const std::string& text, const std::string& text2,
                 const std::string& text3, uint32_t patience_ms = 0);
  // Answers cancel to every prompt waiting for a sink (the job was stopped).
  void cancel_prompts();
  // The id of the engine's prompt procedure this object registered (pMsgProc of its jobs).
  int32_t message_procedure() const { return procedure_; }

 private:
  struct client_state {
    uint32_t context = 0;  // the client's listing cursors in the scheduler
    std::string home;      // the homeDir it named (its own; the engine keeps the service's)
    std::string sink_path; // its sink object, when it advised one
  };

  ipc::bus_reply open(const ipc::bus_call& call);
  ipc::bus_reply close(const ipc::bus_call& call);
  ipc::bus_reply get_status(const ipc::bus_call& call);
  ipc::bus_reply advise(const ipc::bus_call& call);
  ipc::bus_reply unadvise(const ipc::bus_call& call);
  // Job, status and device methods (job_methods.cpp).
  ipc::bus_reply job_start(const ipc::bus_call& call);
  ipc::bus_reply job_start_with_script(const ipc::bus_call& call);
  // Starts the job of a request as the caller: the key chosen, the script (a descriptor; -1
  // for none, the request's own reference standing) taken into the service's run copy; its
  // script named as `shown` in what the caller is told.
  // `pass` is what the gate gave the call (nothing for a call that came another way): its
  // deadline, and the caller's mark that work left behind keeps.
  ipc::bus_reply hand_over_job(const sec::identity& caller, _QR_JOBINFO& info, int script,
                               const std::string& shown, const hand_over_gate::pass* pass);
  ipc::bus_reply job_stop(const ipc::bus_call& call);
  ipc::bus_reply job_get_status(const ipc::bus_call& call);
  ipc::bus_reply job_set_status(const ipc::bus_call& call);
  ipc::bus_reply job_get_info(const ipc::bus_call& call);
  ipc::bus_reply job_get_email(const ipc::bus_call& call);
  ipc::bus_reply progress(const ipc::bus_call& call);
  ipc::bus_reply get_devices(const ipc::bus_call& call);
  ipc::bus_reply plugin_query(const ipc::bus_call& call);
  ipc::bus_reply get_priority(const ipc::bus_call& call);
  ipc::bus_reply set_priority(const ipc::bus_call& call);
  ipc::bus_reply send_response(const ipc::bus_call& call);
  ipc::bus_reply set_file_question(const ipc::bus_call& call);
  // Disc methods (disc_methods.cpp).
  ipc::bus_reply disc_method(const ipc::bus_call& call);
  // Schedule methods (schedule_methods.cpp).
  ipc::bus_reply schedule_method(const ipc::bus_call& call);
  // Changes of the catalogue and the job logs (catalog_methods.cpp).
  ipc::bus_reply catalog_change(const ipc::bus_call& call);
  ipc::bus_reply job_log_delete(const ipc::bus_call& call);
  // The caller's own folder for disk sets, made when missing (member_folder_methods.cpp).
  ipc::bus_reply own_sets_folder(const ipc::bus_call& call);
  // Which of the named sets the caller may take back from a shared device
  // (set_owner_methods.cpp).
  ipc::bus_reply sets_to_take_back(const ipc::bus_call& call);

  // The prompt procedure the engine calls from its job thread.
  int job_prompt(int code, const char* text, const char* text2, const char* text3);
  // Hands a job to the engine as `owner`, then tells the owner's sink that it starts: 0, or
  // the engine's refusal.
  int start_job(const sec::identity& owner, _QR_JOBINFO& order);
  // The refusal of a call the table refuses before its arguments are looked at: the caller's
  // groups, and for the running job's methods whose job it is; nothing when it goes on.
  std::optional<ipc::bus_reply> refusal_on_arrival(const ipc::bus_call& call);
  // The user whose job runs (the identity it runs with), else whoever started the last job;
  // nothing before the first.
  std::optional<uint32_t> job_owner();
  void remember_owner(uint32_t uid);
  // Applies the remembered thread priority to a running job's thread.
  void apply_thread_priority();
  client_state& client(const std::string& sender);

  std::function<void()> quit_;
  ipc::bus_server* bus_ = nullptr;
  std::mutex lock_;
  // Hand-overs choose their keys, and admit their jobs, one at a time (job_methods.cpp).
  std::mutex hand_over_;
  // One hand-over under way per caller, and no more than are served side by side.
  hand_over_gate hand_overs_{hand_overs_at_once, hand_over_answer_bound};
  // What callers name is read within a call's bound, one read under way per caller: the set
  // files' questions, the items of a disc image, the schedules' scripts.
  named_reads named_reads_;
  std::map<std::string, client_state> clients_;
  std::map<uint32_t, std::string> sinks_;  // user -> the connection holding its prompt sink
  uint32_t next_context_ = 1;

  int32_t procedure_ = 0;
  // A user's prompt in hand: one at a time per user, since SendResponse names no prompt.
  // Each user has a slot of its own, so that a sink that keeps a user waiting holds up no
  // other user's prompts or calls.
  struct prompt_slot {
    std::mutex one_at_a_time;
    std::atomic<int32_t> answer{2};
    std::atomic<bool> answered{false};
    std::atomic<bool> asked{false};
    std::shared_ptr<ipc::client_call> waiting;  // under lock_, while the sink is asked
  };
  prompt_slot& prompt_slot_of(uint32_t uid);
  std::map<uint32_t, std::unique_ptr<prompt_slot>> prompt_slots_;  // under lock_
  // The connection and sink object of a user's prompt sink; false when the user has none.
  bool sink_of(uint32_t uid, std::string& sender, std::string& path);
  // Tells the owner's sink that its job starts, on a thread of its own: the caller's reply
  // never waits for a sink. A notice takes no prompt slot: however long a sink keeps it, the
  // user's prompts go out at once.
  void send_job_starting_notice(uint32_t uid);
  struct notice {
    std::atomic<bool> delivered{false};
    std::thread thread;
  };
  std::mutex notices_lock_;
  std::list<notice> notices_;
  std::atomic<int64_t> last_owner_{-1};
  std::atomic<int32_t> priority_class_{0x20};
  std::atomic<int32_t> thread_priority_{0};
};

}  // namespace qr::host
