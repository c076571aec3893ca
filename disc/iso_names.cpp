#include "disc/iso_names.h"

#include <algorithm>
#include <cstdio>

#include "disc/iso_entry.h"
#include "disc/iso_format.h"
#include "foundation/utf8.h"
#include "platform/fs/name_mapping.h"

namespace qr::disc {
namespace {

// Upper case ASCII; each character outside the d-characters (a whole UTF-8 sequence counts
// as one character) becomes one "_".
std::string d_characters(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // The lead byte of a UTF-8 sequence stands for the character; its continuation bytes
      // add nothing.
      if ((c & 0xC0) != 0x80) out += '_';
      continue;
    }
    const char up = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
    const bool keep = (up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9') || up == '_';
    out += keep ? up : '_';
  }
  return out;
}

bool sibling_has(const CIsoDirectory& parent, const std::string& name, const CIsoEntry* self) {
  for (const CIsoEntry* child : parent.children)
    if (child != self && child->iso_name == name) return true;
  return false;
}

char16_t joliet_safe(char16_t u) {
  switch (u) {
    case u'*': case u'/': case u':': case u';': case u'?': case u'\\':
      return u'_';
    default:
      return u < 0x20 ? u'_' : u;
  }
}

uint32_t even(uint32_t n) { return n + (n & 1); }

}  // namespace

std::u16string to_utf16(std::string_view text) { return fs::from_utf8(text); }
std::string to_utf8(std::u16string_view text) { return fs::to_utf8(text); }

std::u16string cut_units(std::u16string_view text, size_t units) {
  if (text.size() <= units) return std::u16string(text);
  if (units > 0 && is_high_surrogate(text[units - 1]) && is_low_surrogate(text[units])) --units;
  return std::u16string(text.substr(0, units));
}

split_path split_destination(std::string_view path) {
  split_path out;
  const size_t slash = path.rfind('\\');
  std::string_view file = path;
  if (slash != std::string_view::npos) {
    out.directory = std::string(path.substr(0, slash));
    file = path.substr(slash + 1);
  }
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    out.name = std::string(file);
  } else {
    out.name = std::string(file.substr(0, dot));
    out.extension = std::string(file.substr(dot));
  }
  return out;
}

std::string MakeIsoName(const CIsoDirectory& parent, std::string_view name,
                        std::string_view extension, const name_rules& rules,
                        const CIsoEntry* self) {
  const std::string base = d_characters(name);
  std::string ext;
  if (!extension.empty()) {
    ext = "." + d_characters(extension.substr(1));
    ext.resize(std::min<size_t>(ext.size(), 4));
  }
  const size_t maximum = rules.short_names ? 8 : 28;
  std::string candidate;
  // The plain name first, then _1 up to _32765; when all collide the last stands.
  for (int counter = 0; counter < 32766; ++counter) {
    std::string suffix;
    if (counter > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "_%d", counter);
      suffix = text;
    }
    const size_t keep = maximum > suffix.size() ? maximum - suffix.size() : 0;
    candidate = base.substr(0, keep) + suffix + ext;
    if (!sibling_has(parent, candidate, self)) break;
  }
  return candidate;
}

std::u16string MakeJolietName(std::string_view name, std::string_view extension) {
  std::u16string wide_ext = to_utf16(extension);
  if (wide_ext.size() > iso::joliet_name_units)
    wide_ext = cut_units(wide_ext, iso::joliet_name_units);
  std::u16string joined = cut_units(to_utf16(name), iso::joliet_name_units - wide_ext.size());
  joined += wide_ext;
  for (char16_t& u : joined) u = joliet_safe(u);
  if (joined == u".") return u"_";
  if (joined == u"..") return u"__";
  return joined;
}

uint32_t iso_record_length(const std::string& iso_name, bool file, const name_rules& rules) {
  const uint32_t name = uint32_t(iso_name.size()) + (file && rules.version_suffix ? 2 : 0);
  return even(uint32_t(iso::dr::fixed_bytes) + name);
}

uint32_t joliet_record_length(const std::u16string& joliet_name, bool file,
                              const name_rules& rules) {
  const uint32_t units = uint32_t(joliet_name.size()) + (file && rules.version_suffix ? 2 : 0);
  return even(uint32_t(iso::dr::fixed_bytes) + 2 * units);
}

uint32_t iso_path_record_length(const std::string& iso_name) {
  return even(uint32_t(iso::pt::name) + uint32_t(iso_name.size()));
}

uint32_t joliet_path_record_length(const std::u16string& joliet_name) {
  return even(uint32_t(iso::pt::name) + 2 * uint32_t(joliet_name.size()));
}

}  // namespace qr::disc
