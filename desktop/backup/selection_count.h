#pragma once
// The inside of a selection count, shared by the files that count the backup table
// (selection_totals.cpp) and the restore table (restore_selection_count.cpp).

#include <chrono>
#include <string>

#include "desktop/backup/selection_totals.h"
#include "desktop/backup/tree_rows.h"

namespace qr::desktop {

inline constexpr int backup_table = 0;
inline constexpr int restore_table = 1;

// One count's own state: its request, its running figures and flags. The running figures
// and flags are read by the dialog on the user-interface thread, under `mutex`.
struct selection_totals::count {
  uint64_t number = 0;
  totals_request request;
  item_counter counter;
  std::atomic<bool> cancel{false};

  mutable std::mutex mutex;
  std::condition_variable woken;  // acknowledged, cancelled
  totals_figures running;
  bool complete = false;
  bool ended = false;
  bool dialog_shown = false;
  bool acknowledged = false;
  bool system_state_note = false;
  bool published = false;
  bool nothing_to_publish = false;
  // A restore count's running figures are the catalogue's while it counts an item: it goes
  // on from `running`, and the dialog reads its figures then.
  bool catalogue_running = false;

  void add(int64_t files, int64_t bytes) {
    std::lock_guard lock(mutex);
    running.files += files;
    running.bytes += bytes;
  }
  totals_figures figures() const {
    std::lock_guard lock(mutex);
    return running;
  }
  // Waits until the count has ended or `limit` passed; true when it has ended.
  bool wait_ended(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, limit, [&] { return ended; });
  }
};

// A path listed with its stored totals and kind.
struct listed_path {
  std::string path;
  totals_figures stored;
  int kind = ordinary_item;
};

// What the owner and its counts share; a count's thread keeps it as long as it runs.
struct selection_totals::core {
  core(notify_fn notify, int table) : notify_(std::move(notify)), table_(table) {}

  void cancel();
  totals_figures published() const;
  // Cancels and waits for the count running.
  void stop_running();
  // Cancels the count running and stops telling the owner anything.
  void abandon();

  void run(const std::shared_ptr<count>& c);
  void full_recount(count& c);
  void adjust(count& c);
  // Takes the exclusions' totals off the running figures: the stored ones, or what
  // `own_totals` counts of one, kept on its row. False when the count was cancelled.
  bool take_off(count& c, const std::vector<listed_path>& exclusions,
                const std::function<totals_figures(const listed_path&)>& own_totals);
  void restore_recount(count& c);
  void restore_adjust(count& c);
  totals_figures restore_item(count& c, const listed_path& item, totals_figures from,
                              bool running);
  void publish(count& c, const totals_figures& figures);
  void finish_after_dialog(count& c);
  // Tells the owner, while there is one.
  void tell(signal s, uint64_t count);

  std::chrono::milliseconds acknowledge_limit{3000};  // under mutex_
  std::mutex notify_mutex_;  // notify_
  notify_fn notify_;
  const int table_;
  mutable std::mutex mutex_;  // published_, stale_, current_
  totals_figures published_;
  bool stale_ = false;  // the last count ended without publishing
  std::shared_ptr<count> current_;
  uint64_t next_ = 1;
};

}  // namespace qr::desktop
