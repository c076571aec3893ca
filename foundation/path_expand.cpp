#include "foundation/path_names.h"
#include "foundation/path_roots.h"

namespace qr {
namespace {

// A pathname holding the local form of `path` (invalid when too long).
pathname local_form(const unistr& path) {
  pathname p;
  if (p.assign(path)) p.to_local();
  return p;
}

unistr& ring_result(const pathname& p) {
  unistr& slot = next_ring_slot();
  if (p.valid()) slot.assign(std::u16string_view(p.text()));
  return slot;
}

}  // namespace

unistr& expand_path(const unistr& path) {
  const pathname p = local_form(path);
  unistr& slot = ring_result(p);
  const std::u16string& text = p.text();
  if (!text.empty() && text[0] == u'~') {
    size_t prefix = 0;
    const root_slot root = find_root(text, prefix);
    if (prefix > 0) {
      unistr expanded(root_value(root));
      expanded.append(std::u16string_view(text).substr(std::min(prefix, text.size())));
      slot.assign(expanded);
    }
  }
  return slot;
}

const char* expand_path_ansi(const char* path) { return expand_path(unistr(path)).ansi(); }

const char16_t* expand_path_wide(const char16_t* path) { return expand_path(unistr(path)).c_str(); }

unistr& dir_name(const unistr& path) {
  pathname p = local_form(path);
  if (p.valid()) p.add_trailing_separator();
  return ring_result(p);
}

unistr& parents_name(const unistr& path) {
  pathname p = local_form(path);
  if (p.valid()) {
    p.strip_trailing_separator();
    p.cut_to_dir();
    p.strip_trailing_separator();
  }
  return ring_result(p);
}

unistr& leaf_name(const unistr& path) {
  pathname p = local_form(path);
  unistr& slot = next_ring_slot();
  if (p.valid()) slot.assign(std::u16string_view(p.leaf()));
  return slot;
}

}  // namespace qr
