/*
 * Keeps the last accepted time next to an editable text, and passes each edit through parse, store
 * and rewrite. Leaving the field or pressing Enter commits what was typed; the arrow keys and the
 * spin button step one part of it. Text that does not read as a time falls back to the stored one,
 * so the picker holds a time at any moment.
 */
#include "desktop/controls/clock_picker.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

namespace qr::desktop {

clock_picker::clock_picker(wxWindow* parent, wxWindowID id, clock_setting setting,
                           const wxDateTime& value)
    : wxPanel(parent, id), setting_(setting) {
  text_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  // Room for the widest text of the clock.
  text_->SetInitialSize(text_->GetSizeFromText(wxString::FromUTF8(
      clock_text({23, 59}, clock_setting{setting.twenty_four_hour, setting.am_pm}) + "00")));
  spin_ = new wxSpinButton(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  // The button's own position is not read, just the direction of each click; the wide range keeps
  // it from stopping at an end.
  spin_->SetRange(-1000000, 1000000);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(text_, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(spin_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(2));
  SetSizerAndFit(row);

  text_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    commit();
  });
  text_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& e) {
    e.Skip();
    commit();
  });
  text_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    // Up and Down are not skipped, so the text control does not also move the caret, which decides
    // the part to step.
    if (e.GetKeyCode() == WXK_UP || e.GetKeyCode() == WXK_DOWN) {
      step(e.GetKeyCode() == WXK_UP ? 1 : -1);
      return;
    }
    e.Skip();
  });
  spin_->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { step(1); });
  spin_->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { step(-1); });
  SetValue(value);
}

void clock_picker::SetValue(const wxDateTime& value) {
  // An invalid date leaves the shown time as it was.
  if (!value.IsValid()) return;
  time_ = {value.GetHour(), value.GetMinute()};
  show();
}

wxDateTime clock_picker::GetValue() const {
  // Reads the text without committing it, so asking for the value does not rewrite what the user
  // is typing.
  const clock_time t = typed();
  wxDateTime day = wxDateTime::Today();
  day.SetHour(wxDateTime::wxDateTime_t(t.hour));
  day.SetMinute(wxDateTime::wxDateTime_t(t.minute));
  return day;
}

clock_time clock_picker::typed() const {
  return parse_clock_text(text_->GetValue().utf8_string(), setting_, time_).value_or(time_);
}

void clock_picker::show() { text_->ChangeValue(wxString::FromUTF8(clock_text(time_, setting_))); }

void clock_picker::commit() {
  time_ = typed();
  show();
}

void clock_picker::step(int by) {
  // The part is taken from the old text and caret, before show() replaces the text. With the caret
  // in the minutes of "9:59 PM", Up gives "9:00 PM" and the caret lands at 2, just after the
  // colon.
  const clock_part part =
      clock_part_at(text_->GetValue().utf8_string(), size_t(text_->GetInsertionPoint()));
  time_ = step_clock(typed(), part, by);
  show();
  // The caret stays in the part it stepped.
  const std::string shown = text_->GetValue().utf8_string();
  const size_t colon = shown.find(':');
  const size_t blank = shown.find(' ');
  long caret = 0;
  if (part == clock_part::minute) caret = long(colon + 1);
  if (part == clock_part::day_half && blank != std::string::npos) caret = long(blank + 1);
  text_->SetInsertionPoint(caret);
}

}  // namespace qr::desktop
