/*
 * Asks each optional component whether it exists and packs the answers into the options block. A
 * component with no presence hook counts as absent, and the registry is set without a question.
 */
#include "plugins/sysstate/component_probe.h"

#include <cstring>

#include "plugins/sysstate/file_components.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/privilege_hold.h"

namespace qr::sysstate {
namespace {

bool asks(const outside_database& db, bundle::BUNDLE_TRANSPORT_S& t) {
  return db.present && db.present(t);
}

}  // namespace

int probe_components(component_set& flags, bundle::BUNDLE_TRANSPORT_S& t) {
  // The privilege is held by this object until the function returns, so it covers all the probes.
  const privilege_hold backup(sec::privilege::backup, t);
  const outside_components& c = components();
  flags = {};
  flags[flag_directory] = asks(c.active_directory, t);
  flags[flag_certificates] = asks(c.certificates, t);
  flags[flag_cluster] = asks(c.cluster, t);
  flags[flag_complus] = asks(c.complus, t);
  std::string sysvol;
  flags[flag_sysvol] = get_sysvol_path(sysvol);
  flags[flag_registry] = true;
  return 1;
}

void fill_options(const component_set& flags, uint8_t (&options)[64]) {
  std::memset(options, 0, sizeof options);
  options[0] = uint8_t(component_flags);
  // Flag i lands in byte i + 1, after the count: flag_complus (2) is options[3], and flag_sysvol
  // (5) is options[6].
  for (size_t i = 0; i < component_flags; ++i) options[1 + i] = flags[i] ? 1 : 0;
}

}  // namespace qr::sysstate
