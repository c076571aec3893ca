#include "desktop/controls/list_commands.h"

namespace qr::desktop {

// A selection count the list still reports for rows just emptied out counts for nothing.
bool item_command_enabled(const list_state& list) { return list.rows > 0 && list.selected > 0; }

bool empty_hint_shown(const list_state& list) { return list.rows == 0; }

}  // namespace qr::desktop
