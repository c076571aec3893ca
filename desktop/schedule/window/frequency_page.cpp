#include "desktop/schedule/window/frequency_page.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace qr::desktop::schedule {
namespace {

wxStaticText* label(wxWindow* parent, const char* text, int id = wxID_ANY) {
  return new wxStaticText(parent, id, wxString::FromUTF8(text));
}

void add_label(wxWindow* parent, wxSizer* row, const char* text) {
  row->Add(label(parent, text), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxLEFT, parent->FromDIP(4));
}

// What a number field adds around its text: the theme's padding and frame, and a little.
constexpr int number_frame = 28;

constexpr const char* weekday_names[7] = {"&Sunday",   "&Monday", "&Tuesday", "&Wednesday",
                                          "T&hursday", "&Friday", "S&aturday"};

}  // namespace

frequency_page::frequency_page(wxWindow* parent, schedule_kind kind)
    : wxPanel(parent, wxID_ANY), kind_(kind) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const int gap = FromDIP(8);
  switch (kind) {
    case schedule_kind::none:
      sizer->Add(label(this, "Select the desired backup job schedule frequency from the control "
                             "above.", page_id::choose_text), 0, wxALL, gap);
      break;
    case schedule_kind::one_time:
      sizer->Add(label(this, "To schedule a one-time backup, please make sure that you have "
                             "entered the desired start date and time above.",
                       page_id::one_time_text), 0, wxALL, gap);
      break;
    case schedule_kind::hourly:
      sizer->Add(label(this, "Please set a time range for hourly backups."), 0, wxALL, gap);
      add_label(this, row, "Repeat backup every");
      interval_ = add_number(row, page_id::hours, page_id::hours_spin, hours_range);
      add_label(this, row, "hour(s)");
      sizer->Add(row, 0, wxLEFT | wxRIGHT, gap);
      break;
    case schedule_kind::daily:
      add_label(this, row, "Backup every");
      interval_ = add_number(row, page_id::days, page_id::days_spin, days_range);
      add_label(this, row, "Day(s)");
      sizer->Add(row, 0, wxALL, gap);
      break;
    case schedule_kind::weekly: {
      add_label(this, row, "Backup every");
      interval_ = add_number(row, page_id::weeks, page_id::weeks_spin, weeks_range);
      add_label(this, row, "week(s) on:");
      sizer->Add(row, 0, wxALL, gap);
      auto* days = new wxGridSizer(4, FromDIP(4), gap);
      for (int d = 0; d < 7; ++d) {
        days_[size_t(d)] = new wxCheckBox(this, page_id::weekdays[d], weekday_names[d]);
        days->Add(days_[size_t(d)]);
      }
      sizer->Add(days, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap);
      break;
    }
    case schedule_kind::monthly:
      add_label(this, row, "Day");
      day_of_month_ = add_number(row, page_id::day_of_month, page_id::day_of_month_spin,
                                 day_of_month_range);
      add_label(this, row, "of every");
      interval_ = add_number(row, page_id::months, page_id::months_spin, months_range);
      add_label(this, row, "month(s)");
      sizer->Add(row, 0, wxALL, gap);
      break;
  }
  if (kind == schedule_kind::none || kind == schedule_kind::one_time) delete row;  // unused
  // The sentences are longer than a host's tab is wide: they break inside it, beside the gaps
  // and the tab's own border.
  const int width = parent->GetSize().x - 2 * gap - FromDIP(24);
  for (int id : {page_id::choose_text, page_id::one_time_text})
    if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(id)); text && width > FromDIP(100))
      text->Wrap(width);
  SetSizer(sizer);
}

wxTextCtrl* frequency_page::add_number(wxSizer* row, int id, int spin_id, field_range range) {
  auto* field = new wxTextCtrl(this, id, "1", wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
  // Room for a digit more than its largest value, inside the padding and frame of the
  // theme (18 pixels in GTK's own): a field of two digits' room read as cramped.
  const wxString widest = wxString::Format("%d", range.high * 10);
  field->SetInitialSize(wxSize(field->GetTextExtent(widest).x + FromDIP(number_frame), -1));
  auto* spin = new wxSpinButton(this, spin_id, wxDefaultPosition, wxDefaultSize,
                                wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin->SetRange(range.low, range.high);
  spin->SetValue(1);
  // The spin follows what is typed when it is a value the spin offers, so its arrows step
  // from there; an arrow writes the spin's value into the field.
  field->Bind(wxEVT_TEXT, [field, spin, range](wxCommandEvent&) {
    const int typed = field_value(field->GetValue().utf8_string());
    if (typed >= range.low && typed <= range.high) spin->SetValue(typed);
  });
  spin->Bind(wxEVT_SPIN, [field](wxSpinEvent& e) {
    field->ChangeValue(wxString::Format("%d", e.GetPosition()));
  });
  row->Add(field, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(4));
  return field;
}

frequency_entry frequency_page::entry() const {
  frequency_entry e;
  e.kind = kind_;
  if (interval_) e.interval = interval_->GetValue().utf8_string();
  if (day_of_month_) e.day_of_month = day_of_month_->GetValue().utf8_string();
  for (size_t d = 0; d < 7; ++d) e.days[d] = days_[d] && days_[d]->GetValue();
  return e;
}

void frequency_page::show_entry(const frequency_entry& e) {
  if (interval_) interval_->SetValue(wxString::FromUTF8(e.interval));
  if (day_of_month_) day_of_month_->SetValue(wxString::FromUTF8(e.day_of_month));
  for (size_t d = 0; d < 7; ++d)
    if (days_[d]) days_[d]->SetValue(e.days[d]);
}

}  // namespace qr::desktop::schedule
