#pragma once
// The selection totals of the backup table (the backup view) or of the restore table (the
// restore view): how many files and bytes what the user ticked takes, counted on a worker
// thread while the window keeps running. Each view owns its own instance.
//
// Two kinds of count. A full recount lists the selection's inclusions and exclusions
// (GetPathsForBkp) and sums them: an item with stored totals (the FILES and BYTES of its
// selection row) adds them, any other is counted (the system state and the program database
// by the catalogue, the rest by walking the file system through the job's filters) and keeps
// what it gave on its row, so that no folder is walked twice. An adjustment follows one check
// toggle: an item that showed 1 or 2 adds or takes off its own totals; any other toggle sums
// the whole selection from the stored totals again (GetFileTotals).
//
// The restore table is counted from the catalogue for the backup set shown
// (restore_selection_count.cpp): a full recount lists the selection (GetPathsForRestore2),
// an item with stored totals adds them, any other is counted by the catalogue (the system
// state and the program database of the set, a file by its recorded size, a folder by the
// catalogue's count below it) and keeps its totals on its row. An adjustment adds or takes
// off the toggled item's totals; a toggle that cannot be told by the item alone (it showed 3
// or 4, or the catalogue finds nothing under it) is counted as a full recount, since the
// backup table's way of summing the stored totals does not describe a restore selection.
// Cancelling a restore count also stops the catalogue's count (SetCalcToCancelled), and
// every restore count ends the catalogue's (SetCalcToComplete), so the next starts afresh.
//
// One count at a time: starting a count cancels the one running and waits for its end first.
// The count's thread is never joined: it holds the state it works on (its own and the
// published totals) with its owner, so that the owner can go while a count is held where no
// cancel reaches it (a folder whose listing hangs, a hung network mount). Such a count goes
// on by itself once the read is let go, sees it was cancelled and ends without a word.
// Each count keeps its own figures, and the published totals (what the totals box shows) are
// kept under a lock; a count that was stopped before it published makes the next adjustment
// a full recount, since the published totals no longer describe the selection.
//
// The count never touches a window. It tells its owner through `notify`, on its own thread:
// `slow` when the count may take long (the owner starts the 200 ms timer after which the
// "Calculating Statistics..." dialog opens) and `finished` once it has published. The owner
// turns these into events of its own user-interface thread. When the dialog is open at the
// end of a count, the count waits (at most its acknowledge limit, and a cancel ends the wait)
// until the dialog has seen it complete, so the dialog shows the final figures.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app/folder_totals.h"

namespace qr::desktop {

class file_filter;
struct listed_path;

struct totals_figures {
  int64_t files = 0;
  int64_t bytes = 0;
  bool operator==(const totals_figures&) const = default;
};

struct totals_request {
  bool full = true;          // false: adjust by `path`
  std::string path;          // the toggled item
  bool added = true;         // the item was ticked (else cleared)
  bool incremental = false;  // the item showed 1 or 2 before the toggle
  std::string set_key;       // restore counts: the job key of the backup set shown
};

// What the statistics dialog shows of the count running (or last run).
struct totals_progress {
  uint64_t count = 0;  // 0: no count has started
  totals_figures running;
  bool complete = false;
  bool ended = false;
  bool full = true;   // a full recount
  bool added = true;  // "Added:" (a full recount or a tick), else "Removed:"
  bool system_state_note = false;
  bool cancelled = false;  // the count was asked to stop
};

// Counts the files and bytes of one item of the file system (a folder, a drive or a file)
// through `add`, stopping at the next entry once `cancel` is set.
using item_counter = std::function<void(const std::string& path, const file_size_sink& add,
                                        const std::atomic<bool>& cancel)>;

// The file-system counter over the job's filters (SumFolderFiles).
item_counter file_system_counter(std::shared_ptr<const file_filter> filter);

class selection_totals {
 public:
  enum class signal { slow, finished };
  // Called on the count's thread; must not block.
  using notify_fn = std::function<void(signal, uint64_t count)>;

  // `table`: 0 the backup table, 1 the restore table.
  explicit selection_totals(notify_fn notify, int table = 0);
  // Cancels the count running and leaves it to end by itself: it tells no one any more.
  ~selection_totals();
  selection_totals(const selection_totals&) = delete;
  selection_totals& operator=(const selection_totals&) = delete;

  // Starts a count of the table, after cancelling the one running and waiting for its end;
  // its number. A full recount zeroes the published totals first. Restore counts take no
  // counter.
  uint64_t start(totals_request request, item_counter counter);
  // The user's Cancel: the count running stops and publishes nothing.
  void cancel();
  // Cancels the count running and waits for its end, before the caller changes the backup
  // table: a count that read the table while it changed would publish figures of neither
  // selection, and the next adjustment would build on them.
  void halt();
  // Waits until the count running has ended or `limit` passed; true when it has ended.
  bool wait(std::chrono::milliseconds limit) const;

  // The dialog of count `count` is open / has seen it complete.
  void dialog_shown(uint64_t count);
  void acknowledge(uint64_t count);

  totals_progress progress() const;
  totals_figures published() const;
  void set_published(totals_figures figures);

  // How long a count whose dialog is open waits for the dialog to see it complete.
  void set_acknowledge_limit(std::chrono::milliseconds limit);

 private:
  struct count;
  struct core;
  std::shared_ptr<core> core_;
};

}  // namespace qr::desktop
