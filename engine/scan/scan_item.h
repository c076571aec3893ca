#pragma once
// The scan item memory: the record of the item the tree scan handed out last, so that the
// bundle storing it takes the record without a second directory search. Job thread only.

#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

void remember_scan_item(const file_info& info, const unistr& path);
// True (with the record) when the path is exactly the remembered one.
bool find_scan_item(const unistr& path, file_info& info);
void forget_scan_item();

}  // namespace qr::engine
