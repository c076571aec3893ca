// A tree of folders (nested, empty, last in the set) and files of mixed sizes (text that
// compresses, noise that does not, tiny files a compressed set stores as they are), backed up
// stored as it is, compressed and enciphered. Copies of each set are damaged at seeded places
// (a folder's item, an item's name, a catalogue line, bytes flipped, overwritten, inserted or
// deleted, a block zeroed, the set cut short), restored and verified through whole jobs that
// name the set's catalogue key, as the restore view's do. Every file and folder comes back
// whole or is named, with why; a job that lost anything never ends "Completed"; a verify never
// blames an intact file on disk. The one loss that cannot be seen is a byte changed inside a
// body stored as it is: the set holds no check of it.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/bundle/bundle_format.h"
#include "engine/engine_codes.h"
#include "engine/tests/drive_jobs.h"
#include "engine/tests/engine_fixture.h"
#include "foundation/blowfish.h"
#include "foundation/results.h"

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
  count
};
const char* const damage_kind_names[] = {"bytes flipped",  "bytes overwritten", "4 KiB zeroed",
                                         "bytes inserted", "bytes deleted",     "cut short",
                                         "folder item",    "item name scheme",  "catalogue line"};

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
    std::vector<range> stored_body;
  };
  std::vector<item> items;
  std::vector<range> index_lines;
};

uint16_t word_at(const std::string& set, size_t at) {
  return uint16_t(uint8_t(set[at]) | uint8_t(set[at + 1]) << 8);
}

set_map map_of(const std::string& set, const blowfish* cipher) {
  set_map map;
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

// A damaged copy of the set and where the damage lies in the whole set's terms.
struct damaged_copy {
  std::string bytes;
  std::vector<range> damage;
};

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
      break;
    }
    case damage_kind::deleted: {
      const size_t at = place(), n = std::min(1 + below(64), whole.size() - at);
      copy.bytes.erase(at, n);
      copy.damage.push_back({at, at + n});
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
    case damage_kind::count:
      break;
  }
  return copy;
}

bool inside_any(const range& r, const std::vector<range>& within) {
  return std::any_of(within.begin(), within.end(),
                     [&](const range& w) { return r.first >= w.first && r.second <= w.second; });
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

// Whether the damage hit the item's body stored as it is: a change there the set cannot tell
// (nor one in the digits of its stamps, which may come with it).
bool body_damaged(const damaged_copy& copy, const set_map& map,
                  std::vector<set_map::item>::const_iterator item) {
  return item != map.items.end() &&
         std::any_of(copy.damage.begin(), copy.damage.end(),
                     [&](const range& r) { return inside_any(r, item->stored_body); });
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
  bool status_0_after_loss = false;         // the restore said "Completed" after a loss
  bool verify_status_0_after_loss = false;  // so did the verify
  int verify_unnamed = 0;                   // items the restore lost that the verify named not
  int verify_blamed_disk = 0;               // "File mismatch" of a file the set holds intact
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

  // Backs up the tree as a set of the kind; the set's bytes.
  std::string make_set(set_kind kind) {
    const std::string extra =
        kind == set_kind::stored ? R"(<operations compress_files="N"/>)"
        : kind == set_kind::compressed
            ? R"(<operations compress_files="Y"/>)"
            : std::string(R"(<operations compress_files="Y"/><encryption enable="Y" keyval=")") +
                  password + "\"/>";
    run(set_key(kind), "backup",
        R"(<bkpscript operation="backup" name="Weekly"/>)" + set_device(kind) + extra +
            src_selection);
    EXPECT_EQ(status().jobComplete, outcome_completed);
    return file_text(root_ + "/e/sets/" + set_name(kind));
  }

  // A restore (of D:\src, counted) or a verify of the set named by its catalogue key (the
  // backup's, or `catalogue` when given).
  // `chosen`: a restore of that one file alone.
  std::string read_job(const std::string& key, set_kind kind, bool restore,
                       const std::string& catalogue = "", const std::string& chosen = "") {
    std::string body = std::string("<bkpscript operation=\"") + (restore ? "restore" : "verify") +
                       R"(" name="Weekly"/>)" + set_device(kind) + "<indexfile>C:\\Quorkeeper\\Data\\" +
                       (catalogue.empty() ? set_key(kind) : catalogue) + ".xml</indexfile>";
    if (kind == set_kind::enciphered)
      body += std::string(R"(<encryption enable="Y" keyval=")") + password + "\"/>";
    if (restore && !chosen.empty())
      body += R"(<inclusions nfiles="1"><path><node checked="x">)" + chosen +
              "</node></path></inclusions>";
    else if (restore)
      body += "<inclusions nfiles=\"" + std::to_string(files_.size()) +
              R"("><path><s>D:<s checked="1">src</s></s></path></inclusions>)";
    if (restore) body += R"(<restore exist_action="always"/><altpath>F:\alt</altpath>)";
    return run(key, restore ? "restore" : "backup", body);
  }

  // Restores and verifies a damaged copy; what came of it.
  outcome try_copy(const damaged_copy& copy, const set_map& map, set_kind kind, int& key,
                   const std::string& catalogue = "") {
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
        if (whole) continue;
        // Changed inside its body stored as it is, its length right: the set cannot tell.
        const auto item = std::find_if(map.items.begin(), map.items.end(),
                                       [&](const set_map::item& i) { return i.path == stored; });
        if (!folder && fsys::exists(host) &&
            fsys::file_size(host) == fsys::file_size(d_path(rel)) &&
            body_damaged(copy, map, item)) {
          ++o.excepted;
          continue;
        }
        lost = true;
        // Through a catalogue an import read from the damaged set, an item the import could
        // not read is in no catalogue: the jobs can only say that such items were lost.
        const auto unnameable = [&](const std::vector<std::string>& log) {
          return !catalogue.empty() &&
                 std::any_of(log.begin(), log.end(), [](const std::string& l) {
                   return l.find("ERROR") != std::string::npos &&
                          l.find("cannot all be named") != std::string::npos;
                 });
        };
        if (said(restore_log, stored) || said(restore_log, target)) {
          ++o.lost_named;
        } else if (unnameable(restore_log)) {
          ++o.lost_said;
        } else {
          ++o.lost_unnamed;
          o.faults += "lost without a word: " + stored + where(copy, item, map.items.end()) + "\n";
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

  std::vector<std::string> files_, folders_;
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
};

TEST_F(DamagedTree, EveryItemComesBackWholeOrIsNamedAndNoLossCompletes) {
  const auto sets = make_sets();
  int key = 0x100;
  for (const seed_case& c : remembered_seeds) {
    SCOPED_TRACE(std::string(set_kind_names[int(c.set)]) + " set, " +
                 damage_kind_names[int(c.kind)] + ", seed " + std::to_string(c.seed) + ": " +
                 c.what_went_wrong);
    const auto& [whole, map] = sets[size_t(c.set)];
    const outcome o = try_copy(damage(whole, map, c.kind, c.seed), map, c.set, key);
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
    const char* what;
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
  const situation situations[] = {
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
      // Last: the import takes the place of the catalogue that made the sets.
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
  };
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
      const std::string log = read_job(restore_key, c.set, true, "", chosen);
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
    unnamed,
    completed,
    verify_completed,
    verify_unnamed,
    blamed_disk,
    said_only,
    columns
  };
  const char* const headings[] = {"whole",          "lost, all named",  "stored body only",
                                  "LOST UNNAMED",   "RESTORE STATUS 0", "VERIFY STATUS 0",
                                  "VERIFY UNNAMED", "FILE MISMATCH",    "said unnameable"};
  std::array<std::array<int, columns>, size_t(damage_kind::count)> table{};
  int key = 0x1000, faulty = 0;
  for (int n = from; n < from + copies; ++n) {
    const int s = n % int(set_kind::count);
    const damage_kind kind = damage_kind(n / int(set_kind::count) % int(damage_kind::count));
    const uint32_t seed = 100000 + uint32_t(n);
    const damaged_copy copy = damage(sets[size_t(s)].first, sets[size_t(s)].second, kind, seed);
    std::string catalogue, import_log;
    if (through_import) {
      std::ofstream(root_ + "/e/sets/" + set_name(set_kind(s)), std::ios::binary | std::ios::trunc)
          << copy.bytes;
      fsys::remove_all(program_folder() + "/Data");
      char import_key[9];
      std::snprintf(import_key, sizeof import_key, "6d%06x", key++);
      catalogue = import_key;
      import_log = run(catalogue, "import", "", "E:\\sets\\" + set_name(set_kind(s)));
    }
    const outcome o = try_copy(copy, sets[size_t(s)].second, set_kind(s), key, catalogue);
    auto& row = table[size_t(kind)];
    if (o.lost_named == 0 && o.lost_said == 0 && o.lost_unnamed == 0 && o.excepted == 0) ++row[whole];
    if ((o.lost_named > 0 || o.lost_said > 0) && o.lost_unnamed == 0) ++row[named];
    if (o.lost_said > 0) ++row[said_only];
    if (o.excepted > 0 && o.lost_named == 0 && o.lost_unnamed == 0) ++row[excepted];
    if (o.lost_unnamed > 0) ++row[unnamed];
    if (o.status_0_after_loss) ++row[completed];
    if (o.verify_status_0_after_loss) ++row[verify_completed];
    if (o.verify_unnamed > 0) ++row[verify_unnamed];
    if (o.verify_blamed_disk > 0) ++row[blamed_disk];
    if (!o.faults.empty()) {
      ++faulty;
      ADD_FAILURE() << set_kind_names[s] << " set, " << damage_kind_names[int(kind)] << ", seed "
                    << seed << ":\n"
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
