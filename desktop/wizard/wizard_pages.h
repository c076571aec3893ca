#pragma once
// The wizard's twelve pages and the roads between them, in one place: the order the sheet
// builds them in, the order it adds them in, the buttons each page shows, and where Next and
// Back lead from each page. The pages' windows ask here; the restore pages and the completion
// page, built elsewhere, find their neighbours here too.

#include <array>
#include <cstddef>

namespace qr::desktop {

// In the order the sheet constructs the pages (the completion page before the overview).
enum class wizard_page : int {
  welcome,
  operation,
  what,
  select,
  destination,
  options,
  completion,
  overview,
  restore_source,
  restore_items,
  restore_destination,
  restore_completion,
  none,
};
inline constexpr size_t wizard_page_count = size_t(wizard_page::none);

// The order the sheet adds the pages in (the welcome page only when the sheet shows it).
inline constexpr std::array<wizard_page, wizard_page_count> wizard_sheet_order{
    wizard_page::welcome,       wizard_page::operation,           wizard_page::what,
    wizard_page::select,        wizard_page::destination,         wizard_page::options,
    wizard_page::overview,      wizard_page::completion,          wizard_page::restore_source,
    wizard_page::restore_items, wizard_page::restore_destination, wizard_page::restore_completion};

// The button flags a page shows, combined.
inline constexpr int wizard_back = 1, wizard_next = 2, wizard_finish = 4;

// What the roads depend on: the sheet's mode and the job's choices.
struct wizard_road {
  bool show_welcome = true;  // the sheet opened on the welcome page
  bool dr_mode = false;      // opened from the DR link
  int operation = 1;         // 0 restore, 1 backup, 2 DR backup
  bool manual_selection = false;
  bool saved_script = false;
  bool any_choice = false;  // the what page has a choice checked
};

// The buttons of `page` while it is shown.
int wizard_buttons(wizard_page page, const wizard_road& road);

// Where Next leads from `page` (none: the page finishes the wizard).
wizard_page wizard_next_page(wizard_page page, const wizard_road& road);
// Where Back leads from `page` (none: the page is the first).
wizard_page wizard_back_page(wizard_page page, const wizard_road& road);

// The sheet's own state for one run: which pages have been shown (a page entered again is
// refreshed from the job instead of being set up anew), whether a cancel has reset the job,
// and whether the wizard has put its marks into the backup view's selection table.
struct wizard_run {
  std::array<bool, wizard_page_count> shown{};
  bool job_reset = false;
  bool selection_touched = false;

  bool was_shown(wizard_page page) const { return shown[size_t(page)]; }
  void mark_shown(wizard_page page) { shown[size_t(page)] = true; }
};

}  // namespace qr::desktop
