// A set of a tree of files of mixed sizes, some stored compressed and some as they are, with
// bytes changed at random places (seeded), restored: every file of the tree comes back whole
// with its time, or the job's log or messages name it. The only change a restore cannot see is
// one inside a body stored as it is or a stamp's digits (the set holds no check of either):
// there the file may differ without a word, as long as its size is right.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/transport_record.h"
#include "engine/item/file_items.h"
#include "engine/item/tests/item_fixture.h"
#include "foundation/job_log.h"
#include "foundation/path_roots.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

constexpr int file_count = 160;
constexpr int flips_per_set = 25;
constexpr int64_t first_stamp = 1000000000;  // September 2001: long before any restore

uint32_t next_random(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A file's size and content: mostly small files, a few of several blocks; text that
// compresses well, or noise that does not.
std::vector<uint8_t> content_of(int n) {
  static const size_t sizes[] = {0, 9, 120, 511, 512, 700, 1500, 3000, 9000, 33000};
  const size_t size = n % 23 == 5 ? 70000 + size_t(n) * 13 : sizes[size_t(n) % std::size(sizes)] + size_t(n);
  if (n % 2 == 0) return pattern_bytes(size, uint8_t(n));
  std::vector<uint8_t> text(size);
  for (size_t i = 0; i < size; ++i) text[i] = uint8_t("the quick brown fox, "[(i + size_t(n)) % 21]);
  return text;
}

std::string file_name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d.bin", n);
  return name;
}

// Where one file lies in the set: from the catalogue lines before its item to the next
// file's, and the payloads of its body blocks when the body is stored as it is.
struct item_span {
  size_t begin = 0, end = 0;
  std::vector<std::pair<size_t, size_t>> plain_body;  // [from, to) payload bytes
  std::pair<size_t, size_t> properties{0, 0};
};

std::vector<item_span> spans_of(const std::vector<uint8_t>& set) {
  std::vector<item_span> spans;
  int blocks_in_item = -1;  // data blocks seen since the item began; -1 outside an item
  bool stored = false;
  size_t at = 0;
  for (; at + bundle::header_size <= set.size();) {
    const uint16_t tag = uint16_t(set[at] | set[at + 1] << 8);
    const size_t size = size_t(set[at + 2] | set[at + 3] << 8);
    const size_t payload = at + bundle::header_size;
    const std::string text(reinterpret_cast<const char*>(&set[payload]), tag == bundle::tag_index ? size : 0);
    if (tag == bundle::tag_index && text.starts_with("<file ")) {
      if (!spans.empty()) spans.back().end = at;
      spans.emplace_back().begin = at;
    }
    if (tag == bundle::tag_item_begin) blocks_in_item = 0;
    if (tag == bundle::tag_data && blocks_in_item >= 0 && !spans.empty()) {
      item_span& current = spans.back();
      ++blocks_in_item;
      if (blocks_in_item == 2) current.properties = {payload, payload + size};
      if (blocks_in_item == 3) stored = set[payload] == '-';
      if (blocks_in_item > 3 && stored) current.plain_body.push_back({payload, payload + size});
    }
    if (tag == bundle::tag_item_end) blocks_in_item = -1;
    at = payload + size;
  }
  if (!spans.empty()) spans.back().end = at;
  return spans;
}

// Where a file's item lies in the set and which of the changed bytes fell in it, to find the
// block that was damaged.
std::string where(const item_span& span, const std::vector<size_t>& places) {
  std::string text = " (item at " + std::to_string(span.begin) + " to " + std::to_string(span.end) +
                     ", properties from " + std::to_string(span.properties.first) + "; changed:";
  for (const size_t at : places)
    if (at >= span.begin && at < span.end) text += " " + std::to_string(at);
  return text + ")";
}

bool inside(const std::pair<size_t, size_t>& range, size_t at) {
  return at >= range.first && at < range.second;
}

class DamagedSet : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    params_.bkp_acl = 0;
    params_.restore_acl = 0;
    params_.exist_action = exist_always_replace;
    params_.alt_path = "D:\\r";
    saved_program_root_ = root_value(root_slot::program);
    set_root(unistr("~x/"), unistr("C:\\app\\"));
    saved_log_ = get_log_settings();
    set_log_main_path(unistr("~x/logs/restore.txt"));
    for (int n = 0; n < file_count; ++n) {
      const std::string host = c_host() + "/src/" + file_name(n);
      write_host_file(host, content_of(n));
      const timespec times[2] = {{first_stamp + n * 7919, 0}, {first_stamp + n * 7919, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    }
    device_.bytes.clear();
    ASSERT_TRUE(open_set(bundle::op_backup));
    for (int n = 0; n < file_count; ++n) {
      params_.compress_files = n % 3 != 0;
      bundle::set_field(transport_->path, ("file://C:\\src\\" + file_name(n)).c_str());
      backup_file(transport_.get(), "bndplain", false);
    }
    ASSERT_EQ(close_set(), 0);
    whole_ = device_.bytes;
    spans_ = spans_of(whole_);
    ASSERT_EQ(spans_.size(), size_t(file_count));
    for (int n = 0; n < file_count; ++n) {
      const std::string line(reinterpret_cast<const char*>(&whole_[spans_[size_t(n)].begin + 8]), 60);
      ASSERT_NE(line.find(file_name(n)), std::string::npos) << line;
    }

  }
  void TearDown() override {
    set_log_settings(saved_log_);
    set_root(unistr("~x/"), saved_program_root_);
    ItemTest::TearDown();
  }

  // Restores the set with bytes changed at the seed's places; the complaints of the restore
  // (its messages and log lines), one a line. `places` gets where the bytes were changed.
  std::string restore_damaged(uint32_t seed, std::vector<size_t>& places) {
    device_.bytes = whole_;
    uint32_t x = seed * 2654435761u + 1;
    places.clear();
    for (int i = 0; i < flips_per_set; ++i) {
      const size_t at = next_random(x) % whole_.size();
      device_.bytes[at] ^= uint8_t(1 + next_random(x) % 255);
      places.push_back(at);
    }
    fsys::remove_all(d_host() + "/r");
    clear_messages();
    restore_workers_ = seed % 2 == 0 ? 0 : 3;
    {
      log_scope scope(unistr("Restore: "));
      read_back(bundle::op_restore);
    }
    std::string said = read_text(c_host() + "/app/logs/restore.txt");
    for (const std::string& m : complaints()) said += m;
    return said;
  }

  static std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // What is wrong with file n after a restore of the damaged set; "" when nothing is.
  std::string check_file(int n, const std::string& said, const std::vector<size_t>& places,
                         time_t restore_began) const {
    if (said.find("\\src\\" + file_name(n)) != std::string::npos) return "";  // named
    const std::string host = d_host() + "/r/src/" + file_name(n);
    struct stat st {};
    const item_span& span = spans_[size_t(n)];
    if (::stat(host.c_str(), &st) != 0) return "missing without a word" + where(span, places);
    bool in_plain_body = false, in_properties = false;
    for (const size_t at : places) {
      for (const auto& range : span.plain_body) in_plain_body = in_plain_body || inside(range, at);
      in_properties = in_properties || inside(span.properties, at);
    }
    const std::vector<uint8_t> want = content_of(n);
    if (read_host_file(host) != want && !(in_plain_body && size_t(st.st_size) == want.size()))
      return "restored with other content without a word" + where(span, places);
    const int64_t stamp = first_stamp + n * 7919;
    if (st.st_mtim.tv_sec != stamp && (!in_properties || st.st_mtim.tv_sec >= restore_began))
      return "restored with another time without a word: " + std::to_string(st.st_mtim.tv_sec) +
             where(span, places);
    return "";
  }

  log_settings saved_log_;
  unistr saved_program_root_;
  std::vector<uint8_t> whole_;
  std::vector<item_span> spans_;
};

// Seeds whose damage a restore once passed over without a word, and what it did.
struct seed_case {
  uint32_t seed;
  const char* what_went_wrong;
};
const seed_case remembered_seeds[] = {
    {1002, "a path damaged in the item's data: the file was written under another name"},
    {1005, "a path damaged in the item's data: the file was written under another name"},
    {1006, "a damaged header ended the reading there: every later file was left out"},
    {1010, "a damaged modification time: the file kept the restore's time"},
    {1014, "a damaged modification time: the file kept the restore's time"},
    {1016, "a path damaged in the item's data: the file was written under another name"},
    {1177, "a path block whose size was damaged took the next file for its payload"},
    {1178, "a catalogue line whose size was damaged took the next files for its payload"},
    {2026, "a compressed body block whose size grew took the next file's item for its payload"},
};
constexpr uint32_t more_seeds_from = 1020;
constexpr uint32_t more_seeds = 40;

TEST_F(DamagedSet, EveryFileComesBackWholeOrIsNamed) {
  std::vector<seed_case> seeds(std::begin(remembered_seeds), std::end(remembered_seeds));
  for (uint32_t seed = more_seeds_from; seed < more_seeds_from + more_seeds; ++seed)
    seeds.push_back({seed, "one more seed"});
  std::vector<size_t> places;
  for (const seed_case& c : seeds) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ": " + c.what_went_wrong);
    const time_t began = std::time(nullptr);
    const std::string said = restore_damaged(c.seed, places);
    for (int n = 0; n < file_count; ++n) {
      const std::string wrong = check_file(n, said, places, began);
      EXPECT_EQ(wrong, "") << file_name(n) << "\n" << said;
      if (!wrong.empty()) break;
    }
  }
}

}  // namespace
}  // namespace qr::engine::testing
