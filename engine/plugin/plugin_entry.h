#pragma once
// One bound bundle: a plug-in library or one of the engine's own bundles. Both are one entry
// point, `operation`, over a transport record; binding asks the bundle for its tag ('?') and
// its description ('P').

#include <string>

#include "engine/bundle/transport_record.h"

namespace qr::engine {

// The entry point a bundle plug-in exports as "operation" (C linkage).
using bundle_operation = int (*)(bundle::BUNDLE_TRANSPORT_S*);

// Operation letters of the plug-in interface beyond those the stream uses.
inline constexpr int32_t op_bind = '?';
inline constexpr int32_t op_describe = 'P';
inline constexpr int32_t op_size = 'S';
inline constexpr int32_t op_query = 'Q';

inline constexpr int bundle_handled = 0;
inline constexpr int bundle_not_mine = 1;

struct plugin_entry {
  plugin_entry() = default;
  ~plugin_entry() { unload(); }
  plugin_entry(const plugin_entry&) = delete;
  plugin_entry& operator=(const plugin_entry&) = delete;

  // Loads the library at the host path (already found trustworthy) and binds it: 0, or -1
  // with nothing kept but `load_error` when it does not load or has no "operation".
  int load(const std::string& host_file);
  // Binds an engine bundle.
  void bind_internal(bundle_operation entry);
  // Asks the bundle for its tag and description, logs the binding and works out the prefix.
  void bind();
  // Frees the library and the texts; the entry no longer answers.
  void unload();

  std::string tag;
  std::string description;
  std::string file;    // the library's file name (external bundles)
  std::string prefix;  // the tag up to and including its second '$'; empty without one
  int debug = 0;       // the file name ends in 'd' before its extension
  int external = 0;
  std::string load_error;  // why the last load failed (an engine function missing, ...)
  void* library = nullptr;
  bundle_operation operation = nullptr;
};

// The tag up to and including its second '$' ("$raw$file://" gives "$raw$"); empty when the
// text does not begin with '$' or has no second one.
std::string tag_prefix(const std::string& tag);
// The scheme of an item text or tag: after an optional "$name$", up to and including "://";
// for a text without '$' form and without "://" the whole text.
std::string tag_scheme(const std::string& text);

}  // namespace qr::engine
