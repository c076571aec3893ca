#include "engine/item/item_job.h"

#include <cstdint>

namespace qr::engine {

namespace {

item_job* bound_job = nullptr;

job_params& idle_params() {
  static job_params params;
  return params;
}

// Adds to a counter, holding at the end of its range: sizes come from sets, and a damaged or
// hostile one may declare anything.
void add_to(int64_t& counter, int64_t amount) {
  if (__builtin_add_overflow(counter, amount, &counter))
    counter = amount > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

void bind_item_job(item_job* job) { bound_job = job; }

item_job& current_item_job() {
  if (bound_job) return *bound_job;
  static item_job idle;
  idle.params = &idle_params();
  return idle;
}

void count_item(item_job& job, int64_t size, bool skipped) {
  item_counters& c = job.count();
  if (!skipped || (job.params && job.params->dr_bck != 0)) {
    c.files_finished += 1;
    add_to(c.bytes_finished, size);
  }
  c.files_processed += 1;
  add_to(c.bytes_processed, size);
  if (job.item_counted) job.item_counted();
}

void count_bytes(item_job& job, int64_t bytes) {
  item_counters& c = job.count();
  add_to(c.bytes_finished, bytes);
  add_to(c.bytes_processed, bytes);
}

void take_back_bytes(item_job& job, int64_t bytes) { count_bytes(job, -bytes); }

}  // namespace qr::engine
