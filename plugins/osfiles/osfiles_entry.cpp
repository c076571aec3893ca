/*
 * Answers requests for single system files, choosing by the op field of the transport record. Bind
 * is answered before the path is looked at; other requests must name an item of this bundle.
 * Restore and verify also put the location through is_safe_location before the engine's file
 * routine is called, while a backup goes to its routine directly.
 */
#include "plugins/osfiles/osfiles_entry.h"

#include "engine/plugin_imports.h"
#include "plugins/sysstate/item_scheme.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::osfiles {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_parent_step(std::string_view location) {
  size_t start = 0;
  // The loop also runs with start equal to the size, where substr is still valid and gives an
  // empty step. Only a whole step counts, so "a..b" passes.
  while (start <= location.size()) {
    size_t end = start;
    while (end < location.size() && !is_separator(location[end])) ++end;
    if (location.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

void refuse(bundle::BUNDLE_TRANSPORT_S& t, std::string_view location) {
  if (t.message == 0) return;
  std::string line = t.op == sysstate::request_verify ? "Verify: " : "Restore: ";
  line += "Refused a system file outside an absolute path: ";
  line += location.substr(0, 400);
  line += "\n";
  QrTransportMessageLine(sysstate::level_failure, &t, line.c_str());
}

}  // namespace

bool is_safe_location(std::string_view location) {
  const bool drive =
      location.size() >= 3 &&
      ((location[0] >= 'A' && location[0] <= 'Z') || (location[0] >= 'a' && location[0] <= 'z')) &&
      location[1] == ':' && is_separator(location[2]);
  const bool share = location.size() >= 3 && is_separator(location[0]) &&
                     is_separator(location[1]) && !is_separator(location[2]);
  return (drive || share) && !has_parent_step(location);
}

int operation(bundle::BUNDLE_TRANSPORT_S* t) {
  if (t == nullptr) return sysstate::not_mine;
  // The path is read as a C string below, so it is terminated here whatever the caller left in it.
  t->path[sizeof t->path - 1] = '\0';
  if (t->op == sysstate::request_bind) {
    bundle::set_field(t->tag, bundle_tag);
    return sysstate::handled;
  }
  if (!plugins::is_own_item(bundle_tag, t->path)) return sysstate::not_mine;
  switch (t->op) {
    case sysstate::request_info:
      bundle::set_field(t->description, description);
      return sysstate::handled;
    case sysstate::request_backup:
      QrBackupFile(t, bundle_name, 1);
      return sysstate::handled;
    case sysstate::request_restore:
    case sysstate::request_verify: {
      const std::string_view location = plugins::item_location(t->path);
      if (!is_safe_location(location)) {
        refuse(*t, location);
        // A refusal counts as handled, so the caller learns of it only through the message.
        return sysstate::handled;
      }
      return QrRestoreFile(t, bundle_name);
    }
    default:
      return sysstate::not_mine;
  }
}

}  // namespace qr::osfiles
