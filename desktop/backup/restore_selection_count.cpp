// The restore view's counts: the restore table's selection of the backup set shown, counted
// from the catalogue (selection_totals.h says how).

#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "desktop/backup/selection_count.h"
#include "desktop/backup/selection_totals.h"
#include "desktop/backup/tree_rows.h"
#include "selection/qrselection.h"

namespace qr::desktop {

// What `item` takes in the set, added to `from`. With `running` the result becomes the
// count's running figures, and while the catalogue counts, the dialog reads the catalogue's
// running figures instead: it goes on from `from`, so that they are the count's.
totals_figures selection_totals::core::restore_item(count& c, const listed_path& item,
                                              totals_figures from, bool running) {
  const char* key = c.request.set_key.c_str();
  totals_figures to = from;
  // A file is its own size; the catalogue counts what lies below a folder.
  int file_ind = 0, seq = 0, spare = 0, attrib = 0, icon = 0;
  uint32_t offset = 0;
  uint64_t size = 0;
  std::string time;
  const bool file = item.kind == ordinary_item &&
                    GetRestoreFileAttribs(item.path.c_str(), key, file_ind, offset, seq, size,
                                          time, spare, attrib, icon, 1) == 1 &&
                    file_ind == 1;
  if (file) {
    to.files += 1;
    to.bytes += static_cast<int64_t>(size);
  } else {
    {
      std::lock_guard lock(c.mutex);
      c.catalogue_running = running;
    }
    if (item.kind == system_state_item) {
      GetSysStateSizeForRestore(key, to.bytes, to.files, true);
    } else if (item.kind == program_database_item) {
      GetProgramDatabaseSizeForRestore(key, to.bytes, to.files, true);
    } else {
      bool done = false;
      GetFileStatistics(item.path.c_str(), key, to.bytes, to.files, done, 0, false);
    }
  }
  std::lock_guard lock(c.mutex);
  c.catalogue_running = false;
  if (running) c.running = to;
  return to;
}

void selection_totals::core::restore_recount(count& c) {
  std::vector<listed_path> exclusions, inclusions;
  size_t specials = 0;
  std::string path;
  int exclude = 0;
  int64_t files = 0, bytes = 0;
  // The walk is read to its end even when cancelled, so that the next starts afresh.
  while (selection::GetPathsForRestore2(c.request.set_key.c_str(), path, exclude, files,
                                        bytes) == 1) {
    listed_path p{path, {files, bytes}, item_kind_of(path)};
    if (exclude != 0) {
      p.kind = ordinary_item;
      exclusions.push_back(std::move(p));
    } else if (p.kind == ordinary_item) {
      inclusions.push_back(std::move(p));
    } else {
      inclusions.insert(inclusions.begin() + static_cast<std::ptrdiff_t>(specials++),
                        std::move(p));
    }
  }
  if (inclusions.empty()) {
    {
      std::lock_guard lock(c.mutex);
      c.complete = true;
    }
    publish(c, {});
    return;
  }
  tell(signal::slow, c.number);

  // Exclusions first, taken off before the inclusions are added.
  const bool counted = take_off(
      c, exclusions, [&](const listed_path& x) { return restore_item(c, x, {}, false); });
  if (!counted) return;
  for (const listed_path& p : inclusions) {
    if (c.cancel) return;
    if (p.stored.files > 0) {
      c.add(p.stored.files, p.stored.bytes);
      if (p.kind != ordinary_item)
        selection::UpdateFileTotals(p.path.c_str(), p.stored.bytes, p.stored.files, p.kind,
                                    restore_table);
      continue;
    }
    const totals_figures before = c.figures();
    const totals_figures after = restore_item(c, p, before, true);
    if (c.cancel) return;
    selection::UpdateFileTotals(p.path.c_str(), after.bytes - before.bytes,
                                after.files - before.files, p.kind, restore_table);
  }
  if (c.cancel) return;
  finish_after_dialog(c);
  if (c.cancel) return;
  publish(c, c.figures());
}

void selection_totals::core::restore_adjust(count& c) {
  listed_path item{without_trailing_backslash(c.request.path), {}, ordinary_item};
  item.kind = item_kind_of(item.path);
  selection::GetFileStatistics(item.path.c_str(), item.stored.files, item.stored.bytes, true,
                               restore_table);
  totals_figures own = item.stored;
  if (own.files <= 0) {
    tell(signal::slow, c.number);
    own = restore_item(c, item, {}, true);
    if (c.cancel) return;
    selection::UpdateFileTotals(item.path.c_str(), own.bytes, own.files, item.kind,
                                restore_table);
    if (own.files <= 0) {
      // Nothing found under the item: only the whole selection tells the totals now.
      {
        std::lock_guard lock(c.mutex);
        c.request.full = true;
        c.running = {};
      }
      restore_recount(c);
      return;
    }
    finish_after_dialog(c);
    if (c.cancel) return;
  } else {
    std::lock_guard lock(c.mutex);
    c.running = own;
    c.complete = true;
  }
  totals_figures now = published();
  const int64_t sign = c.request.added ? 1 : -1;
  now.files += sign * own.files;
  now.bytes += sign * own.bytes;
  publish(c, now);
}

}  // namespace qr::desktop
