#pragma once
// The lock of a table that several processes of one owner share (the hardware table, the
// drive reservations). The table and its lock live in the owner's folder of named objects
// (platform/sync/object_folder.h), so only the owner's own processes can hold the lock; they
// hold it for a scan of the buses at most. A wait is bounded all the same: one that lasts
// longer gives up and says which lock it waited for and how long.

#include <cstdint>

#include "platform/sync/mutex.h"

namespace qr {

// Takes `lock` (named `lock_name`, guarding `table`), waiting at most `patience_ms`. False,
// with a line on the standard error (the service's journal), when it did not come.
bool take_table_lock(sync::mutex& lock, const char* lock_name, const char* table,
                     uint32_t patience_ms);

}  // namespace qr
