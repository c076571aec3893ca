// The exported entries of bndlegacy: the bundle plug-in's `operation`, the stand-alone
// listing `main_duv` and the debug printer `duv_pdbg`.

#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/bundle/transport_record.h"
#include "engine/plugin_imports.h"
#include "plugins/legacy/debug_printer.h"
#include "plugins/legacy/listing.h"

// The library also serves callers without the engine (main_duv): the engine's message
// function binds when the process has one and is null otherwise.
#pragma weak QrTransportMessage

namespace {

using qr::bundle::BUNDLE_TRANSPORT_S;

constexpr int32_t op_bind = '?';
constexpr int32_t op_backup = 'B';
constexpr int32_t op_restore = 'R';
constexpr int32_t op_verify = 'V';
constexpr int32_t first_op = 63;
constexpr int32_t last_op = 86;
constexpr int not_handled = 1;

constexpr char plugin_tag[] = "$duv$duv://";
constexpr char backup_message[] = "(Legacy DUV File Reader)\n";

// Where a path's scheme starts: after "$name$" when the text begins with '$' (nullptr when
// the second '$' is missing).
const char* scheme_start(const char* text) {
  if (text[0] != '$') return text;
  const char* second = std::strchr(text + 1, '$');
  return second != nullptr ? second + 1 : nullptr;
}

// "duv://" of "$duv$duv://x"; empty when there is no "://".
std::string scheme_of(const char* text) {
  const char* start = scheme_start(text);
  if (start == nullptr) return {};
  const char* colon = std::strchr(start, ':');
  if (colon == nullptr || std::strncmp(colon, "://", 3) != 0) return {};
  return std::string(start, static_cast<size_t>(colon + 3 - start));
}

std::string set_path_of(const char* item) {
  const char* start = scheme_start(item);
  if (start == nullptr) return item;
  const char* colon = std::strchr(start, ':');
  if (colon == nullptr || std::strncmp(colon, "://", 3) != 0) return item;
  return colon + 3;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int operation(BUNDLE_TRANSPORT_S* t) {
  if (t == nullptr || t->op < first_op || t->op > last_op) return not_handled;
  char path[sizeof t->path + 1] = {};
  std::memcpy(path, t->path, sizeof t->path);
  switch (t->op) {
    case op_bind:
      qr::bundle::set_field(t->tag, plugin_tag);
      return 0;
    case op_backup:
      // Nothing is backed up; the item only has to be ours.
      if (scheme_of(path) != scheme_of(plugin_tag)) return 1;
      if (QrTransportMessage != nullptr) QrTransportMessage(t, backup_message);
      return 0;
    case op_restore:
      qr::legacyset::duv_restore(set_path_of(path));
      return 0;
    case op_verify:
      return 0;
    default:
      return not_handled;
  }
}

extern "C" __attribute__((visibility("default"))) int main_duv(const char* set_path,
                                                              int stop_early) {
  return qr::legacyset::main_duv_listing(set_path != nullptr ? set_path : "", stop_early);
}

extern "C" __attribute__((visibility("default"))) int duv_pdbg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = qr::legacyset::duv_vpdbg(format, args);
  va_end(args);
  return n;
}
