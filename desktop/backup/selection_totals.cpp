#include "desktop/backup/selection_totals.h"

#include "desktop/backup/selection_count.h"

#include <vector>

#include "catalog/qrcatalog.h"
#include "desktop/app/detached_work.h"
#include "desktop/app/file_filters.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/backup/tree_texts.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/name_mapping.h"
#include "selection/qrselection.h"

namespace qr::desktop {

namespace {

int totals_kind_of(const std::string& path) {
  // In the backup table the system state is its root alone; its components are no items.
  const int kind = item_kind_of(path);
  return kind == system_state_item && path != system_state_text
             ? ordinary_item
             : kind;
}

// The catalogue's figures for the two special items; none when it knows nothing.
totals_figures special_totals(int kind) {
  int64_t bytes = 0, files = 0;
  const int rc = kind == system_state_item ? GetSysStateSizeUI(bytes, files, true)
                                           : GetProgramDatabaseSize(bytes, files, true);
  if (rc != 1) return {};
  return {files, bytes};
}

}  // namespace

item_counter file_system_counter(std::shared_ptr<const file_filter> filter) {
  return [filter](const std::string& path, const file_size_sink& add,
                  const std::atomic<bool>& cancel) {
    std::u16string pattern = fs::from_utf8(path);
    const bool root = !pattern.empty() && pattern.back() == u':';
    const uint32_t attributes = root ? fs::attr_directory : fs::get_file_attributes(pattern);
    if (attributes == fs::invalid_attributes) return;
    if (attributes & fs::attr_directory) {
      if (pattern.back() != u'\\') pattern += u'\\';
      pattern += u"*.*";
    }
    SumFolderFiles(pattern, add, *filter, cancel);
  };
}

selection_totals::selection_totals(notify_fn notify, int table)
    : core_(std::make_shared<core>(std::move(notify), table)) {}

selection_totals::~selection_totals() { core_->abandon(); }

void selection_totals::halt() { core_->stop_running(); }
void selection_totals::cancel() { core_->cancel(); }
totals_figures selection_totals::published() const { return core_->published(); }
void selection_totals::set_acknowledge_limit(std::chrono::milliseconds limit) {
  std::lock_guard lock(core_->mutex_);
  core_->acknowledge_limit = limit;
}

void selection_totals::core::stop_running() {
  std::shared_ptr<count> running;
  {
    std::lock_guard lock(mutex_);
    running = current_;
  }
  if (!running) return;
  running->cancel = true;
  running->woken.notify_all();
  // The catalogue forgets a cancel that comes before its count has begun: it is asked
  // again until the count has ended.
  while (!running->wait_ended(std::chrono::milliseconds(20)))
    if (table_ == restore_table) SetCalcToCancelled();
}

void selection_totals::core::abandon() {
  {
    std::lock_guard lock(notify_mutex_);
    notify_ = nullptr;
  }
  cancel();
}

void selection_totals::core::tell(signal s, uint64_t number) {
  std::lock_guard lock(notify_mutex_);
  if (notify_) notify_(s, number);
}

uint64_t selection_totals::start(totals_request request, item_counter counter) {
  core& k = *core_;
  k.stop_running();
  auto c = std::make_shared<count>();
  {
    std::lock_guard lock(k.mutex_);
    if (k.current_ && !k.current_->published && !k.current_->nothing_to_publish) k.stale_ = true;
    // Totals that missed a count describe no selection: only a recount mends them.
    if (k.stale_) request.full = true;
    // A restore toggle the item alone cannot tell is counted whole.
    if (k.table_ == restore_table && !request.incremental) request.full = true;
    if (request.full) k.published_ = {};
    c->number = k.next_++;
    c->request = std::move(request);
    c->counter = std::move(counter);
    k.current_ = c;
  }
  detached_work::start([shared = core_, c] { shared->run(c); });
  return c->number;
}

void selection_totals::core::cancel() {
  std::lock_guard lock(mutex_);
  if (!current_) return;
  current_->cancel = true;
  current_->woken.notify_all();
  if (table_ == restore_table) SetCalcToCancelled();
}

bool selection_totals::wait(std::chrono::milliseconds limit) const {
  const core& k = *core_;
  std::shared_ptr<count> c;
  {
    std::lock_guard lock(k.mutex_);
    c = k.current_;
  }
  if (!c) return true;
  return c->wait_ended(limit);
}

void selection_totals::dialog_shown(uint64_t number) {
  core& k = *core_;
  std::lock_guard lock(k.mutex_);
  if (!k.current_ || k.current_->number != number) return;
  std::lock_guard count_lock(k.current_->mutex);
  k.current_->dialog_shown = true;
}

void selection_totals::acknowledge(uint64_t number) {
  core& k = *core_;
  std::lock_guard lock(k.mutex_);
  if (!k.current_ || k.current_->number != number) return;
  {
    std::lock_guard count_lock(k.current_->mutex);
    k.current_->acknowledged = true;
  }
  k.current_->woken.notify_all();
}

totals_progress selection_totals::progress() const {
  const core& k = *core_;
  std::lock_guard lock(k.mutex_);
  totals_progress p;
  if (!k.current_) return p;
  std::lock_guard count_lock(k.current_->mutex);
  p.count = k.current_->number;
  p.running = k.current_->running;
  if (k.current_->catalogue_running) {
    bool complete = false;
    GetCurrentFileStatistics(p.running.bytes, p.running.files, complete);
  }
  p.complete = k.current_->complete;
  p.ended = k.current_->ended;
  p.full = k.current_->request.full;
  p.added = k.current_->request.full || k.current_->request.added;
  p.system_state_note = k.current_->system_state_note;
  p.cancelled = k.current_->cancel;
  return p;
}

totals_figures selection_totals::core::published() const {
  std::lock_guard lock(mutex_);
  return published_;
}

void selection_totals::set_published(totals_figures figures) {
  core& k = *core_;
  std::lock_guard lock(k.mutex_);
  k.published_ = figures;
}

void selection_totals::core::run(const std::shared_ptr<count>& c) {
  if (table_ == restore_table) {
    if (c->request.full)
      restore_recount(*c);
    else
      restore_adjust(*c);
    // The catalogue's count ends with this one, finished or cancelled.
    SetCalcToComplete();
  } else if (c->request.full) {
    full_recount(*c);
  } else {
    adjust(*c);
  }
  {
    std::lock_guard lock(c->mutex);
    c->ended = true;
  }
  c->woken.notify_all();
}

void selection_totals::core::publish(count& c, const totals_figures& figures) {
  {
    std::lock_guard lock(mutex_);
    published_ = figures;
    if (c.request.full) stale_ = false;
    c.published = true;
  }
  tell(signal::finished, c.number);
}

// Marks the count complete and, while its dialog is open, gives the dialog the time to see
// it: the dialog acknowledges, a cancel ends the wait, and so does the limit.
void selection_totals::core::finish_after_dialog(count& c) {
  std::chrono::milliseconds limit;
  {
    std::lock_guard hold(mutex_);
    limit = acknowledge_limit;
  }
  std::unique_lock lock(c.mutex);
  c.complete = true;
  if (!c.dialog_shown) return;
  c.woken.wait_for(lock, limit, [&] { return c.acknowledged || c.cancel.load(); });
}

bool selection_totals::core::take_off(count& c, const std::vector<listed_path>& exclusions,
                                const std::function<totals_figures(const listed_path&)>& own_totals) {
  for (const listed_path& x : exclusions) {
    if (c.cancel) return false;
    totals_figures own = x.stored;
    if (own.files <= 0) {
      own = own_totals(x);
      if (c.cancel) return false;
      selection::UpdateFileTotals(x.path.c_str(), own.bytes, own.files, ordinary_item, table_);
    }
    c.add(-own.files, -own.bytes);
  }
  return true;
}

void selection_totals::core::full_recount(count& c) {
  if (selection::ItemsChecked(backup_table) == 0) {
    {
      std::lock_guard lock(c.mutex);
      c.complete = true;
    }
    publish(c, {});
    return;
  }
  tell(signal::slow, c.number);

  // The library lists every checked row below a partly selected folder itself, so the list
  // is whole without asking the tree which children it shows ticked.
  std::vector<listed_path> exclusions, inclusions;
  size_t specials = 0;
  std::string path;
  int32_t item = 0;
  int exclude = 0;
  int64_t files = 0, bytes = 0;
  // The walk is read to its end even when cancelled, so that the next starts afresh.
  while (selection::GetPathsForBkp(path, item, exclude, files, bytes) == 1) {
    listed_path p{path, {files, bytes}, totals_kind_of(path)};
    if (exclude != 0) {
      exclusions.push_back(std::move(p));
    } else if (p.kind == ordinary_item) {
      inclusions.push_back(std::move(p));
    } else {
      p.stored = special_totals(p.kind);
      if (p.kind == system_state_item && p.stored == totals_figures{}) {
        std::lock_guard lock(c.mutex);
        c.system_state_note = true;
      }
      inclusions.insert(inclusions.begin() + static_cast<std::ptrdiff_t>(specials++),
                        std::move(p));
    }
  }

  // What the file system holds of an item; with `running` added to the running figures as
  // it is counted.
  auto walk = [&](const std::string& item_path, bool running) {
    totals_figures own;
    c.counter(
        item_path,
        [&](uint64_t size) {
          own.files += 1;
          own.bytes += static_cast<int64_t>(size);
          if (running) c.add(1, static_cast<int64_t>(size));
        },
        c.cancel);
    return own;
  };
  auto count_item = [&](const listed_path& p) {
    return p.kind != ordinary_item ? p.stored : walk(p.path, true);
  };

  // Exclusions first, taken off before the inclusions are added.
  const bool counted =
      take_off(c, exclusions, [&](const listed_path& x) { return walk(x.path, false); });
  if (!counted) return;
  for (const listed_path& p : inclusions) {
    if (c.cancel) return;
    if (p.stored.files > 0 && p.kind == ordinary_item) {
      c.add(p.stored.files, p.stored.bytes);
      continue;
    }
    totals_figures own = count_item(p);
    if (c.cancel) return;
    if (p.kind != ordinary_item) c.add(own.files, own.bytes);
    // An unknown system-state size is not stored: the next count asks again.
    if (own.files > 0 || p.kind == ordinary_item)
      selection::UpdateFileTotals(p.path.c_str(), own.bytes, own.files, p.kind, backup_table);
  }
  if (c.cancel) return;
  finish_after_dialog(c);
  if (c.cancel) return;
  publish(c, c.figures());
}

void selection_totals::core::adjust(count& c) {
  const std::string path = without_trailing_backslash(c.request.path);
  auto whole_selection = [&] {
    int64_t bytes = 0, files = 0;
    selection::GetFileTotals(bytes, files, backup_table);
    return totals_figures{files, bytes};
  };
  if (!c.request.incremental) {
    const totals_figures whole = whole_selection();
    {
      std::lock_guard lock(c.mutex);
      c.complete = true;
    }
    publish(c, whole);
    return;
  }
  const int kind = totals_kind_of(path);
  totals_figures own;
  if (kind == ordinary_item) {
    selection::GetFileStatistics(path.c_str(), own.files, own.bytes, true, backup_table);
  } else {
    own = special_totals(kind);
    if (kind == system_state_item && own.files == 0) {
      // Nothing is known of the system state's size: the totals stay as they are.
      std::lock_guard lock(c.mutex);
      c.complete = true;
      c.nothing_to_publish = true;
      return;
    }
  }
  if (own.files > 0) {
    totals_figures now = published();
    const int64_t sign = c.request.added ? 1 : -1;
    now.files += sign * own.files;
    now.bytes += sign * own.bytes;
    selection::UpdateFileTotals(path.c_str(), own.bytes, own.files, kind, backup_table);
    {
      std::lock_guard lock(c.mutex);
      c.running = own;
      c.complete = true;
    }
    publish(c, now);
    return;
  }
  // Never counted: count it, keep its totals on its row, then sum the whole selection.
  tell(signal::slow, c.number);
  if (kind == ordinary_item)
    c.counter(path, [&](uint64_t size) { c.add(1, static_cast<int64_t>(size)); }, c.cancel);
  if (c.cancel) return;
  const totals_figures counted = c.figures();
  selection::UpdateFileTotals(path.c_str(), counted.bytes, counted.files, kind, backup_table);
  finish_after_dialog(c);
  if (c.cancel) return;
  publish(c, whole_selection());
}

}  // namespace qr::desktop
