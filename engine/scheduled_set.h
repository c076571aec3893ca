#pragma once
// Set names of backups. A schedule that keeps its old sets names each run's set by the date
// and time it ran ("Daily (Dec  3 2026 3.07PM).qk7"). A schedule that overwrites, and any
// backup to a set file on a fixed disk, writes the new set beside the old one under a working
// name and puts it in the old one's place only once it has closed well, so a failed, stopped
// or killed run never costs the last good set.

#include <ctime>
#include <string>

#include "foundation/unistr.h"

namespace qr::engine {

// The open text with ".qk7" taken off, the date suffix of `local` added and ".qk7" put back.
unistr dated_set_name(const unistr& open_text, const std::tm& local);

// The working name a scheduled overwrite writes to ("disk://D:\Sets\Daily.qk7" gives
// "disk://D:\Sets\Daily~new.qk7"; its spans follow it as "Daily~new_002.qk7").
unistr overwrite_work_url(const unistr& device_url);

// Whether the new set may take the place of what is at the set file's name of a disk URL:
// nothing, or the job user's own regular file of one name (in a folder others may write,
// another's file or a link there is not the user's to replace).
bool set_file_replaceable(const unistr& device_url);

// After the new set closed well: removes the old set file and its spans (names compared
// exactly, never as wildcard patterns) and moves every set file of the working name into
// their place. False when a file could not be moved.
bool replace_with_work_set(const unistr& device_url);

// Removes the set file of a disk URL and every span beside it (a stopped or failed set).
void remove_set_files(const unistr& device_url);

}  // namespace qr::engine
