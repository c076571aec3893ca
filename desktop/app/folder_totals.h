#pragma once
// The selection totals' walk: how many files, and how many bytes, a folder holds that pass
// the job's filters, counted the way the job will store them. Folders that fail the filters
// are not entered, and a symbolic link is counted as the item it is (its target text), never
// entered, so a link loop cannot keep the walk going.
//
// The walk runs on the selection-totals worker; the user-interface thread stops it through
// `cancel`, which is read before and after every entry. The totals keep what was added
// before the stop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include "desktop/app/file_filters.h"

namespace qr::desktop {

// Adds every file below the folder of `pattern` (a Windows folder followed by "\*.*") that
// passes `filter` to `files` and its size to `bytes`, recursively.
void SumFolderFiles(std::u16string_view pattern, uint64_t* files, uint64_t* bytes,
                    const file_filter& filter, const std::atomic<bool>& cancel);

// The same walk handing each file's size to `add`, so that a counter that others read while
// it runs can keep its figures under its own lock.
using file_size_sink = std::function<void(uint64_t size)>;
void SumFolderFiles(std::u16string_view pattern, const file_size_sink& add,
                    const file_filter& filter, const std::atomic<bool>& cancel);

}  // namespace qr::desktop
