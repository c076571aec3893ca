#include "monitor/stop_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/controls/message_dialog.h"
#include "monitor/progress_texts.h"

namespace qr::monitor {
namespace {

enum dialog_id : int {
  id_stop_now = 219,
  id_finish_file = 220,
};

bool confirmed(wxWindow* owner);

// A small modal box of texts and a column of buttons; each button ends it with its id
// (a button in `confirm_first` only after a Yes to "Are you sure?") and closing it ends it with
// `closed_id`.
class choice_dialog : public wxDialog {
 public:
  choice_dialog(wxWindow* owner, const char* title, std::initializer_list<const char*> texts,
                std::initializer_list<std::pair<int, const char*>> buttons,
                int closed_id, std::initializer_list<int> confirm_first = {})
      : wxDialog(owner, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxCLOSE_BOX) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const char* text : texts) column->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 8);
    auto* group = new wxBoxSizer(wxVERTICAL);
    for (const auto& [id, label] : buttons) {
      auto* b = new wxButton(this, id, label);
      group->Add(b, 0, wxALL | wxEXPAND, 4);
      const bool ask = std::find(confirm_first.begin(), confirm_first.end(), id) !=
                       confirm_first.end();
      b->Bind(wxEVT_BUTTON, [this, id = id, ask](wxCommandEvent&) {
        if (!ask || confirmed(this)) EndModal(id);
      });
    }
    column->Add(group, 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(column);
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CLOSE_WINDOW, [this, closed_id](wxCloseEvent&) { EndModal(closed_id); });
    Bind(wxEVT_CHAR_HOOK, [this, closed_id](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_ESCAPE)
        EndModal(closed_id);
      else
        e.Skip();
    });
    CentreOnParent();
  }
};

bool confirmed(wxWindow* owner) {
  // Yes stays the default: Return confirms the stop the user has just asked for.
  desktop::message_dialog confirm(owner, confirm_title, confirm_text,
                                  {desktop::message_answer::yes, desktop::message_answer::no},
                                  desktop::message_answer::yes, wxICON_QUESTION);
  return confirm.ShowModal() == wxID_YES;
}

}  // namespace

std::optional<stop_mode> ask_stop_choice(wxWindow* owner) {
  choice_dialog paused(owner, paused_dialog_title, {paused_dialog_text, paused_dialog_question},
                       {{wxID_CANCEL, resume_normally_label},
                        {id_stop_now, stop_immediately_label},
                        {id_finish_file, finish_file_label}},
                       wxID_CANCEL, {id_stop_now, id_finish_file});
  switch (paused.ShowModal()) {
    case id_stop_now:
      return stop_now;
    case id_finish_file:
      return stop_after_file;
    default:
      return std::nullopt;
  }
}

}  // namespace qr::monitor
