#pragma once
// What the tree scan found of a file, travelling with it to whoever reads and marks it: the
// folder it was listed through (kept open), its name there and its status as the listing read
// it (attributes included). The file is opened once, by that name below that folder, and what
// the listing gave is not asked for again: its status stands for the look an open would take,
// and a change since shows as a change while it was read.

#include <string>

#include "foundation/file_handle.h"
#include "platform/fs/enumeration.h"
#include "platform/fs/file_status.h"

namespace qr::engine {

struct scanned_file {
  fs::shared_listed_folder folder;  // null: the file is reached by its path
  std::string host_name;
  fs::file_status status;

  bool reachable() const { return folder != nullptr && !host_name.empty(); }
  // The listing's status in the form a descriptor gives it.
  file_handle::status handle_status() const;
};

}  // namespace qr::engine
