#pragma once
// The wizard's manual selection page (CSelItmsBkpPropPage): the backup view's check-box tree
// and file list over the same backup table, starting from what the what page chose, and the
// DR box of the disaster-recovery road. The page owns both controls (selection_owner): the
// DR guard of the tree and list clears or ticks its DR box.

#include <wx/checkbox.h>

#include <string>

#include "desktop/backup/selection_owner.h"
#include "desktop/wizard/window/wizard_sheet.h"

namespace qr::desktop {

class check_shell_tree;
class check_shell_list;

class CSelItmsBkpPropPage : public wizard_page_window, public selection_owner {
 public:
  static constexpr int heading_id = 1401, caption_id = 1406, instruction_id = 1403, tree_id = 1405,
                       list_id = 1404, dr_id = 1817;

  explicit CSelItmsBkpPropPage(CBackupRestoreWizPropSheet* sheet);

  void init_page() override;
  bool next() override;
  bool back() override;
  void refresh() override { RebuildChecks(); }

  // Clears the tree and ticks the what page's items again, for the current job.
  void RebuildChecks();
  // A click on the DR box.
  void OnDrBox();

  check_shell_tree* tree() const { return tree_; }
  check_shell_list* list() const { return list_; }
  wxCheckBox* dr_box() const { return dr_; }

  // --- selection_owner ---
  bool dr_backup() const override;
  void dr_box_cleared() override;
  void dr_box_restored(bool reselect) override;

 private:
  void tick(const std::string& entry);
  void select_dr_items();

  check_shell_tree* tree_ = nullptr;
  check_shell_list* list_ = nullptr;
  wxCheckBox* dr_ = nullptr;
  std::vector<std::string> ticked_;  // the items ticked for the user
};

}  // namespace qr::desktop
