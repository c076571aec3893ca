#pragma once
// Reading a job's script file. A job's script is the service's run copy of it
// (foundation/run_copy.h), in a folder only root reaches: it is read as the service, whoever's
// job runs, by each reader of the job (the script reader, the backup's tree of items). Any
// other script file is read as the calling thread, the job's user.

#include <string>

#include "foundation/unistr.h"
#include "foundation/xml_doc.h"

namespace qr::engine {

// load_xml_file of `path` (root macros expanded), in the service's scope when `path` is the
// run copy of the job `job_key`. load_xml_file's results.
int load_job_script(const unistr& path, const std::string& job_key, xml_doc& document);

}  // namespace qr::engine
