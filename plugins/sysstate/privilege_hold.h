#pragma once
// The backup or restore privilege raised on the calling thread for as long as the object
// lives; on every way out the thread's effective capabilities go back to what they were when
// the outermost hold began. The service's own threads run as root with every capability, and
// a hold on one of them (the plug-in's probe runs while the service binds its plug-ins) must
// leave them so: threads the service starts later inherit them. Holds nest: an inner hold of
// the privilege already held neither raises nor puts anything back, so a probe run inside the
// backup does not take the privilege away from the steps after it. A raise that fails (the
// job's user is not entitled) is reported once and the work goes on with the user's own
// rights.

#include <optional>

#include "engine/bundle/transport_record.h"
#include "platform/security/privileges.h"

namespace qr::sysstate {

class privilege_hold {
 public:
  privilege_hold(sec::privilege p, bundle::BUNDLE_TRANSPORT_S& t);
  ~privilege_hold();
  privilege_hold(const privilege_hold&) = delete;
  privilege_hold& operator=(const privilege_hold&) = delete;

  bool raised() const { return raised_; }

 private:
  std::optional<sec::effective_capabilities> before_;  // the outermost hold's
  bool raised_ = false;
};

}  // namespace qr::sysstate
