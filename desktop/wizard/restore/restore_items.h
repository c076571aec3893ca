#pragma once
// The restore wizard's items page without its window: "Restore all data", and what leaving
// the page with Next records in the wizard's job.
//
// Next takes the selection afresh each time: both path lists are emptied before the chosen
// paths go in, so going back and forth never lists a path twice. An enciphered set needs its
// key; when the user cancels the key prompt the page stays, and no key (neither the one
// cancelled nor one of an earlier set) stays behind in the job. The totals are 64-bit.
//
// User-interface thread; the selection database's restore table and the catalogue's listings
// of the set (opened for browsing by the catalogue explorer) are used.

#include <cstdint>
#include <functional>
#include <string>

#include "desktop/app/wizard_job.h"

namespace qr::desktop {

// "Restore all data": records the set's common top-level paths in the restore table and ticks
// every selectable row. `list_row` gives the list's row of a name (-1 when none).
void record_whole_set(const std::string& set_key,
                      const std::function<int32_t(const std::string& name)>& list_row);

// Asks for an enciphered set's key: false on Cancel, else `key` holds what was typed.
using key_prompt = std::function<bool(std::string& key)>;

enum class items_outcome {
  moved_on,          // the job holds the selection; go to the destination page
  nothing_selected,  // nothing is ticked: stay (message 421)
  key_cancelled,     // the key prompt was cancelled: stay
};

// What the page chose when Next was pressed.
struct items_choice {
  std::string set_key;  // eight hexadecimal digits
  bool restore_all = false;
  int acl = 0;
};

// Records the page's choice, the selection and the set's facts in `fields`.
items_outcome leave_items_page(const items_choice& choice, WizardRestoreFields& fields,
                               const key_prompt& ask_key);

// The part of Next that needs no catalogue: the selection replaces the lists.
void take_selection(WizardRestoreFields& fields, restore_selection selection);

}  // namespace qr::desktop
