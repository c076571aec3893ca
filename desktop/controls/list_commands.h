#pragma once
// What a list's item commands (Delete, Properties, Open...) and its empty-list hint show for
// the rows it holds and the rows selected: a command that acts on rows is offered only while
// there is a row to act on, and an empty list says why it is empty instead of staying blank.

#include <cstddef>

namespace qr::desktop {

struct list_state {
  size_t rows = 0;
  size_t selected = 0;
};

// Whether a command on the selected rows is enabled.
bool item_command_enabled(const list_state& list);
// Whether the list shows its hint.
bool empty_hint_shown(const list_state& list);

}  // namespace qr::desktop
