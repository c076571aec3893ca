#pragma once
// The scan item memory: the record of the item the tree scan handed out last, and what its
// listing found of it, so that the bundle storing it takes the record without a second
// directory search and opens the file where it was listed. Job thread only.

#include "engine/item/scanned_file.h"
#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

// `found`: what the listing found of the item (null: nothing beyond its record).
void remember_scan_item(const file_info& info, const unistr& path,
                        const scanned_file* found = nullptr);
// True (with the record) when the path is exactly the remembered one.
bool find_scan_item(const unistr& path, file_info& info);
// What the listing found of the remembered item when the path is exactly its path; else null.
// Valid until the next remember_scan_item or forget_scan_item.
const scanned_file* scanned_item(const unistr& path);
void forget_scan_item();

}  // namespace qr::engine
