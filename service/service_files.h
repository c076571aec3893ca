#pragma once
// The files the service itself makes in its folders, named by the code that makes them: what
// the takeover of an installation from before takes as the service's
// (platform/service/folder_takeover.h), and what a restored program database brings.

#include <string>
#include <vector>

#include "platform/service/folder_takeover.h"

namespace qr::host {

// Each place's names: the catalogue's tables and the scheduler's (each with its index and
// memo file in either case, as a table is opened) and the job history a restored program
// database brings into Data/; the copy a backup of the program database takes; a job's
// folder and its tables; a job's log, the history and the lists in logs/; a disc backup's
// stage in Buffered/.
const service::service_files& own_service_files();

// The files a restored program database may hold (own_service_files().catalogue).
const std::vector<std::string>& database_file_names();

}  // namespace qr::host
