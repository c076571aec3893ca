#pragma once
// "Select Items To Restore": the chosen set in the restore-mode check-box tree and list, filled
// by the catalogue explorer; "Restore all data" or the items the user ticks; whether ACL file
// permissions are restored. Next records the choice (restore_items.h); an enciphered set's key
// is asked for then with the secret-key dialog, whose Cancel keeps the wizard on this page.
//
// Each time the wizard moves forward onto the page the set chosen on the source page is shown
// afresh.

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/wizard.h>

#include <string>

#include "desktop/app/options_record.h"
#include "desktop/app/wizard_job.h"
#include "desktop/backup/selection_owner.h"
#include "desktop/restore/window/catalog_explorer_window.h"
#include "desktop/wizard/restore/restore_items.h"

namespace qr::desktop {

class check_shell_tree;
class check_shell_list;

namespace items_page_id {
inline constexpr int heading = 1581;
inline constexpr int restore_all = 1582;
inline constexpr int restore_selected = 1583;
inline constexpr int label = 1585;
inline constexpr int tree = 1405;
inline constexpr int list = 1404;
inline constexpr int acl = 1638;
}  // namespace items_page_id

struct items_page_services {
  std::string data_folder;        // the catalogue's folder, a Windows path ending with "\"
  const OptionsRecord& defaults;  // Restore_ACL
  // The key prompt of an enciphered set; the secret-key dialog unless a test gives another.
  key_prompt ask_key;
};

class CSelItmsRstPropPage : public wxWizardPageSimple, public selection_owner {
 public:
  CSelItmsRstPropPage(wxWizard* parent, WizardJobRecord& job, items_page_services services);

  // Shows the set the job names, as moving forward onto the page does.
  void LoadSet();
  // The radio buttons' commands.
  void RestoreAll();
  void RestoreSelected();
  // Next: true when the wizard may move on.
  bool Leave();

  check_shell_tree* Tree() const { return tree_; }
  check_shell_list* List() const { return list_; }

  // Tick changes in the tree or list.
  void selection_clicked() override { SelectionChanged(); }
  void selection_list_toggled() override { SelectionChanged(); }

 private:
  void SelectionChanged();
  void ShowChangedRows();

  WizardJobRecord& job_;
  items_page_services services_;
  bool shown_ = false;
  std::string key_;
  wxRadioButton* all_;
  wxRadioButton* selected_;
  wxCheckBox* acl_;
  check_shell_tree* tree_;
  check_shell_list* list_;
  CCatalogExplorer explorer_;
};

// The program's key prompt: the secret-key dialog over `parent`.
key_prompt secret_key_prompt(wxWindow* parent);

}  // namespace qr::desktop
