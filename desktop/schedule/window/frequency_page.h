#pragma once
// The frequency pages: one panel per schedule kind with that kind's fields (none for the
// choose page and the one-time page). The Schedule Options dialog shows one of them in its
// tab; the wizard's Backup Later page hosts the same panels. A page holds no behaviour beyond
// its fields: the host reads what was typed (entry()) and the model checks it.
//
// Each number field is a text field with a spin button beside it. The spin offers its range
// and writes its value into the field; the field keeps whatever was typed, which the checks
// refuse when it is out of range (frequency_entry.h).

#include <array>

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "desktop/schedule/frequency_entry.h"

namespace qr::desktop::schedule {

// The fields' window ids: fixed numbers, by which the pages' hosts and the tests find each field.
namespace page_id {
inline constexpr int choose_text = 1077;
inline constexpr int one_time_text = 1076;
inline constexpr int hours = 1156;
inline constexpr int hours_spin = 1157;
inline constexpr int days = 1091;
inline constexpr int days_spin = 1092;
inline constexpr int weeks = 1495;
inline constexpr int weeks_spin = 1496;
inline constexpr int day_of_month = 1114;
inline constexpr int day_of_month_spin = 1115;
inline constexpr int months = 1117;
inline constexpr int months_spin = 1118;
// Sunday to Saturday.
inline constexpr int weekdays[7] = {1069, 1151, 1071, 1167, 1170, 1171, 1172};
}  // namespace page_id

class frequency_page : public wxPanel {
 public:
  frequency_page(wxWindow* parent, schedule_kind kind);

  schedule_kind kind() const { return kind_; }
  // What the page holds, as typed.
  frequency_entry entry() const;
  // Shows an entry's fields (of this page's kind).
  void show_entry(const frequency_entry& entry);

 private:
  wxTextCtrl* add_number(wxSizer* row, int id, int spin_id, field_range range);

  schedule_kind kind_;
  wxTextCtrl* interval_ = nullptr;
  wxTextCtrl* day_of_month_ = nullptr;
  std::array<wxCheckBox*, 7> days_{};
};

}  // namespace qr::desktop::schedule
