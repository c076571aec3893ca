/*
 * Builds the drive map's entry list from a built-in C:, the settings store and an environment
 * text, in that order. The two configured sources parse one drive at a time into a fresh entry and
 * pass it to put_drive, which swaps out the whole earlier entry, so an option the later source
 * omits falls back to its default, not to the earlier value. Removable letter drives get the
 * stored medium flag as a baseline last, since a replaced entry would lose it.
 */
#include "platform/fs/drive_settings.h"

#include <cstdlib>

#include "platform/fs/name_compare.h"
#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"

namespace qr::fs {
namespace {

// A lone "/" must survive, so "/srv/data//" becomes "/srv/data" but "///" stops at "/"; an empty
// folder stays empty and is refused by the callers.
std::string clean_folder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool same_drive(const drive_entry& a, const drive_entry& b) {
  return a.letter ? a.letter == b.letter
                  : b.letter == 0 && compare_ignoring_case(a.share, b.share) == 0;
}

// "C", "c:" -> 'C'; "\\srv\share" or "//srv/share" -> the share in backslash form.
bool parse_name(std::string_view name, drive_entry& entry) {
  if ((name.size() == 1 || (name.size() == 2 && name[1] == ':')) &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    // Clearing bit 0x20 makes the letter upper case: 'd' (0x64) becomes 'D' (0x44).
    entry.letter = char16_t(name[0] & ~0x20);
    return true;
  }
  std::u16string share = from_utf8(name);
  for (auto& u : share)
    if (u == '/') u = '\\';
  if (share.size() < 5 || share.compare(0, 2, u"\\\\") != 0) return false;
  const size_t split = share.find(u'\\', 2);
  // Exactly two non-empty parts are accepted: split == 2 means no server name, split at the end no
  // share name, and a further backslash a deeper path.
  if (split == std::u16string::npos || split == 2 || split + 1 >= share.size() ||
      share.find(u'\\', split + 1) != std::u16string::npos)
    return false;
  entry.share = share;
  return true;
}

bool parse_number(std::string_view text, int base, uint32_t& out) {
  // Ten characters hold both 4294967295 and 0x1a2b3c4d, whose prefix strtoul accepts in base 16.
  if (text.empty() || text.size() > 10) return false;
  const std::string s(text);
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, base);
  // The whole text must be consumed, so "12x" fails; where long has 64 bits, the range check keeps
  // 4294967296 from being cut to 0.
  if (*end != 0 || v > 0xFFFFFFFFul) return false;
  out = uint32_t(v);
  return true;
}

bool parse_kind(std::string_view text, uint32_t& kind) {
  static constexpr std::pair<std::string_view, drive_kind> names[] = {
      {"removable", kind_removable}, {"fixed", kind_fixed}, {"remote", kind_remote},
      {"cdrom", kind_cdrom},         {"ramdisk", kind_ramdisk}};
  for (const auto& [name, k] : names) {
    if (text == name) {
      kind = k;
      return true;
    }
  }
  // kind may already hold an out-of-range number when this returns false; parse_entry then fails
  // too and the entry is dropped.
  return parse_number(text, 10, kind) && kind <= kind_ramdisk;
}

bool apply_option(std::string_view option, drive_entry& entry) {
  // The first '=' splits, so "label=A=B" gives the label "A=B". A false result for one option
  // refuses the whole entry.
  const size_t eq = option.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view name = option.substr(0, eq), text = option.substr(eq + 1);
  uint32_t number = 0;
  if (name == "type") return parse_kind(text, entry.kind);
  if (name == "label") return entry.label = from_utf8(text), true;
  if (name == "fs") return entry.file_system = from_utf8(text), true;
  if (name == "serial") return parse_number(text, 16, number) && (entry.serial = number, true);
  if (name == "acls") return parse_number(text, 10, number) && (entry.keeps_acls = number != 0, true);
  if (name == "device") return !text.empty() && text.front() == '/' && (entry.device = text, true);
  if (name == "medium") return parse_number(text, 10, number) && (entry.medium_present = number != 0, true);
  return false;
}

bool parse_entry(std::string_view text, drive_entry& entry) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || !parse_name(text.substr(0, eq), entry)) return false;
  text.remove_prefix(eq + 1);
  const size_t comma = text.find(',');
  entry.folder = clean_folder(std::string(text.substr(0, comma)));
  if (entry.folder.empty() || entry.folder.front() != '/') return false;
  if (comma == std::string_view::npos) return true;
  std::string_view options = text.substr(comma + 1);
  // A trailing comma leaves an empty last option, which apply_option refuses.
  for (;;) {
    const size_t next = options.find(',');
    if (!apply_option(options.substr(0, next), entry)) return false;
    if (next == std::string_view::npos) return true;
    options.remove_prefix(next + 1);
  }
}

// Unlike in the text form, a bad or missing optional value only leaves that field at its default;
// the entry is given up only without a usable name or an absolute path.
void read_drive_key(const reg::key& drives, const std::u16string& name,
                    std::vector<drive_entry>& entries) {
  reg::key k;
  if (drives.open_subkey(name, k) != reg::ok) return;
  drive_entry entry;
  std::u16string text;
  if (name.size() == 1 && fold_case(name[0]) >= 'A' && fold_case(name[0]) <= 'Z') {
    entry.letter = fold_case(name[0]);
  } else if (k.query_text(u"Share", text) != reg::ok || !parse_name(to_utf8(text), entry)) {
    return;
  }
  if (k.query_text(u"Path", text) != reg::ok) return;
  entry.folder = clean_folder(to_utf8(text));
  if (entry.folder.empty() || entry.folder.front() != '/') return;
  uint32_t number = 0;
  if (k.query_dword(u"Type", number) == reg::ok && number <= kind_ramdisk) entry.kind = number;
  if (k.query_dword(u"Serial", number) == reg::ok) entry.serial = number;
  if (k.query_dword(u"Acls", number) == reg::ok) entry.keeps_acls = number != 0;
  if (k.query_dword(u"MediumPresent", number) == reg::ok) entry.medium_present = number != 0;
  if (k.query_text(u"Label", text) == reg::ok) entry.label = text;
  if (k.query_text(u"FileSystem", text) == reg::ok) entry.file_system = text;
  if (k.query_text(u"Device", text) == reg::ok && !text.empty() && text.front() == u'/')
    entry.device = to_utf8(text);
  put_drive(entries, std::move(entry));
}

}  // namespace

// Replacing in place keeps the drive's position in the list and one entry per drive.
void put_drive(std::vector<drive_entry>& entries, drive_entry entry) {
  for (auto& e : entries) {
    if (same_drive(e, entry)) {
      e = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

void parse_drive_list(std::string_view text, std::vector<drive_entry>& entries) {
  while (!text.empty()) {
    const size_t end = text.find(';');
    // A new entry per piece keeps one drive's options from reaching the next; an empty piece, as
    // in "C=/;;D=/srv", fails to parse and is passed over.
    drive_entry entry;
    if (parse_entry(text.substr(0, end), entry)) put_drive(entries, std::move(entry));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void read_drive_settings(std::vector<drive_entry>& entries) {
  reg::key drives;
  if (reg::key::open(reg::hive::local_machine, drives_settings_key, drives) != reg::ok) return;
  std::u16string name;
  // Of two subkeys for one drive, the one enumerated later wins.
  for (uint32_t i = 0; drives.enum_subkey(i, name) == reg::ok; ++i)
    read_drive_key(drives, name, entries);
}

std::vector<drive_entry> configured_drives() {
  std::vector<drive_entry> entries;
  drive_entry c;
  c.letter = u'C';
  c.folder = "/";
  entries.push_back(c);
  read_drive_settings(entries);
  if (const char* list = std::getenv("QR_DRIVES")) parse_drive_list(list, entries);
  // What the store says now is no news: only a later change is taken as an insertion.
  for (auto& e : entries)
    if (e.letter && e.is_removable()) e.stored_medium = stored_medium_present(e.letter);
  return entries;
}

// Opens the key anew on each call, so a change made while the process runs is seen. An unset
// result means the key, subkey or value could not be read, which is distinct from a stored 0.
std::optional<bool> stored_medium_present(char16_t letter) {
  const char16_t name[] = {letter, 0};
  reg::key drives, k;
  uint32_t number = 0;
  if (reg::key::open(reg::hive::local_machine, drives_settings_key, drives) != reg::ok ||
      drives.open_subkey(name, k) != reg::ok || k.query_dword(u"MediumPresent", number) != reg::ok)
    return std::nullopt;
  return number != 0;
}

}  // namespace qr::fs
