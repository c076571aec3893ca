#pragma once
// Names of image entries: the ISO 9660 name (d-characters, unique within its folder) and the
// Joliet name (UTF-16, at most 64 units), and the record lengths that follow from them.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::disc {

class CIsoDirectory;
class CIsoEntry;

// The parts of a destination path: the folder before the last '\', the name and the
// extension (from the last dot of the name, dot included).
struct split_path {
  std::string directory;
  std::string name;
  std::string extension;
};
split_path split_destination(std::string_view path);

struct name_rules {
  bool short_names = false;     // 8.3 base names instead of 28 characters
  bool version_suffix = true;   // ";1" after file names
};

// The ISO name for `name` + `extension` in `parent`: upper case, every character outside
// A-Z, 0-9 and "_" made "_", the base cut to 8 or 28 characters and the extension to 3, with
// "_1", "_2"... before the extension while a child of `parent` has the name. The caller
// makes the name taken (CIsoDirectory::adopt) and, for a rename, frees the old one first.
std::string MakeIsoName(CIsoDirectory& parent, std::string_view name, std::string_view extension,
                        const name_rules& rules);

// The Joliet name: the name cut so that the extension still fits in 64 UTF-16 units (never
// inside a surrogate pair), then the extension; "*", "/", ":", ";", "?", "\" and control
// characters become "_", and "." or ".." alone become "_" and "__".
std::u16string MakeJolietName(std::string_view name, std::string_view extension);
// The same made unique in `parent` as the ISO names are, however many names share their
// first 64 units: readers that extract a Joliet tree would otherwise write such names to one
// file, and an import would find the name twice.
std::u16string MakeJolietName(CIsoDirectory& parent, std::string_view name,
                              std::string_view extension);

// Directory record lengths: 33 + name bytes, made even; files add ";1" with the suffix on.
uint32_t iso_record_length(const std::string& iso_name, bool file, const name_rules& rules);
uint32_t joliet_record_length(const std::u16string& joliet_name, bool file,
                              const name_rules& rules);
// Path table record lengths: 8 + name bytes, made even; 10 for the root.
uint32_t iso_path_record_length(const std::string& iso_name);
uint32_t joliet_path_record_length(const std::u16string& joliet_name);

// UTF-8 and UTF-16 between each other.
std::u16string to_utf16(std::string_view text);
std::string to_utf8(std::u16string_view text);
// The first `units` UTF-16 units of a text, one fewer when the cut would split a pair.
std::u16string cut_units(std::u16string_view text, size_t units);

}  // namespace qr::disc
