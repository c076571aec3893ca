#pragma once
// The selection state the check-box tree, the file list and the totals thread share: one
// instance per program. Item handles are the tree's 32-bit ids (item_id_map.h; 0 none). The
// user-interface thread writes; the totals thread reads the current folders while it counts,
// so every member is atomic.

#include <atomic>
#include <cstdint>

namespace qr::desktop {

struct selection_globals {
  std::atomic<uint32_t> backup_folder{0};        // folder selected in the backup tree
  std::atomic<uint32_t> restore_folder{0};       // folder selected in the restore tree
  std::atomic<uint32_t> clicked_item{0};         // item last clicked, toggled or expanded
  std::atomic<uint32_t> first_root_item{0};      // the backup tree's first root (My Computer)
  std::atomic<bool> expanding{false};            // an expansion is being handled
  std::atomic<bool> record_on_select{false};     // an arrow key moved the caret
  std::atomic<bool> suppress_sel_change{false};  // the roots are being deleted
  std::atomic<bool> roots_rebuilt{false};        // set by a reset until another folder is chosen
  std::atomic<bool> list_renumbered{false};      // the list's rows were renumbered
  std::atomic<bool> set_has_directory{false};    // the shown backup set holds Active Directory
  std::atomic<bool> my_documents_registered{false};  // the personal folder's items recorded
  std::atomic<bool> loading_job{false};              // a saved job's selection is being replayed
  std::atomic<bool> totals_incremental{false};       // the next count may add to the last
};

selection_globals& selection_state();

}  // namespace qr::desktop
