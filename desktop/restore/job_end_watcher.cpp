#include "desktop/restore/job_end_watcher.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "platform/sync/wait.h"

namespace qr::desktop {
namespace {

std::atomic<uint32_t> default_poll_ms{250};
// After the event was seen set: long enough not to spin on an event that stays set while no
// job runs, short enough that an end soon after is told at once.
constexpr uint32_t rearm_pause_ms = 250;

}  // namespace

uint32_t job_end_watcher::default_poll() { return default_poll_ms.load(); }
void job_end_watcher::set_default_poll(uint32_t poll_ms) { default_poll_ms.store(poll_ms); }

job_end_watcher::job_end_watcher(std::function<void()> ended)
    : job_end_watcher(std::move(ended), default_poll()) {}

job_end_watcher::job_end_watcher(std::function<void()> ended, uint32_t poll_ms)
    : ended_(std::move(ended)), poll_ms_(poll_ms) {
  stop_.create({}, sync::reset_mode::manual, false);
  thread_ = std::thread([this] { run(); });
}

job_end_watcher::~job_end_watcher() {
  stop_.set();
  if (thread_.joinable()) thread_.join();
}

bool job_end_watcher::open_objects() {
  // A service that stopped let go of its objects; the next one makes new ones.
  if (job_ended_.valid() && !job_ended_.current()) job_ended_.close();
  const bool state_gone = job_state_.valid() && !job_state_.current();
  if (state_gone) job_state_.close();
  if (!job_ended_.valid())
    job_ended_.open_to_watch(engine::job_ended_event_name, sync::object_home::service);
  if (!job_state_.valid() &&
      job_state_.open_read_only(engine::job_state_mapping_name, sync::object_home::service) ==
          sync::status::ok &&
      job_state_.size() < sizeof(engine::job_state))
    job_state_.close();  // not the engine's state
  return state_gone;
}

bool job_end_watcher::read_counter(uint32_t& value) const {
  if (!job_state_.valid()) return false;
  auto* words = static_cast<unsigned char*>(job_state_.data());
  auto* counter = reinterpret_cast<uint32_t*>(words + offsetof(engine::job_state, JobsEnded));
  value = std::atomic_ref<uint32_t>(*counter).load();
  return true;
}

void job_end_watcher::run() {
  uint32_t last = 0;
  bool counted = false;        // `last` holds a value read from the counter
  bool restarted = false;      // the state open now is a service's that started since
  bool event_seen_set = true;  // the event's state at the last look (an end before we looked
                               // is not news)
  for (;;) {
    const bool had_event = job_ended_.valid();
    if (open_objects()) {
      counted = false;
      restarted = true;
    }
    if (!counted && read_counter(last)) {
      // The state of a service that started since counts from nothing: whatever it holds
      // now are ends of its jobs.
      if (restarted) last = 0;
      counted = true;
    }
    if (!had_event && job_ended_.valid() && !counted)
      event_seen_set = sync::wait_one(job_ended_, 0) == sync::wait_object_0;

    bool event_set = false;
    if (job_ended_.valid()) {
      sync::waitable* both[] = {&stop_, &job_ended_};
      const uint32_t woken = sync::wait_any(both, poll_ms_);
      if (woken == sync::wait_object_0) return;
      event_set = woken == sync::wait_object_0 + 1;
    } else if (sync::wait_one(stop_, poll_ms_) == sync::wait_object_0) {
      return;
    }

    bool news = false;
    uint32_t now = 0;
    if (counted && read_counter(now)) {
      news = now != last;
      last = now;
    } else if (job_ended_.valid()) {
      news = event_set && !event_seen_set;
    }
    event_seen_set = event_set;
    if (news) ended_();
    // The event stays set until the next job starts: look again after a pause, not at once.
    if (event_set &&
        sync::wait_one(stop_, std::min(poll_ms_, rearm_pause_ms)) == sync::wait_object_0)
      return;
  }
}

}  // namespace qr::desktop
