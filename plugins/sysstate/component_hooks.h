#pragma once
// Connects the drivers' hooks (outside_components.h) to the components this plug-in carries:
// the registry, and the directory, certificate, cluster and COM+ databases through their
// providers. The library does it when it is loaded; tests of the drivers set hooks of their own.

namespace qr::sysstate {

void install_components();

}  // namespace qr::sysstate
