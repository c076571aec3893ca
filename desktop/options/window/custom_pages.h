#pragma once
// The Custom pages: the commands the engine runs before and after a job. Each edits a fixed
// record, whatever the job-settings flag says: both pairs of the default record (Global
// Settings), the job record's backup pair (backup job sheet) or its restore pair (restore
// sheet). The commands are free text; Browse offers executable files, from the program folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/options/window/option_page.h"

class wxTextCtrl;

namespace qr::desktop::options {

class custom_page : public option_page {
 public:
  enum class which { backup_and_restore, backup, restore };
  custom_page(wxWindow* parent, const option_session& session, which pairs);
  wxString title() const override { return "Custom"; }
  void load() override;
  void store() override;

  // The file dialog Browse opens in `folder`: the file picked, nothing on Cancel. Browse opens
  // it again after a file that cannot be run. Window tests answer here.
  std::function<std::optional<std::string>(wxWindow* parent, const std::string& folder)>
      choose_file;

 private:
  // The program Browse picked, as the field takes it; "" when cancelled.
  std::string pick_program();
  struct command_field {
    std::string OptionsRecord::*option;
    wxTextCtrl* field;
  };
  OptionsRecord& record() const;
  void add_pair(wxWindow* box, wxSizer* sizer, int before_id, int before_browse, int after_id,
                int after_browse, std::string OptionsRecord::*before,
                std::string OptionsRecord::*after);

  which pairs_;
  std::vector<command_field> fields_;
};

}  // namespace qr::desktop::options
