/*
 * Loads a job's script, holding the service's scope until the load returns when the path is that
 * job's run copy.
 */
#include "engine/script/script_file.h"

#include <optional>

#include "foundation/run_copy.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {

int load_job_script(const unistr& path, const std::string& job_key, xml_doc& document) {
  std::optional<sec::service_scope> as_service;
  if (!job_key.empty() && run_copy_key(path.str()) == job_key) as_service.emplace();
  return load_xml_file(path, document);
}

}  // namespace qr::engine
