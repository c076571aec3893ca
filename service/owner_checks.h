#pragma once
// Whether the caller may change what a job left in the shared state: a set of the catalogue,
// or a job log, as the table rules (service/bus_rights.h) of its owner. Each is its own user's,
// as the service recorded it when the job started (engine/job_owners.h). A set or log older
// than those records is the user's who owns its job folder or log file, which that user's job
// made, unless root owns it (root's, or taken over for the service): those are no user's.

#include <string_view>

#include "platform/security/identity.h"

namespace qr::host {

// `data_folder` and `logs_folder` are descriptors of the program folder's Data/ and logs/
// (-1 when they could not be opened: then only the records count).
bool may_change_set(const sec::identity& caller, std::string_view key, int data_folder);
bool may_delete_log(const sec::identity& caller, std::string_view log_name, int logs_folder);

}  // namespace qr::host
