#pragma once
// Which system-state components this computer has, in the order of the options block: Active
// Directory, Certificate Services, COM+ class registration database, Cluster Service, the
// registry (always) and SysVol.

#include <array>
#include <cstdint>

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

enum component_flag {
  flag_directory,
  flag_certificates,
  flag_complus,
  flag_cluster,
  flag_registry,
  flag_sysvol
};
inline constexpr size_t component_flags = 6;
using component_set = std::array<bool, component_flags>;

// Runs under the backup privilege; answers 1.
int probe_components(component_set& flags, bundle::BUNDLE_TRANSPORT_S& t);

// The options block of the bind: the number of flags, then one byte each, the rest 0.
void fill_options(const component_set& flags, uint8_t (&options)[64]);

}  // namespace qr::sysstate
