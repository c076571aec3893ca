// The plug-in's one export: every request of the engine arrives here.

#include "plugins/sysstate/sysstate_entry.h"

#include <chrono>
#include <thread>

#include "catalog/qrcatalog.h"
#include "engine/plugin_imports.h"
#include "plugins/sysstate/component_probe.h"
#include "plugins/sysstate/drivers.h"
#include "plugins/sysstate/item_scheme.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/staging_folder.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/system_info.h"

namespace qr::sysstate {
namespace {

// The probe comes before fill_options, which passes on the flags it found. The last call fills the
// shared system record for the work that follows binding.
void bind(bundle::BUNDLE_TRANSPORT_S& t) {
  bundle::set_field(t.tag, plugin_tag);
  component_set flags{};
  probe_components(flags, t);
  fill_options(flags, t.options);
  create_staging_folder();
  GetSysStructVal(&siStruct());
}

// The totals start at zero because the answer of GetSysStateSize is not looked at: what the two
// variables hold afterwards is what gets reported.
void size(bundle::BUNDLE_TRANSPORT_S& t) {
  int bytes = 0, files = 0;
  GetSysStateSize(bytes, files);
  create_staging_folder();
  t.file_count = int64_t(files);
  t.byte_count = int64_t(bytes);
}

}  // namespace

// Handed out by reference, so a caller can change the wait for later backups.
std::chrono::milliseconds& backup_pause() {
  static std::chrono::milliseconds pause{2000};
  return pause;
}

int operation(bundle::BUNDLE_TRANSPORT_S* t) {
  if (t == nullptr) return not_mine;
  // Answered ahead of the path check, since binding concerns the plug-in and no item.
  if (t->op == request_bind) {
    bind(*t);
    return handled;
  }
  // Sorts out other request codes before the path is touched, so a record meant for another
  // plug-in goes back unchanged.
  switch (t->op) {
    case request_backup:
    case request_info:
    case request_prepare:
    case request_restore:
    case request_size:
    case request_verify:
      break;
    default:
      return not_mine;
  }
  // Ends the path inside its field before it is read as a string.
  t->path[sizeof t->path - 1] = '\0';
  if (!plugins::is_own_item(plugin_tag, t->path)) return not_mine;
  switch (t->op) {
    case request_backup:
      set_status("Preparing to backup System State...");
      transport_message(*t, "Preparing System State for Backup...\n");
      std::this_thread::sleep_for(backup_pause());
      backup_system_state(*t);
      return handled;
    case request_info:
      bundle::set_field(t->description, file_prefix);
      return handled;
    case request_prepare: {
      component_set flags{};
      probe_components(flags, *t);
      return handled;
    }
    case request_restore:
      QrRestoreFile(t, bundle_name);
      restore_system_state(*t);
      return handled;
    case request_size:
      size(*t);
      return handled;
    // Of the codes let through above only verify gets here; the comparison's own result is the
    // answer.
    default:  // verify
      return QrRestoreFile(t, bundle_name);
  }
}

}  // namespace qr::sysstate
