#pragma once
// The backup or restore privilege raised on the calling thread for as long as the object
// lives, and dropped on every way out. Holds nest: an inner hold of the privilege already held
// neither raises nor drops it, so a probe run inside the backup does not take the privilege
// away from the steps after it. A raise that fails (the job's user is not entitled) is
// reported once and the work goes on with the user's own rights.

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
  bool outermost_ = false;
  bool raised_ = false;
};

}  // namespace qr::sysstate
