#pragma once
// The text form of a hive file. One line names the format, then every key follows in tree
// order as a header line with its path, then one line per value:
//
//   ; Quorkeeper registry hive 1
//   [SOFTWARE\Quorlith\Quorkeeper]
//   "Version"=sz:"0.1"
//   ""=expand_sz:"%0025TEMP%0025"
//   "Count"=dword:0000000a
//   "Blob"=hex(3):0a,ff
//
// Texts (key names, value names, string data) are written as printable ASCII; every other
// UTF-16 unit, and the characters % " [ ], are written as % and four hexadecimal digits, so a
// hive file holds any name or text exactly and needs no character-set decoding. String values
// that are not one NUL-terminated text, and every type other than the three named, are
// written as hex(type) bytes. Empty lines and lines starting with ';' after the first are
// ignored.

#include <string>
#include <string_view>

#include "platform/registry/key_tree.h"

namespace qr::reg {

inline constexpr std::string_view hive_format_line = "; Quorkeeper registry hive 1";

// Every key's header holds its full path, so the text grows with the depth of the keys times
// their number.
std::string write_hive_text(const key_node& root);

// A header names every key on its path, and each of them gets a header of its own when the
// hive is written back: read_hive_text refuses a text whose keys' paths add up to more units
// than this many times its length plus hive_path_slack, so that one deep header line cannot
// make a text written back hundreds of times larger than the text read. A text as
// write_hive_text makes it never comes near.
inline constexpr size_t hive_path_growth = 4;
inline constexpr size_t hive_path_slack = 64 * 1024;

// Parses a hive text into `root` (which starts empty), in time linear in the text (and
// sorting the keys). An empty text is an empty hive. False on any malformed line, on a key
// path deeper than max_key_depth or with a name longer than max_key_name, and on keys whose
// paths exceed the bound above; `root` is then unspecified.
bool read_hive_text(std::string_view text, key_node& root);

// The lines a reading set aside.
struct hive_damage {
  size_t bad_lines = 0;        // 0: the text read whole
  size_t first_bad_line = 0;   // its number, from 1
  std::string first_bad_text;  // its text, cut to 120 bytes
};

// Reads a hive text as read_hive_text does, except that a malformed line is skipped and
// counted in `damage` rather than refusing the whole text: a key header that cannot be read
// takes the value lines below it along (they would otherwise land in the key above it), and
// a last line without its line end counts as malformed. So one bad line loses that line, not
// the hive. False, with nothing taken, only when the text is no hive at all: its first line
// is not the format line, or its keys' paths pass the bound above.
bool read_hive_text_keeping(std::string_view text, key_node& root, hive_damage& damage);

}  // namespace qr::reg
