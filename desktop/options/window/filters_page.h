#pragma once
// The Filters page (attribute filters, excluded patterns, the default list files) and its
// Filters dialog (registered extensions and four typed filters).

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "desktop/options/filter_entries.h"
#include "desktop/options/window/option_page.h"

class wxCheckBox;
class wxListCtrl;
class wxTextCtrl;

namespace qr::desktop::options {

class filters_dialog : public wxDialog {
 public:
  explicit filters_dialog(wxWindow* parent);
  // After OK: the new entries, typed filters first.
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  void on_ok();
  wxListCtrl* registered_;
  std::vector<registered_extension> extensions_;
  wxTextCtrl* typed_[4];
  std::vector<std::string> entries_;
};

class filters_page : public option_page {
 public:
  // `reload_lists`: the backup job sheet reloads the default lists after OK.
  filters_page(wxWindow* parent, const option_session& session, bool reload_lists);
  wxString title() const override { return "Filters"; }
  void load() override;
  void store() override;

  // Adds entries as the dialog's OK does (tests and the dialog).
  void add_entries(const std::vector<std::string>& entries);
  const std::vector<std::string>& entries() const { return entries_; }
  wxListCtrl* list() const { return list_; }

 private:
  void rebuild();
  void on_remove();
  void view_list(const char* file);

  bool reload_lists_;
  wxCheckBox *hidden_, *system_, *readonly_, *default_exclusions_, *default_inclusions_;
  wxListCtrl* list_;
  std::vector<std::string> entries_;
  std::vector<filter_row> rows_;
};

}  // namespace qr::desktop::options
