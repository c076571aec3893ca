/*
 * Builds the page of commands run before and after a backup or restore, and moves their text
 * between the fields and an options record. The constructor adds one or two pairs of fields, and
 * each field is remembered with a pointer to the record member it edits. Loading and storing then
 * walk that one list, so they need not know which pairs are shown. Browse only fills a field; the
 * record changes when the page is stored.
 */
#include "desktop/options/window/custom_pages.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "desktop/app/chooser_folder.h"
#include "desktop/controls/window_spacing.h"
#include "desktop/options/option_texts.h"
#include "desktop/options/window/option_message.h"
#include "desktop/options/window/page_layout.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"

namespace qr::desktop::options {
namespace {

// Follows links, so a link to a program passes. The regular-file test is needed because folders
// usually carry the execute bit too and would pass access() alone.
bool is_executable_file(const std::string& host_path) {
  struct stat st {};
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(host_path.c_str(), X_OK) == 0;
}

// The file dialog of Browse, from `folder`.
std::optional<std::string> program_file_dialog(wxWindow* parent, const std::string& folder) {
  // The first filter lets every file through, so a pick may still be something that cannot be run;
  // pick_program() tests for that.
  wxFileDialog dialog(parent, wxFileSelectorPromptStr, wx_text(folder), "",
                      "Programs|*|Scripts|*.sh", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return utf8(dialog.GetPath());
}

const char* intro_of(custom_page::which pairs) {
  switch (pairs) {
    case custom_page::which::backup:
      return "Enter the command(s) or program(s) you want executed before or after a backup "
             "operation.";
    case custom_page::which::restore:
      return "Enter the command(s) or program(s) you want executed before or after a restore "
             "operation.";
    default:
      return "Enter the command(s) or program(s) you want executed before or after a backup or "
             "restore operation.";
  }
}

}  // namespace

custom_page::custom_page(wxWindow* parent, const option_session& session, which pairs)
    : option_page(parent, session), choose_file(program_file_dialog), pairs_(pairs) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  add_label(this, sizer, wxID_ANY, intro_of(pairs));
  using R = OptionsRecord;
  // Each pair is left out only for the opposite kind, so backup_and_restore gets both boxes.
  if (pairs != which::restore) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Backup");
    add_pair(box->GetStaticBox(), box, 1719, 1723, 1720, 1724, &R::Bck_Run_Before,
             &R::Bck_Run_After);
    sizer->Add(box, 0, wxALL | wxEXPAND, FromDIP(row_border));
  }
  if (pairs != which::backup) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Restore");
    add_pair(box->GetStaticBox(), box, 1682, 1686, 1683, 1687, &R::Res_Run_Before,
             &R::Res_Run_After);
    sizer->Add(box, 0, wxALL | wxEXPAND, FromDIP(row_border));
  }
  set_page_rows(sizer);
}

void custom_page::add_pair(wxWindow* box, wxSizer* sizer, int before_id, int before_browse,
                           int after_id, int after_browse, std::string OptionsRecord::*before,
                           std::string OptionsRecord::*after) {
  for (auto [id, browse, option, label] :
       {std::tuple{before_id, before_browse, before, "Run Before Command(s)"},
        std::tuple{after_id, after_browse, after, "Run After Command(s)"}}) {
    sizer->Add(new wxStaticText(box, wxID_ANY, label), 0, wxLEFT | wxTOP, FromDIP(row_border));
    wxTextCtrl* field = add_field(box, sizer, id, "", "", browse);
    fields_.push_back({option, field});
    // add_field() has to come first, as it is given the id by which the button is looked up here.
    // The field pointer is captured by value because the loop variable ends with each turn.
    box->FindWindow(browse)->Bind(wxEVT_BUTTON, [this, field](wxCommandEvent&) {
      const std::string program = pick_program();
      if (!program.empty()) field->SetValue(wx_text(program));
    });
  }
}

// Asks again after each refused file until one is executable or the dialog is cancelled. An empty
// choose_file counts as a cancel.
std::string custom_page::pick_program() {
  // The engine runs the command as it is: a file it cannot execute is refused here, with the
  // reason, rather than when the job starts.
  while (const std::optional<std::string> picked =
             choose_file ? choose_file(this, chooser_folder(fs::program_folder_host())) : std::nullopt) {
    if (is_executable_file(*picked)) {
      std::u16string windows;
      // A file that has no Windows path keeps its host path instead of being lost.
      return fs::to_windows_path(*picked, windows) == fs::ok ? fs::to_utf8(windows) : *picked;
    }
    show_message(this, not_a_program_text(*picked), wxOK | wxICON_WARNING);
  }
  return {};
}

// Looked up on each call, so the session's pointer for this kind of page must be valid at both
// load and store.
OptionsRecord& custom_page::record() const {
  return pairs_ == which::backup_and_restore ? *session_.default_options : *session_.job_options;
}

void custom_page::load() {
  for (const command_field& f : fields_) f.field->SetValue(wx_text(record().*f.option));
}

// Writes just the members that have a field: a backup page leaves the restore commands of the job
// record as they were.
void custom_page::store() {
  for (const command_field& f : fields_) record().*f.option = utf8(f.field->GetValue());
}

}  // namespace qr::desktop::options
