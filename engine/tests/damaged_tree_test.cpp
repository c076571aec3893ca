// A tree of folders (nested, empty, last in the set) and files of mixed sizes (text that
// compresses, noise that does not, tiny files a compressed set stores as they are), backed up
// stored as it is, compressed and enciphered. Copies of each set are damaged at seeded places
// (a folder's item, an item's name, a catalogue line, bytes flipped, overwritten, inserted or
// deleted, a block zeroed, the set cut short, a recorded time damaged at its length, bytes
// deleted inside a stored body, two blocks swapped), restored and verified through whole jobs
// that name the set's catalogue key, as the restore view's do. Every file and folder comes back
// whole, with its modification time, or is named, with why; a job that lost anything never
// ends "Completed"; a verify never blames an intact file on disk; a restore of one file alone
// from its stored place, past damage to other items, says nothing of theirs. The losses that
// cannot be seen are bytes changed in place inside a body stored as it is, and a recorded time
// changed to another time: the set holds no check of either.
//
// DISABLED_ManyDamagedCopies runs the same over many seeds and prints what came of each kind
// of damage (--gtest_also_run_disabled_tests; QR_DAMAGED_COPIES sets the number of copies,
// QR_DAMAGED_FIRST the first copy's number).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <tuple>

#include "engine/bundle/bundle_format.h"
#include "engine/engine_codes.h"
#include "engine/tests/drive_jobs.h"
#include "engine/tests/engine_fixture.h"
#include "foundation/blowfish.h"
#include "foundation/results.h"
#include "foundation/tests/zone_scope.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr char password[] = "s3cret";

enum class set_kind { stored, compressed, enciphered, count };
const char* const set_kind_names[] = {"stored", "compressed", "enciphered"};

enum class damage_kind {
  byte_flips,    // 1 to 25 bytes anywhere
  overwrite,     // 1 to 100 bytes overwritten
  zeroed_block,  // a 4 KiB block zeroed
  inserted,      // 1 to 64 bytes inserted
  deleted,       // 1 to 64 bytes deleted
  truncated,     // the set cut short
  folder_item,   // a byte of a folder item's name or path
  item_scheme,   // an item's name without "//" after its scheme
  index_line,    // a byte of a file's or folder's catalogue line
  time_text,     // a file's recorded modification time made no time at its length
  body_deleted,  // 1 to 64 bytes deleted inside a stored body's last block
  swapped,       // two blocks next to each other swapped
  count
};
const char* const damage_kind_names[] = {
    "bytes flipped", "bytes overwritten", "4 KiB zeroed",   "bytes inserted",
    "bytes deleted", "cut short",         "folder item",    "item name scheme",
    "catalogue line", "time text",        "body bytes lost", "blocks swapped"};

// How a recorded modification time ("2026-12-14T09:30:15.123456789+01:00") is made no time at
// its length: the characters put at a place of the text.
struct stamp_damage {
  const char* what;
  size_t at;
  const char* put;
};
constexpr stamp_damage stamp_damages[] = {
    {"day 39", 8, "39"},
    {"hour 92", 11, "92"},
    {"second 1x", 17, "1x"},
    {"garbage after a day digit", 9, "#"},
    {"year 2917", 1, "9"},
};

uint32_t next_random(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

using range = std::pair<size_t, size_t>;  // [first, last) bytes of the set

// Where the set's parts lie: every item's name and span, folder items' path blocks, catalogue
// lines, and the payloads of bodies stored as they are.
struct set_map {
  struct item {
    std::string path;  // as the set names it, without its tag and scheme
    bool folder = false;
    range name;        // the item begin block's text
    range span;        // from its catalogue line (or its begin) to its end block
    range path_block;  // its path data block's payload
    range properties;  // its properties block's payload
    range modified;    // the text of its recorded modification time (UTF-16), if any
    std::vector<range> stored_body;
  };
  std::vector<item> items;
  std::vector<range> index_lines;
  bool enciphered = false;
};

uint16_t word_at(const std::string& set, size_t at) {
  return uint16_t(uint8_t(set[at]) | uint8_t(set[at + 1]) << 8);
}

// A payload as the set holds it, deciphered when the set is enciphered.
std::string plain_payload(const std::string& set, const range& payload, const blowfish* cipher) {
  std::string text = set.substr(payload.first, payload.second - payload.first);
  if (cipher != nullptr) cipher->decrypt(text.data(), text.data(), text.size());
  return text;
}

// The UTF-16 text of a field's value ("modified") in a properties payload, as a range of the
// payload; {0, 0} when it has none.
range field_in(const std::string& payload, const std::string& field) {
  std::string wide;
  for (const char c : " " + field + "=\"") wide += std::string{c, '\0'};
  const size_t at = payload.find(wide);
  if (at == std::string::npos) return {0, 0};
  const size_t end = payload.find(std::string("\"\0", 2), at + wide.size());
  return {at + wide.size(), end == std::string::npos ? at + wide.size() : end};
}

set_map map_of(const std::string& set, const blowfish* cipher) {
  set_map map;
  map.enciphered = cipher != nullptr;
  size_t line_at = std::string::npos;  // the last catalogue line before an item
  int block_in_item = -1;              // data blocks since the item began; -1 outside one
  bool body = false, stored = false;
  for (size_t at = 0; at + bundle::header_size <= set.size();) {
    const uint16_t tag = word_at(set, at), size = word_at(set, at + 2), pad = word_at(set, at + 6);
    const size_t payload = at + bundle::header_size;
    if (payload + size > set.size()) break;
    const std::string text = set.substr(payload, size);
    if (tag == bundle::tag_index && (text.starts_with("<file ") || text.starts_with("<folder "))) {
      map.index_lines.push_back({payload, payload + size});
      line_at = at;
    } else if (tag == bundle::tag_item_begin) {
      set_map::item i;
      const std::string name = text.c_str();
      i.folder = name.starts_with("$dir$");
      const size_t scheme = name.find("://");
      i.path = scheme == std::string::npos ? name : name.substr(scheme + 3);
      i.name = {payload, payload + size};
      i.span = {line_at != std::string::npos ? line_at : at, 0};
      map.items.push_back(i);
      block_in_item = 0;
      body = stored = false;
      line_at = std::string::npos;
    } else if (tag == bundle::tag_data && block_in_item >= 0) {
      set_map::item& i = map.items.back();
      ++block_in_item;
      if (block_in_item == 1) i.path_block = {payload, payload + size};
      if (block_in_item == 2 && !i.folder) {
        i.properties = {payload, payload + size};
        const range stamp = field_in(plain_payload(set, i.properties, cipher), "modified");
        if (stamp.second > stamp.first) i.modified = {payload + stamp.first, payload + stamp.second};
      }
      // An enciphered body's padding is enciphered with its last bytes: a change there changes
      // them.
      if (body && stored)
        i.stored_body.push_back({payload, payload + size - (cipher != nullptr ? 0 : pad)});
      if (block_in_item > 2 && !body && size - pad == 3) {
        // A body begins with its marker, enciphered as its other blocks are.
        std::string marker = text;
        if (cipher != nullptr) cipher->decrypt(text.data(), marker.data(), marker.size());
        body = marker.compare(0, 3, std::string(bundle::body_stored, 3)) == 0 ||
               marker.compare(0, 3, std::string(bundle::body_compressed, 3)) == 0;
        stored = marker.compare(0, 3, std::string(bundle::body_stored, 3)) == 0;
      }
    } else if (tag == bundle::tag_item_end && block_in_item >= 0) {
      map.items.back().span.second = payload + size;
      block_in_item = -1;
    }
    at = payload + size;
  }
  return map;
}

bool inside_any(const range& r, const std::vector<range>& within) {
  return std::any_of(within.begin(), within.end(),
                     [&](const range& w) { return r.first >= w.first && r.second <= w.second; });
}

// A damaged copy of the set and where the damage lies in the whole set's terms.
struct damaged_copy {
  std::string bytes;
  std::vector<range> damage;
  bool shifts = false;  // bytes were inserted or deleted: what follows moved
  std::string what = {};  // the damage in words, where they say more than its kind
};

// The set's key text cipher, for the damage that is made to the plain text of an enciphered
// block.
std::unique_ptr<blowfish> set_cipher(const set_map& map) {
  if (!map.enciphered) return nullptr;
  auto cipher = std::make_unique<blowfish>();
  EXPECT_EQ(cipher->set_key(password, sizeof password - 1), result_ok);
  return cipher;
}

// A copy of the set with the item's recorded modification time made no time at its length, in
// the plain text of its properties block (enciphered again in an enciphered set).
damaged_copy stamp_damaged(const std::string& whole, const set_map& map, const set_map::item& i,
                           const stamp_damage& how) {
  damaged_copy copy{whole, {}};
  const auto cipher = set_cipher(map);
  std::string text = plain_payload(whole, i.properties, cipher.get());
  const size_t into = i.modified.first - i.properties.first;
  for (size_t n = 0; how.put[n] != '\0'; ++n) text[into + 2 * (how.at + n)] = how.put[n];
  if (cipher != nullptr) cipher->encrypt(text.data(), text.data(), text.size());
  copy.bytes.replace(i.properties.first, text.size(), text);
  // What changed: the characters, or the cipher blocks that hold them.
  size_t first = into + 2 * how.at, last = first + 2 * std::strlen(how.put);
  if (cipher != nullptr) first = first / 8 * 8, last = (last + 7) / 8 * 8;
  copy.damage.push_back({i.properties.first + first, i.properties.first + last});
  copy.what = std::string(how.what) + " in the recorded time of " + i.path;
  return copy;
}

// A copy of the set with `n` bytes deleted at `at`.
damaged_copy bytes_deleted(const std::string& whole, size_t at, size_t n) {
  damaged_copy copy{whole, {{at, at + n}}, true, std::to_string(n) + " bytes deleted at " +
                                                     std::to_string(at)};
  copy.bytes.erase(at, n);
  return copy;
}

damaged_copy damage(const std::string& whole, const set_map& map, damage_kind kind, uint32_t seed) {
  damaged_copy copy{whole, {}};
  uint32_t x = seed * 2654435761u + 1;
  const auto below = [&](size_t n) { return size_t(next_random(x) % uint32_t(n)); };
  // Past the set's header: damage there is the subject of tests of its own.
  const auto place = [&] { return 1032 + below(whole.size() - 1032); };
  const auto flip = [&](size_t at) {
    copy.bytes[at] = char(copy.bytes[at] ^ char(1 + below(255)));
    copy.damage.push_back({at, at + 1});
  };
  switch (kind) {
    case damage_kind::byte_flips:
      for (size_t n = 1 + below(25); n > 0; --n) flip(place());
      break;
    case damage_kind::overwrite: {
      const size_t at = place(), n = std::min(1 + below(100), whole.size() - at);
      for (size_t i = 0; i < n; ++i) copy.bytes[at + i] = char(next_random(x));
      copy.damage.push_back({at, at + n});
      break;
    }
    case damage_kind::zeroed_block: {
      const size_t at = place() / 4096 * 4096, n = std::min<size_t>(4096, whole.size() - at);
      copy.bytes.replace(at, n, n, '\0');
      copy.damage.push_back({at, at + n});
      break;
    }
    case damage_kind::inserted: {
      const size_t at = place();
      std::string more(1 + below(64), '\0');
      for (char& c : more) c = char(next_random(x));
      copy.bytes.insert(at, more);
      copy.damage.push_back({at, at + 1});
      copy.shifts = true;
      break;
    }
    case damage_kind::deleted: {
      const size_t at = place(), n = std::min(1 + below(64), whole.size() - at);
      copy.bytes.erase(at, n);
      copy.damage.push_back({at, at + n});
      copy.shifts = true;
      break;
    }
    case damage_kind::truncated: {
      const size_t at = place();
      copy.bytes.resize(at);
      copy.damage.push_back({at, whole.size()});
      break;
    }
    case damage_kind::folder_item: {
      std::vector<const set_map::item*> folders;
      for (const set_map::item& i : map.items)
        if (i.folder) folders.push_back(&i);
      const set_map::item& f = *folders[below(folders.size())];
      // Its name after the scheme, or its path in its data (UTF-16: a character's low byte).
      const range part = below(2) == 0 ? range{f.name.second - 1 - f.path.size(), f.name.second - 1}
                                       : range{f.path_block.first, f.path_block.second - 2};
      flip(part.first + below(part.second - part.first));
      break;
    }
    case damage_kind::item_scheme: {
      const set_map::item& i = map.items[below(map.items.size())];
      const size_t slashes = whole.find("://", i.name.first);
      copy.bytes[slashes + 2] = '_';
      copy.damage.push_back({slashes + 2, slashes + 3});
      break;
    }
    case damage_kind::index_line: {
      const range line = map.index_lines[below(map.index_lines.size())];
      flip(line.first + below(line.second - line.first));
      break;
    }
    case damage_kind::time_text: {
      std::vector<const set_map::item*> stamped;
      for (const set_map::item& i : map.items)
        if (i.modified.second > i.modified.first) stamped.push_back(&i);
      const set_map::item& i = *stamped[below(stamped.size())];
      return stamp_damaged(whole, map, i, stamp_damages[below(std::size(stamp_damages))]);
    }
    case damage_kind::body_deleted: {
      // As often as not, whole header's worth: the blocks after it line up again.
      constexpr size_t aligned[] = {8, 16, 24};
      size_t n = below(2) == 0 ? aligned[below(3)] : 1 + below(64);
      std::vector<range> lasts;
      for (const size_t tried : {n, size_t(8)}) {
        for (const set_map::item& i : map.items)
          if (!i.stored_body.empty() && i.stored_body.back().second - i.stored_body.back().first > tried)
            lasts.push_back(i.stored_body.back());
        n = tried;
        if (!lasts.empty()) break;
      }
      const range last = lasts[below(lasts.size())];
      return bytes_deleted(whole, last.first + below(last.second - last.first - n), n);
    }
    case damage_kind::swapped: {
      const std::vector<set_block> blocks = blocks_of(whole);
      const size_t i = 1 + below(blocks.size() - 3);
      const size_t first = blocks[i].at, second = blocks[i + 1].at, end = blocks[i + 2].at;
      copy.bytes.replace(first, end - first,
                         whole.substr(second, end - second) + whole.substr(first, second - first));
      // Two blocks of one body stored as it is: its bytes in another order, which the set cannot
      // tell; else the blocks themselves.
      const range one{first + bundle::header_size, second}, other{second + bundle::header_size, end};
      const bool body = std::any_of(map.items.begin(), map.items.end(), [&](const set_map::item& it) {
        return inside_any(one, it.stored_body) && inside_any(other, it.stored_body);
      });
      copy.damage = body ? std::vector<range>{one, other} : std::vector<range>{{first, end}};
      copy.what = "the blocks at " + std::to_string(first) + " and " + std::to_string(second) +
                  " swapped";
      break;
    }
    case damage_kind::count:
      break;
  }
  return copy;
}


// Whether a log line names `path` itself (not only a path below it).
bool names(const std::string& line, const std::string& path) {
  for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + 1)) {
    const size_t end = at + path.size();
    if (end == line.size() || (line[end] != '\\' && !std::isalnum(uint8_t(line[end])) &&
                               line[end] != '.' && line[end] != '_' && line[end] != '-'))
      return true;
  }
  return false;
}

// Whether the damage changed bytes in place inside the item's body stored as it is: a change
// there the set cannot tell. Bytes inserted or deleted there move the blocks after them, which
// the set can tell.
bool body_damaged(const damaged_copy& copy, const set_map& map,
                  std::vector<set_map::item>::const_iterator item) {
  return item != map.items.end() && !copy.shifts &&
         std::any_of(copy.damage.begin(), copy.damage.end(),
                     [&](const range& r) { return inside_any(r, item->stored_body); });
}

// Whether a recorded time reads as a time of the calendar (its year within a century of now):
// "YYYY-MM-DDThh:mm:ss" taken apart and put together again by the C library comes out the same.
bool calendar_time(const std::string& text) {
  std::tm fields{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
  if (end == nullptr || end != text.c_str() + 19) return false;
  std::tm again = fields;
  const time_t at = timegm(&again);
  const time_t now = std::time(nullptr);
  std::tm today{};
  gmtime_r(&now, &today);
  return at != time_t(-1) && again.tm_mday == fields.tm_mday && again.tm_mon == fields.tm_mon &&
         again.tm_hour == fields.tm_hour && again.tm_min == fields.tm_min &&
         again.tm_sec == fields.tm_sec && fields.tm_year >= -1899 &&
         fields.tm_year <= today.tm_year + 100;
}

// Whether the damage changed only the digits of the item's recorded modification time, in
// place, to another time of the calendar: a change the set cannot tell.
bool stamp_changed(const damaged_copy& copy, const set_map& map,
                   std::vector<set_map::item>::const_iterator item) {
  if (item == map.items.end() || copy.shifts || item->modified.second == item->modified.first ||
      !std::all_of(copy.damage.begin(), copy.damage.end(),
                   [&](const range& r) { return inside_any(r, {item->properties}); }) ||
      std::none_of(copy.damage.begin(), copy.damage.end(), [&](const range& r) {
        return r.first < item->modified.second && r.second > item->modified.first;
      }))
    return false;
  const auto cipher = set_cipher(map);
  const std::string text = plain_payload(copy.bytes, item->properties, cipher.get());
  std::string stamp;
  for (size_t at = item->modified.first - item->properties.first;
       at + 1 < text.size() && at < item->modified.second - item->properties.first; at += 2)
    stamp += text[at + 1] == '\0' ? text[at] : '?';
  return calendar_time(stamp.substr(0, 19));
}

// A file's modification time, in whole seconds; -1 when it cannot be had.
long long modified_seconds(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtim.tv_sec) : -1;
}

// Where an item lies, and the damage within it, to tell which part of it was hit.
std::string where(const damaged_copy& copy, std::vector<set_map::item>::const_iterator item,
                  std::vector<set_map::item>::const_iterator none) {
  if (item == none) return " (no item of this name)";
  std::string text = " (item " + std::to_string(item->span.first) + " to " +
                     std::to_string(item->span.second) + ", stored body";
  for (const range& r : item->stored_body)
    text += " " + std::to_string(r.first) + "-" + std::to_string(r.second);
  text += "; damaged";
  for (const range& r : copy.damage)
    if (r.first < item->span.second && r.second > item->span.first)
      text += " " + std::to_string(r.first) + "-" + std::to_string(r.second);
  return text + ")";
}

// What became of one damaged copy.
struct outcome {
  int lost_named = 0;                       // items not restored whole, each named
  int lost_unnamed = 0;                     // items not restored whole, not named: a fault
  int lost_said = 0;  // not named, in no catalogue (an import's), and said to be unnameable
  int excepted = 0;                         // changed only inside a body stored as it is
  int excepted_stamps = 0;  // restored whole with another time, its stamp's digits changed
  bool status_0_after_loss = false;         // the restore said "Completed" after a loss
  bool verify_status_0_after_loss = false;  // so did the verify
  int verify_unnamed = 0;                   // items the restore lost that the verify named not
  int verify_blamed_disk = 0;               // "File mismatch" of a file the set holds intact
  bool one_file_run = false;  // an intact file was restored alone, past the damage
  bool one_file_blamed = false;  // that restore complained, or lost the file without a word
  std::string faults;                       // what was wrong, for the failure message
  int restore_status = 0, verify_status = 0;
  std::vector<std::string> restore_log, verify_log;
};

class DamagedTree : public drive_jobs {
 protected:
  void SetUp() override {
    drive_jobs::SetUp();
    const std::string noise = noise_text(300000);
    for (int n = 0; n < 12; ++n)
      write_file("src/docs/d" + std::to_string(n) + ".txt",
                 std::string(size_t(200 + n * 2711 % 40000), char('a' + n)));
    for (int n = 0; n < 10; ++n)
      write_file("src/noise/n" + std::to_string(n) + ".bin",
                 noise.substr(size_t(n) * 29989, size_t(100 + n * 4999 % 45000)));
    for (int n = 0; n < 20; ++n)
      write_file("src/tiny/t" + std::to_string(n), std::string(size_t(1 + n * 3), char('A' + n)));
    write_file("src/deep/x/y/z/bottom.txt", std::string(5000, 'z'));
    for (const char* folder : {"src/empty", "src/deep/x/empty", "src/deep/x/y/hollow",
                               "src/zz-last", "src/zz-last/inner"})
      fsys::create_directories(d_path(folder));
    for (const auto& entry : fsys::recursive_directory_iterator(d_path("src"))) {
      const std::string rel = fsys::relative(entry.path(), d_path("")).string();
      (entry.is_directory() ? folders_ : files_).push_back(rel);
    }
  }

  static std::string windows(const std::string& drive, const std::string& rel) {
    std::string path = drive + rel;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  // Each kind of set has a file of its own: a backup written over another set's file would
  // take that set out of the catalogue.
  static std::string set_name(set_kind kind) {
    return std::string(set_kind_names[int(kind)]) + ".qk7";
  }
  static std::string set_device(set_kind kind) {
    return "<writedevice>disk://E:\\sets\\" + set_name(kind) + "</writedevice>";
  }
  static std::string set_key(set_kind kind) { return "6c0000" + std::to_string(10 + int(kind)); }

  // The sets of every kind and where their parts lie, made in one order: each backup clears
  // the archive bits the next one records, so the sets, and where a seed damages them, depend
  // on it.
  std::vector<std::pair<std::string, set_map>> make_sets() {
    blowfish cipher;
    EXPECT_EQ(cipher.set_key(password, sizeof password - 1), result_ok);
    std::vector<std::pair<std::string, set_map>> sets;
    for (int s = 0; s < int(set_kind::count); ++s) {
      const std::string whole = make_set(set_kind(s));
      sets.push_back({whole, map_of(whole, s == int(set_kind::enciphered) ? &cipher : nullptr)});
    }
    return sets;
  }

  // Where the catalogue that made the sets stores their files, by set kind.
  static std::vector<std::map<std::string, stored_place>> made_places() {
    std::vector<std::map<std::string, stored_place>> places;
    for (int s = 0; s < int(set_kind::count); ++s) places.push_back(stored_places(set_key(set_kind(s))));
    return places;
  }

  // The set of the kind another program folder makes of the tree with the file `path` (a
  // stored path) rewritten at its size and times: every item has the same name, size, time and
  // place. The tree is left as it was.
  std::string made_elsewhere(set_kind kind, const std::string& path) {
    std::string rel = path.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    struct stat before {};
    EXPECT_EQ(::stat(d_path(rel).c_str(), &before), 0);
    const std::string own = file_text(d_path(rel));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    write_file(rel, std::string(own.size(), '?'));
    EXPECT_EQ(::utimensat(AT_FDCWD, d_path(rel).c_str(), times, 0), 0);
    run_elsewhere("6c0004" + std::to_string(10 + int(kind)), "backup", backup_body(kind));
    EXPECT_EQ(status().jobComplete, outcome_completed);
    write_file(rel, own);
    EXPECT_EQ(::utimensat(AT_FDCWD, d_path(rel).c_str(), times, 0), 0);
    return file_text(root_ + "/e/sets/" + set_name(kind));
  }

  // The script that backs the tree up as a set of the kind.
  static std::string backup_body(set_kind kind) {
    const std::string extra =
        kind == set_kind::stored ? R"(<operations compress_files="N"/>)"
        : kind == set_kind::compressed
            ? R"(<operations compress_files="Y"/>)"
            : std::string(R"(<operations compress_files="Y"/><encryption enable="Y" keyval=")") +
                  password + "\"/>";
    return R"(<bkpscript operation="backup" name="Weekly"/>)" + set_device(kind) + extra +
           src_selection;
  }

  // Backs up the tree as a set of the kind; the set's bytes.
  std::string make_set(set_kind kind) {
    run(set_key(kind), "backup", backup_body(kind));
    EXPECT_EQ(status().jobComplete, outcome_completed);
    return file_text(root_ + "/e/sets/" + set_name(kind));
  }

  // A restore (of D:\src, counted) or a verify of the set named by its catalogue key (the
  // backup's, or `catalogue` when given).
  // `chosen`: a restore of that one file alone.
  // `place`: the chosen file's stored offset in the set (its medium the first), where the
  // restore view's job would start reading; -1: none given.
  std::string read_job(const std::string& key, set_kind kind, bool restore,
                       const std::string& catalogue = "", const std::string& chosen = "",
                       long long place = -1) {
    std::string body = std::string("<bkpscript operation=\"") + (restore ? "restore" : "verify") +
                       R"(" name="Weekly"/>)" + set_device(kind) + "<indexfile>C:\\Quorkeeper\\Data\\" +
                       (catalogue.empty() ? set_key(kind) : catalogue) + ".xml</indexfile>";
    if (kind == set_kind::enciphered)
      body += std::string(R"(<encryption enable="Y" keyval=")") + password + "\"/>";
    if (restore && !chosen.empty())
      body += R"(<inclusions nfiles="1"><path><node checked="x")" +
              (place >= 0 ? " seq=\"1\" offset=\"" + std::to_string(place) + "\"" : "") + ">" +
              chosen + "</node></path></inclusions>";
    else if (restore)
      body += "<inclusions nfiles=\"" + std::to_string(files_.size()) +
              R"("><path><s>D:<s checked="1">src</s></s></path></inclusions>)";
    if (restore) body += R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)";
    return run(key, restore ? "restore" : "backup", body);
  }

  // Restores and verifies a damaged copy; what came of it. With `places` (the stored places
  // of the catalogue the jobs read through), an intact file whose item lies after the damage
  // but whose stored place lies before it is restored alone, as the restore view would.
  outcome try_copy(const damaged_copy& copy, const set_map& map, set_kind kind, int& key,
                   const std::string& catalogue = "",
                   const std::map<std::string, stored_place>* places = nullptr) {
    outcome o;
    std::ofstream(root_ + "/e/sets/" + set_name(kind), std::ios::binary | std::ios::trunc)
        << copy.bytes;
    fsys::remove_all(root_ + "/f/alt");
    char restore_key[9];
    std::snprintf(restore_key, sizeof restore_key, "6c%06x", key++);
    const std::vector<std::string> restore_log =
        lines_of(read_job(restore_key, kind, true, catalogue));
    const int restore_status = status().jobComplete;
    std::snprintf(restore_key, sizeof restore_key, "6c%06x", key++);
    const std::vector<std::string> verify_log =
        lines_of(read_job(restore_key, kind, false, catalogue));
    const int verify_status = status().jobComplete;
    o.restore_status = restore_status;
    o.verify_status = verify_status;
    o.restore_log = restore_log;
    o.verify_log = verify_log;

    const auto said = [](const std::vector<std::string>& log, const std::string& path) {
      return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return (l.find("ERROR") != std::string::npos || l.find("WARNING") != std::string::npos) &&
               names(l, path);
      });
    };
    bool lost = false;
    for (const auto* list : {&files_, &folders_}) {
      for (const std::string& rel : *list) {
        const bool folder = list == &folders_;
        const std::string stored = windows("D:\\", rel), target = windows("F:\\alt\\", rel);
        const std::string host = root_ + "/f/alt/" + rel;
        const bool whole =
            folder ? fsys::is_directory(host)
                   : file_text(host) == file_text(d_path(rel)) && fsys::is_regular_file(host);
        const bool time_kept =
            folder || !whole || modified_seconds(host) == modified_seconds(d_path(rel));
        if (whole && time_kept) continue;
        const auto item = std::find_if(map.items.begin(), map.items.end(),
                                       [&](const set_map::item& i) { return i.path == stored; });
        // Another time of the calendar in the digits of its recorded time, not named: the set
        // cannot tell.
        if (whole && !said(restore_log, stored) && !said(restore_log, target) &&
            stamp_changed(copy, map, item)) {
          ++o.excepted_stamps;
          continue;
        }
        // Changed inside its body stored as it is, its length right: the set cannot tell.
        if (!folder && !whole && fsys::exists(host) &&
            fsys::file_size(host) == fsys::file_size(d_path(rel)) &&
            body_damaged(copy, map, item)) {
          ++o.excepted;
          continue;
        }
        lost = true;
        // Through a catalogue an import read from the damaged set, an item the import could
        // not read is in no catalogue: the jobs can only say that such items were lost. A set
        // refused as another than the one the job was made for loses all, said once.
        const auto unnameable = [&](const std::vector<std::string>& log) {
          return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find("ERROR") != std::string::npos &&
                   ((!catalogue.empty() && l.find("cannot all be named") != std::string::npos) ||
                    l.find(" job was made for: nothing") != std::string::npos);
          });
        };
        if (said(restore_log, stored) || said(restore_log, target)) {
          ++o.lost_named;
        } else if (unnameable(restore_log)) {
          ++o.lost_said;
        } else {
          ++o.lost_unnamed;
          o.faults += std::string(whole ? "restored with another time" : "lost") +
                      " without a word: " + stored + where(copy, item, map.items.end()) + "\n";
        }
        if (!said(verify_log, stored) && !unnameable(verify_log)) {
          ++o.verify_unnamed;
          o.faults += "the verify did not name " + stored + "\n";
        }
      }
    }
    o.status_0_after_loss = lost && restore_status == outcome_completed;
    o.verify_status_0_after_loss = lost && verify_status == outcome_completed;
    if (o.status_0_after_loss) o.faults += "the restore completed after a loss\n";
    if (o.verify_status_0_after_loss) o.faults += "the verify completed after a loss\n";
    for (const std::string& line : verify_log) {
      const size_t at = line.find("File mismatch: ");
      if (at == std::string::npos) continue;
      const std::string path = line.substr(at + 15);
      const auto item = std::find_if(map.items.begin(), map.items.end(),
                                     [&](const set_map::item& i) { return i.path == path; });
      if (!body_damaged(copy, map, item)) {
        ++o.verify_blamed_disk;
        o.faults += "the verify blamed the disk: " + line + "\n";
      }
    }
    if (places != nullptr && !copy.shifts && !copy.damage.empty())
      restore_one_past_damage(copy, map, kind, key, catalogue, *places, o);
    if (!o.faults.empty()) {
      o.faults += "restore log:\n";
      for (const std::string& l : restore_log) o.faults += "  " + l + "\n";
      o.faults += "verify log:\n";
      for (const std::string& l : verify_log)
        if (l.find("ERROR") != std::string::npos || l.find("Total") != std::string::npos)
          o.faults += "  " + l + "\n";
    }
    return o;
  }

  // Restores alone the intact file nearest after the damage whose stored place lies before
  // it, as the restore view's job would: the file comes back whole and the job completes
  // without a word of the damage it passed over, or, if the file is lost, names it.
  void restore_one_past_damage(const damaged_copy& copy, const set_map& map, set_kind kind,
                               int& key, const std::string& catalogue,
                               const std::map<std::string, stored_place>& places, outcome& o) {
    const size_t damage_at = copy.damage.front().first;
    const set_map::item* chosen = nullptr;
    long long place = -1;
    for (const set_map::item& i : map.items) {
      const auto stored = places.find(i.path);
      if (i.folder || stored == places.end() || stored->second.offset > (long long)damage_at ||
          i.span.first <= damage_at ||
          std::any_of(copy.damage.begin(), copy.damage.end(), [&](const range& r) {
            return r.first < i.span.second && r.second > i.span.first;
          }))
        continue;
      if (chosen == nullptr || i.span.first < chosen->span.first) {
        chosen = &i;
        place = stored->second.offset;
      }
    }
    if (chosen == nullptr) return;
    o.one_file_run = true;
    fsys::remove_all(root_ + "/f/alt");
    char restore_key[9];
    std::snprintf(restore_key, sizeof restore_key, "6c%06x", key++);
    const std::string log = read_job(restore_key, kind, true, catalogue, chosen->path, place);
    std::string rel = chosen->path.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const bool came_back = file_text(root_ + "/f/alt/" + rel) == file_text(d_path(rel)) &&
                           fsys::is_regular_file(root_ + "/f/alt/" + rel);
    const bool quiet = status().jobComplete == outcome_completed &&
                       log.find("ERROR") == std::string::npos &&
                       log.find("WARNING") == std::string::npos;
    const bool named = status().jobComplete != outcome_completed && names(log, chosen->path);
    if (came_back ? quiet : named) return;
    o.one_file_blamed = true;
    o.faults += std::string("a restore of ") + chosen->path + " alone from its place " +
                std::to_string(place) +
                (came_back ? " brought it back but complained" : " lost it without a word") +
                ":\n" + log;
  }

  std::vector<std::string> files_, folders_;
  // Recorded times are local times: in a zone that repeats no hour, each names one instant, so a
  // file restored with its recorded time has its own time to the second.
  qr::testing::zone_scope utc_{"UTC"};
};

// Copies whose damage was once lost without a word, or ended a job "Completed", and what went
// wrong (the seeds are those of DISABLED_ManyDamagedCopies). The catalogue lines' are read past
// with nothing lost, and are kept so.
struct seed_case {
  set_kind set;
  damage_kind kind;
  uint32_t seed;
  const char* what_went_wrong;
};
const seed_case remembered_seeds[] = {
    {set_kind::compressed, damage_kind::folder_item, 100073,
     "a folder whose path in its data was damaged was left out as one not chosen; both jobs "
     "completed"},
    {set_kind::stored, damage_kind::folder_item, 100207, "the same in a set stored as it is"},
    {set_kind::stored, damage_kind::item_scheme, 100021,
     "a file named without \"//\" was skipped with only the count to show it; the verify "
     "completed"},
    {set_kind::compressed, damage_kind::item_scheme, 100049, "the same in a compressed set"},
    {set_kind::enciphered, damage_kind::item_scheme, 100023, "the same in an enciphered set"},
    {set_kind::stored, damage_kind::zeroed_block, 100087,
     "a catalogue line and an item begin zeroed: the file lost with only a count, and the verify "
     "blamed the file before it, intact on disk"},
    {set_kind::stored, damage_kind::truncated, 100015,
     "the set cut short: the files and folders after the cut were never named"},
    {set_kind::enciphered, damage_kind::truncated, 100017, "the same in an enciphered set"},
    {set_kind::compressed, damage_kind::overwrite, 100112,
     "bytes overwritten from a tiny stored body into the header after it: the file came back "
     "with other content, and the verify blamed the disk"},
    {set_kind::stored, damage_kind::byte_flips, 100135, "a file lost in a scan, never named"},
    {set_kind::compressed, damage_kind::inserted, 100172,
     "a damaged path was named instead of the file, which went unnamed"},
    {set_kind::enciphered, damage_kind::inserted, 100362, "the same in an enciphered set"},
    {set_kind::compressed, damage_kind::deleted, 100310, "a folder lost in a scan, never named"},
    {set_kind::stored, damage_kind::deleted, 100525, "a file lost in a scan, never named"},
    {set_kind::enciphered, damage_kind::byte_flips, 100353,
     "the last folder of the set lost, never named"},
    {set_kind::compressed, damage_kind::byte_flips, 100325,
     "a write time beyond 2262 restored from a damaged record overflowed the archive record's "
     "arithmetic: the sanitizer build stopped the restore"},
    {set_kind::compressed, damage_kind::index_line, 100025, "a catalogue line damaged"},
    {set_kind::enciphered, damage_kind::index_line, 100026, "a catalogue line damaged"},
    {set_kind::stored, damage_kind::byte_flips, 100000,
     "a digit of a file's recorded time made no digit: the file came back with another time; "
     "both jobs completed"},
    {set_kind::stored, damage_kind::time_text, 100027,
     "a recorded time's second \"1x\": restored as another time, both jobs completed"},
    {set_kind::compressed, damage_kind::time_text, 100028,
     "garbage after a recorded time's day digit: the same in a compressed set"},
    {set_kind::enciphered, damage_kind::time_text, 100029,
     "a recorded time's year 2917: the same in an enciphered set"},
    {set_kind::stored, damage_kind::body_deleted, 100138,
     "24 bytes deleted inside a stored body, which took its end block and the line after it: "
     "restored with other content, completed, and the verify blamed the disk"},
    {set_kind::compressed, damage_kind::body_deleted, 100139,
     "8 bytes deleted inside a tiny stored body of a compressed set: the same"},
    {set_kind::enciphered, damage_kind::body_deleted, 100032,
     "8 bytes deleted inside a tiny stored body of an enciphered set: the same"},
    {set_kind::stored, damage_kind::swapped, 100033,
     "a path block and a properties block swapped: a restore of the next file alone blamed it"},
    {set_kind::compressed, damage_kind::swapped, 100034,
     "two blocks of an empty folder's item swapped: a restore of a file alone blamed it"},
    {set_kind::compressed, damage_kind::folder_item, 100019,
     "a restore of a file alone from its stored place blamed a folder it passed over"},
    {set_kind::enciphered, damage_kind::folder_item, 100020, "the same in an enciphered set"},
    {set_kind::stored, damage_kind::item_scheme, 100057,
     "a restore of a file alone blamed an item no part reads that it passed over"},
    {set_kind::stored, damage_kind::swapped, 102805,
     "a restore of t10 alone blamed t1, whose name t10's begins with, as a folder on its way"},
};

TEST_F(DamagedTree, EveryItemComesBackWholeOrIsNamedAndNoLossCompletes) {
  const auto sets = make_sets();
  const std::vector<std::map<std::string, stored_place>> places = made_places();
  int key = 0x100;
  for (const seed_case& c : remembered_seeds) {
    SCOPED_TRACE(std::string(set_kind_names[int(c.set)]) + " set, " +
                 damage_kind_names[int(c.kind)] + ", seed " + std::to_string(c.seed) + ": " +
                 c.what_went_wrong);
    const auto& [whole, map] = sets[size_t(c.set)];
    const outcome o =
        try_copy(damage(whole, map, c.kind, c.seed), map, c.set, key, "", &places[size_t(c.set)]);
    EXPECT_EQ(o.faults, "");
  }
}

// Kinds of damage one at a time, each at a place chosen for it, through the catalogue that
// made the set or one an import of the damaged set made: every loss is named (or, where the
// catalogue was read from the damaged set, said to be unnameable), no job that lost anything
// or found damage ends "Completed", and an intact file whose name ends in blanks is never
// named as lost.
TEST_F(DamagedTree, EachKindOfDamageIsNamedAndNoIntactItemIsBlamed) {
  const std::string blanks = "src/docs/ends in blanks  ";
  write_file(blanks, std::string(3000, 'b'));
  files_.push_back(blanks);
  const auto sets = make_sets();
  const auto item_named = [](const set_map& map, const std::string& path) {
    return *std::find_if(map.items.begin(), map.items.end(),
                         [&](const set_map::item& i) { return i.path == path; });
  };
  struct situation {
    std::string what;
    set_kind set;
    // The damaged copy of the whole set.
    std::function<damaged_copy(const std::string& whole, const set_map& map)> damage;
    bool imported;             // restored and verified through an import of the damaged copy
    const char* restore_says;  // a text the restore's log holds
    const char* verify_says;   // and the verify's
    // A restore of this one file alone (by its stored path) in place of the whole tree's
    // restore and verify, which completes without a complaint where `restore_says` is null.
    std::function<std::string(const set_map& map)> chosen = {};
  };
  // The set's first and last files: a restore of the last reads past the first.
  const auto first_file = [](const set_map& map) {
    return *std::find_if(map.items.begin(), map.items.end(), [](const auto& i) { return !i.folder; });
  };
  const auto last_file = [](const set_map& map) {
    return std::find_if(map.items.rbegin(), map.items.rend(), [](const auto& i) { return !i.folder; })
        ->path;
  };
  // The header of the first file's path block damaged: its item is lost where it is read.
  const auto first_file_damaged = [&](const std::string& whole, const set_map& map) {
    const size_t at = first_file(map).path_block.first - bundle::header_size;
    damaged_copy copy{whole, {{at, at + 1}}};
    copy.bytes[at] ^= 0x5a;
    return copy;
  };
  // The header's key check with its first digits changed by `change`.
  const auto key_check_damaged = [](void (*change)(char&)) {
    return [change](const std::string& whole, const set_map&) {
      const size_t at = whole.find("ek=") + 3;
      damaged_copy copy{whole, {{at, at + 3}}};
      change(copy.bytes[at]);
      return copy;
    };
  };
  std::vector<situation> situations = {
      {"another item's name damaged, beside a name ending in blanks", set_kind::stored,
       [&](const std::string& whole, const set_map& map) {
         const set_map::item& i = item_named(map, "D:\\src\\noise\\n3.bin");
         damaged_copy copy{whole, {{i.name.first + 12, i.name.first + 13}}};
         copy.bytes[i.name.first + 12] ^= 0x5a;
         return copy;
       },
       false, "n3.bin", "n3.bin"},
      {"a block claiming to run past the set's end", set_kind::stored,
       [&](const std::string& whole, const set_map& map) {
         const auto i = std::find_if(map.items.begin(), map.items.end(), [&](const auto& item) {
           return item.path_block.first + bundle::max_payload > whole.size();
         });
         damaged_copy copy{whole, {{i->path_block.first - 8, i->path_block.second}}};
         copy.bytes[i->path_block.first - 6] = char(0x00);
         copy.bytes[i->path_block.first - 5] = char(0x80);
         return copy;
       },
       false, "The set is damaged at byte", "The set is damaged at byte"},
      {"a file's recorded time damaged", set_kind::stored,
       [&](const std::string& whole, const set_map& map) {
         const set_map::item& i = item_named(map, "D:\\src\\docs\\d3.txt");
         const std::string field("m\0o\0d\0i\0f\0i\0e\0d\0", 16);
         const size_t at = whole.find(field, i.name.second);
         damaged_copy copy{whole, {{at, at + 1}}};
         copy.bytes[at] = 'n';
         return copy;
       },
       false, "has the time of the restore: F:\\alt\\src\\docs\\d3.txt",
       "recorded modification time is missing or damaged: D:\\src\\docs\\d3.txt"},
      // Near the key's own check, the key is told right: the set is read, the damage named.
      {"a hex digit of the header's key check changed", set_kind::enciphered,
       key_check_damaged([](char& digit) { digit = digit == '0' ? '1' : '0'; }), false,
       "The backup set's header is damaged: a digit or two of its key check",
       "The backup set's header is damaged: a digit or two of its key check"},
      {"a digit of the header's key check not hex", set_kind::enciphered,
       key_check_damaged([](char& digit) { digit = 'x'; }), false,
       "The backup set's header is damaged: a digit or two of its key check",
       "The backup set's header is damaged: a digit or two of its key check"},
      // Past telling any key: nothing is read, and every item is named.
      {"the header's key check unreadable", set_kind::enciphered,
       key_check_damaged([](char& digit) { (&digit)[0] = (&digit)[1] = (&digit)[2] = 'x'; }),
       false, "Not restored, as the set's key check is damaged: D:\\src\\docs\\d0.txt",
       "Not verified, as the set's key check is damaged: D:\\src\\docs\\d0.txt"},
      {"a one-file restore reading past another file's damage", set_kind::stored,
       first_file_damaged, false, nullptr, nullptr, last_file},
      {"a one-file restore of the damaged file", set_kind::stored, first_file_damaged, false,
       "The set is damaged at byte", nullptr,
       [&](const set_map& map) { return first_file(map).path; }},
      // A folder on the way to the chosen file, and an item no part of the program reads
      // after its name lost its "//", are passed over: their damage is no loss of its own.
      {"a one-file restore reading past its folder, its name damaged", set_kind::stored,
       [&](const std::string& whole, const set_map& map) {
         const set_map::item& f = item_named(map, "D:\\src\\noise");
         const size_t at = f.name.second - 3;
         damaged_copy copy{whole, {{at, at + 1}}};
         copy.bytes[at] ^= 0x5a;
         return copy;
       },
       false, nullptr, nullptr, [](const set_map&) { return std::string("D:\\src\\noise\\n4.bin"); }},
      {"a one-file restore reading past an item that no part reads", set_kind::compressed,
       [&](const std::string& whole, const set_map& map) {
         const size_t slashes = whole.find("://", first_file(map).name.first);
         damaged_copy copy{whole, {{slashes + 2, slashes + 3}}};
         copy.bytes[slashes + 2] = '_';
         return copy;
       },
       false, nullptr, nullptr, last_file},
  };
  // A recorded modification time made no time at its length, in every way and in each kind
  // of set: the file comes back with the restore's time, and both jobs say so.
  for (size_t n = 0; n < std::size(stamp_damages); ++n)
    situations.push_back({std::string("a file's recorded time damaged at its length: ") +
                              stamp_damages[n].what,
                          set_kind(n % size_t(set_kind::count)),
                          [&, n](const std::string& whole, const set_map& map) {
                            return stamp_damaged(whole, map, item_named(map, "D:\\src\\docs\\d3.txt"),
                                                 stamp_damages[n]);
                          },
                          false, "has the time of the restore: F:\\alt\\src\\docs\\d3.txt",
                          "recorded modification time is missing or damaged: D:\\src\\docs\\d3.txt"});
  // Bytes deleted inside a body stored as it is: its last block takes its end block (and the
  // line after it) for its own, and the blocks after line up again; or its end block moved.
  const char* const breaks_off = "the item breaks off there without its end block";
  for (const auto& [set, path, n] :
       {std::tuple{set_kind::stored, "D:\\src\\docs\\d3.txt", size_t(8)},
        std::tuple{set_kind::stored, "D:\\src\\docs\\d3.txt", size_t(24)},
        std::tuple{set_kind::enciphered, "D:\\src\\tiny\\t19", size_t(8)}})
    situations.push_back({std::to_string(n) + " bytes deleted inside the stored body of " + path,
                          set,
                          [&, path, n](const std::string& whole, const set_map& map) {
                            const range last = item_named(map, path).stored_body.back();
                            return bytes_deleted(whole, last.first + 5, n);
                          },
                          false, breaks_off, breaks_off});
  situations.push_back({"a stored file's end block swapped with the line after it",
                        set_kind::stored,
                        [&](const std::string& whole, const set_map& map) {
                          const size_t end = item_named(map, "D:\\src\\docs\\d3.txt").span.second;
                          const size_t line = end + bundle::header_size + sizeof "</data>";
                          damaged_copy copy{whole, {{end - bundle::header_size, line}}};
                          copy.bytes.replace(end - bundle::header_size, line - end + bundle::header_size,
                                             whole.substr(end, line - end) +
                                                 whole.substr(end - bundle::header_size, bundle::header_size));
                          return copy;
                        },
                        false, breaks_off, breaks_off});
  // The set of the same layout, one file's bytes other, that another program folder made and
  // put at the set's name: another set, read by neither job.
  for (int s = 0; s < int(set_kind::count); ++s)
    situations.push_back({std::string("a set of the same layout from another program folder, ") +
                              set_kind_names[s],
                          set_kind(s),
                          [&, s](const std::string&, const set_map&) {
                            return damaged_copy{made_elsewhere(set_kind(s), "D:\\src\\docs\\d3.txt"), {}};
                          },
                          false, "the restore job was made for: nothing was restored from it",
                          "the verify job was made for: nothing of it was verified"});
  // Last: the import takes the place of the catalogue that made the sets.
  const situation through_import[] = {
      {"an imported set cut short", set_kind::stored,
       [&](const std::string& whole, const set_map&) {
         damaged_copy copy{whole.substr(0, whole.size() / 2), {{whole.size() / 2, whole.size()}}};
         return copy;
       },
       true, "cannot all be named", "cannot all be named"},
      // The folder items the import could not read are in no list: damage read past is no
      // sign that nothing chosen lay there.
      {"an imported set with two empty folders zeroed", set_kind::compressed,
       [&](const std::string& whole, const set_map& map) {
         const set_map::item& first = item_named(map, "D:\\src\\deep\\x\\empty");
         const set_map::item& last = item_named(map, "D:\\src\\deep\\x\\y\\hollow");
         damaged_copy copy{whole, {{first.span.first, last.span.second}}};
         std::fill(copy.bytes.begin() + std::ptrdiff_t(first.span.first),
                   copy.bytes.begin() + std::ptrdiff_t(last.span.second), '\0');
         return copy;
       },
       true, "cannot all be named", "cannot all be named"},
      // An import without the key reads nothing of an enciphered set: a file whose name is
      // damaged in its data is lost under another name.
      {"an enciphered set imported without its key, a file's name damaged in its data",
       set_kind::enciphered,
       [&](const std::string& whole, const set_map& map) {
         const size_t at = first_file(map).path_block.first + 4;
         damaged_copy copy{whole, {{at, at + 1}}};
         copy.bytes[at] ^= 0x5a;
         return copy;
       },
       true, "cannot all be named", "cannot all be named"},
      // The chosen file is listed by the import's catalogue, and nothing else was chosen.
      {"a one-file restore through an import's catalogue reading past another file's damage",
       set_kind::stored, first_file_damaged, true, nullptr, nullptr, last_file},
  };
  situations.insert(situations.end(), std::begin(through_import), std::end(through_import));
  int key = 0x300;
  for (const situation& c : situations) {
    SCOPED_TRACE(c.what);
    const auto& [whole, map] = sets[size_t(c.set)];
    const damaged_copy copy = c.damage(whole, map);
    std::string catalogue;
    if (c.imported) {
      std::ofstream(root_ + "/e/sets/" + set_name(c.set), std::ios::binary | std::ios::trunc)
          << copy.bytes;
      fsys::remove_all(program_folder() + "/Data");
      catalogue = "6c0003ff";
      const std::string imported =
          run(catalogue, "import", "", "E:\\sets\\" + set_name(c.set));
      EXPECT_EQ(status().jobComplete, outcome_with_errors) << imported;
    }
    if (c.chosen) {
      const std::string chosen = c.chosen(map);
      std::ofstream(root_ + "/e/sets/" + set_name(c.set), std::ios::binary | std::ios::trunc)
          << copy.bytes;
      fsys::remove_all(root_ + "/f/alt");
      char restore_key[9];
      std::snprintf(restore_key, sizeof restore_key, "6c%06x", key++);
      const std::string log = read_job(restore_key, c.set, true, catalogue, chosen);
      std::string rel = chosen.substr(3);
      std::replace(rel.begin(), rel.end(), '\\', '/');
      const bool came_back = file_text(root_ + "/f/alt/" + rel) == file_text(d_path(rel));
      if (c.restore_says == nullptr) {
        EXPECT_TRUE(came_back) << log;
        EXPECT_EQ(status().jobComplete, outcome_completed) << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
      } else {
        EXPECT_FALSE(came_back) << log;
        EXPECT_EQ(status().jobComplete, outcome_with_errors) << log;
        EXPECT_NE(log.find(c.restore_says), std::string::npos) << log;
        EXPECT_TRUE(names(log, chosen)) << log;
      }
      continue;
    }
    const outcome o = try_copy(copy, map, c.set, key, catalogue);
    if (!c.imported) {
      EXPECT_EQ(o.faults, "");
    }
    EXPECT_NE(o.restore_status, outcome_completed);
    EXPECT_NE(o.verify_status, outcome_completed);
    for (const auto& [log, text] : {std::pair{&o.restore_log, c.restore_says},
                                    std::pair{&o.verify_log, c.verify_says}}) {
      std::string all;
      for (const std::string& line : *log) {
        all += line + "\n";
        const bool complaint = line.find("ERROR") != std::string::npos ||
                               line.find("WARNING") != std::string::npos;
        EXPECT_FALSE(complaint && line.find("ends in blanks") != std::string::npos &&
                     c.set != set_kind::enciphered)
            << line;
      }
      EXPECT_NE(all.find(text), std::string::npos) << all;
    }
  }
}

// The table of many damaged copies: for each kind of damage, how many copies came back whole,
// lost items that were all named, lost only what cannot be seen, or went wrong.
TEST_F(DamagedTree, DISABLED_ManyDamagedCopies) {
  const char* wanted = std::getenv("QR_DAMAGED_COPIES");
  const char* first = std::getenv("QR_DAMAGED_FIRST");
  // QR_DAMAGED_IMPORTED=1: each copy is imported into an empty catalogue first, and read
  // through the catalogue the import made of it.
  const char* imported = std::getenv("QR_DAMAGED_IMPORTED");
  const bool through_import = imported != nullptr && std::string(imported) == "1";
  const int copies = wanted != nullptr ? std::atoi(wanted) : 540;
  const int from = first != nullptr ? std::atoi(first) : 0;
  const auto sets = make_sets();
  enum column {
    whole,
    named,
    excepted,
    excepted_stamps,
    unnamed,
    completed,
    verify_completed,
    verify_unnamed,
    blamed_disk,
    said_only,
    one_file_runs,
    one_file_blamed,
    columns
  };
  const char* const headings[] = {"whole",          "lost, all named",  "stored body only",
                                  "time digits only", "LOST UNNAMED",   "RESTORE STATUS 0",
                                  "VERIFY STATUS 0", "VERIFY UNNAMED",  "FILE MISMATCH",
                                  "said unnameable", "one-file runs",   "ONE-FILE BLAMED"};
  std::array<std::array<int, columns>, size_t(damage_kind::count)> table{};
  const std::vector<std::map<std::string, stored_place>> places = made_places();
  int key = 0x1000, faulty = 0;
  for (int n = from; n < from + copies; ++n) {
    const int s = n % int(set_kind::count);
    const damage_kind kind = damage_kind(n / int(set_kind::count) % int(damage_kind::count));
    const uint32_t seed = 100000 + uint32_t(n);
    const damaged_copy copy = damage(sets[size_t(s)].first, sets[size_t(s)].second, kind, seed);
    std::string catalogue, import_log;
    std::map<std::string, stored_place> imported_places;
    if (through_import) {
      std::ofstream(root_ + "/e/sets/" + set_name(set_kind(s)), std::ios::binary | std::ios::trunc)
          << copy.bytes;
      fsys::remove_all(program_folder() + "/Data");
      char import_key[9];
      std::snprintf(import_key, sizeof import_key, "6d%06x", key++);
      catalogue = import_key;
      import_log = run(catalogue, "import", "", "E:\\sets\\" + set_name(set_kind(s)));
      imported_places = stored_places(catalogue);
    }
    const outcome o = try_copy(copy, sets[size_t(s)].second, set_kind(s), key, catalogue,
                               through_import ? &imported_places : &places[size_t(s)]);
    auto& row = table[size_t(kind)];
    if (o.lost_named == 0 && o.lost_said == 0 && o.lost_unnamed == 0 && o.excepted == 0 &&
        o.excepted_stamps == 0)
      ++row[whole];
    if ((o.lost_named > 0 || o.lost_said > 0) && o.lost_unnamed == 0) ++row[named];
    if (o.lost_said > 0) ++row[said_only];
    if (o.excepted > 0 && o.lost_named == 0 && o.lost_unnamed == 0) ++row[excepted];
    if (o.excepted_stamps > 0 && o.lost_named == 0 && o.lost_unnamed == 0) ++row[excepted_stamps];
    if (o.lost_unnamed > 0) ++row[unnamed];
    if (o.status_0_after_loss) ++row[completed];
    if (o.verify_status_0_after_loss) ++row[verify_completed];
    if (o.verify_unnamed > 0) ++row[verify_unnamed];
    if (o.verify_blamed_disk > 0) ++row[blamed_disk];
    if (o.one_file_run) ++row[one_file_runs];
    if (o.one_file_blamed) ++row[one_file_blamed];
    if (!o.faults.empty()) {
      ++faulty;
      ADD_FAILURE() << set_kind_names[s] << " set, " << damage_kind_names[int(kind)] << ", seed "
                    << seed << (copy.what.empty() ? "" : " (" + copy.what + ")") << ":\n"
                    << o.faults << (import_log.empty() ? "" : "import log:\n" + import_log);
    }
  }
  std::printf("%-20s", "damage");
  for (const char* h : headings) std::printf(" | %s", h);
  std::printf("\n");
  for (size_t k = 0; k < table.size(); ++k) {
    std::printf("%-20s", damage_kind_names[k]);
    for (int c = 0; c < columns; ++c)
      std::printf(" | %*d", int(std::string(headings[c]).size()), table[k][size_t(c)]);
    std::printf("\n");
  }
  std::printf("%d copies, %d with a fault\n", copies, faulty);
}

}  // namespace
}  // namespace qr::engine::testing
