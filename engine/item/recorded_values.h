#pragma once
// What a restore or a verify says of an item's recorded values that its properties record
// holds damaged (bundle::damaged_values). A damaged value is not used: the item's data is
// restored as the set holds it, and each damaged value is named as a missing modification time
// is (a warning that ends the job with errors), in a restore and a verify alike. A damaged
// modification time is said by the words for a missing one (it has the restore's time); a
// damaged size, of the item or of its ACL side stream, leaves nothing to tell how much of it
// the set holds: the item is damaged, and its reader says so.

#include <string>

#include "engine/bundle/properties_record.h"
#include "engine/bundle/transport_record.h"
#include "engine/item/item_job.h"

namespace qr::engine {

// Whether the record's damage takes the item with it: its size or its ACL size is damaged.
bool sizes_damaged(const bundle::damaged_values& damaged);

// Names each damaged value but the sizes and the modification time, with the item's `target`
// (where a restore puts it, or what a verify compares it with). Of an item a restore did not
// choose (`chosen` false), the report is held as passed_damage.h says.
void report_damaged_values(bundle::BUNDLE_TRANSPORT_S& t, item_job& job,
                           const bundle::damaged_values& damaged, bool folder, bool verify,
                           const std::string& target, bool chosen);

}  // namespace qr::engine
