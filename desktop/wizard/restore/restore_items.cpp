/*
 * Fills the restore table with a set's top-level paths and, on Next, moves what is ticked there
 * into the wizard's restore fields. A whole-set restore and single ticks meet in that table, so
 * leaving the page reads both the same way. Only after the selection is taken does the catalogue
 * say where the set lies and whether its key must be asked for.
 */
#include "desktop/wizard/restore/restore_items.h"

#include "catalog/catalog_records.h"
#include "catalog/qrcatalog.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

constexpr int restore_table = 1;
constexpr int state_clear = 1;
constexpr int state_not_selectable = 5;

std::string last_name(const std::string& path) {
  // "D:\src\sub" gives "sub"; a path without a backslash comes back whole.
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Rows go in clear or not selectable; the single SelectAll after the loop does the ticking, so it
// must come last.
void record_whole_set(const std::string& set_key,
                      const std::function<int32_t(const std::string& name)>& list_row) {
  std::string path;
  int folder = 0, not_selectable = 0, family4 = 0, family5 = 0;
  while (GetCommonPaths(set_key.c_str(), path, folder, not_selectable, family4, family5) == 1) {
    uint32_t tree_item = 0;
    if (selection::GetHTreeItem(path.c_str(), tree_item, 1) != 1) tree_item = 0;
    int state = not_selectable ? state_not_selectable : state_clear;
    const int only_child = IsOnlyChild(path.c_str(), set_key.c_str()) == 1 ? 1 : 0;
    selection::AddFilesRecord(path.c_str(), folder, 1, tree_item, list_row(last_name(path)), state,
                              0, 0, not_selectable, restore_table, 0, 0, only_child);
  }
  selection::SelectAll(restore_table);
}

void take_selection(WizardRestoreFields& fields, restore_selection selection) {
  fields.inclusions.clear();
  fields.exclusions.clear();
  fields.files = selection.files;
  fields.bytes = selection.bytes;
  // With no files counted both lists stay empty, whatever paths the selection carries.
  if (selection.files == 0) return;
  fields.inclusions = std::move(selection.included);
  fields.exclusions = std::move(selection.excluded);
}

items_outcome leave_items_page(const items_choice& choice, WizardRestoreFields& fields,
                               const key_prompt& ask_key) {
  int any = 0;
  selection::IsRestoreItemChecked(any);
  // Returning here leaves `fields` untouched, so an earlier selection is still in the job.
  if (any == 0) return items_outcome::nothing_selected;
  take_selection(fields, read_restore_selection(choice.set_key));
  fields.acl = choice.acl;
  fields.restore_all = choice.restore_all;

  Backup row{};
  bool found = QueryBackupTableByUI("REC_ID", choice.set_key.c_str(), "") == 0 &&
               GetQueryResultsBackupUI(row) == 1;
  fields.set_path = found ? row.BKPSET_PTH : "";
  // Emptied before the prompt, which writes to a local: the early return on Cancel then leaves an
  // empty key.
  fields.typed_key.clear();
  if (found && row.ENCRYP_IND != 0) {
    fields.encrypted = 'Y';
    std::string key;
    if (!ask_key(key)) return items_outcome::key_cancelled;
    fields.typed_key = key;
  } else {
    fields.encrypted = 'N';
  }
  return items_outcome::moved_on;
}

}  // namespace qr::desktop
