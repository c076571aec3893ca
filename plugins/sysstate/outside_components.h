#pragma once
// The components whose copies the plug-in stages through other modules: the registry hives
// and the directory, certificate, cluster and COM+ databases. Each is reached through hooks,
// so that the drivers here do not depend on how a component is built; a database whose
// `present` hook is empty counts as absent, and a registry without hooks answers
// `registry_not_available`. The hooks are set once before the first request.

#include <functional>
#include <string>

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

// The registry command's result when no registry component is carried (ERROR_INVALID_FUNCTION).
inline constexpr int registry_not_available = 1;

// Each step reports its own failures through the transport's messages.
struct outside_database {
  using step = std::function<bool(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t)>;
  std::function<bool(bundle::BUNDLE_TRANSPORT_S& t)> present;  // the probe's question
  std::function<bool(bundle::BUNDLE_TRANSPORT_S& t)> setup;    // empty: nothing can fail
  step backup;   // true: staged
  step restore;  // true: restored
};

struct outside_components {
  // The registry command "b" (back up into the staging folder): 0 or an error code.
  std::function<int(const std::string& staging)> registry_backup;
  // The registry command "r", with whether the directory and certificates were restored.
  std::function<int(const std::string& staging, bool directory, bool certificates)>
      registry_restore;
  outside_database active_directory, certificates, cluster, complus;
};

outside_components& components();

}  // namespace qr::sysstate
