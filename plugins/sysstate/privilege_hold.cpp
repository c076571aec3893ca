/*
 * Counts the holds of each thread, so that the outermost one alone raises and restores while inner
 * ones take over its result.
 */
#include "plugins/sysstate/privilege_hold.h"

#include "platform/security/identity.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

thread_local int depth = 0;
thread_local bool held = false;

}  // namespace

privilege_hold::privilege_hold(sec::privilege p, bundle::BUNDLE_TRANSPORT_S& t) {
  if (depth++ != 0) {
    raised_ = held;
    return;
  }
  // Saved before the raise; having a value also tells the destructor that this hold is the
  // outermost.
  before_.emplace();
  raised_ = sec::keep_privilege(sec::current_identity(), p) == sec::result::ok;
  held = raised_;
  if (!raised_) plugin_message(level_failure, t, "Failed AdjustTokenPrivileges\n");
}

privilege_hold::~privilege_hold() {
  --depth;
  if (!before_) return;
  before_->restore();
  held = false;
}

}  // namespace qr::sysstate
