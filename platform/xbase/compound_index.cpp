// Creating, opening, checking and rebuilding the compound index, and keeping it up to date as
// the table's observer. Lookups are in compound_index_read.cpp.

#include "platform/xbase/compound_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/xbase/ascii.h"
#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expr_fields.h"
#include "platform/xbase/expr_text.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_files.h"

namespace qr::xbase {
namespace {

// Rows read at a time while building.
constexpr uint32_t build_batch = 4096;

bool valid_tag_name(std::string_view name) {
  if (name.empty() || name.size() > cdx::tag_name_length) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(name[0])) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

std::string padded_name(std::string_view name) {
  std::string key = ascii_upper(name);
  key.resize(cdx::tag_name_length, ' ');
  return key;
}

cdx::key_format format_for(const expression& key) {
  return cdx::key_format{uint16_t(key.key_length()),
                         uint8_t(key.type() == value_type::numeric ? 0 : ' ')};
}

}  // namespace

compound_index::~compound_index() { close(); }

int compound_index::compile_tags(std::span<const tag_def> defs, const record_layout& layout,
                                 const std::string& alias, std::vector<tag_state>& out) {
  out.clear();
  out.reserve(defs.size());
  const table_resolver resolver(layout, alias);
  for (const tag_def& d : defs) {
    if (!valid_tag_name(d.name)) return code::err_definition;
    tag_state t;
    t.name = ascii_upper(d.name);
    for (const tag_state& other : out)
      if (other.name == t.name) return code::err_definition;
    t.key_text = d.expression;
    t.unique = d.unique;
    if (t.key.compile(d.expression, resolver) != code::success) return code::err_definition;
    const size_t length = t.key.key_length();
    if (length == 0 || length > cdx::max_key_length) return code::err_definition;
    t.format = format_for(t.key);
    out.push_back(std::move(t));
  }
  return code::success;
}

bool compound_index::tags_match(std::span<const tag_def> defs) const {
  if (defs.size() != tags_.size()) return false;
  for (const tag_def& d : defs) {
    const int i = find_tag(d.name);
    if (i < 0) return false;
    const tag_state& t = tags_[size_t(i)];
    if (t.unique != d.unique || canonical_expression(t.key_text) != canonical_expression(d.expression)) return false;
  }
  return true;
}

int compound_index::find_tag(std::string_view name) const {
  for (size_t i = 0; i < tags_.size(); ++i)
    if (ascii_iequal(tags_[i].name, name)) return int(i);
  return code::err_field;
}

// Tags in name order, each a header (two pages) followed by its tree; then the directory's
// tree and the directory header.
int compound_index::write_index(cdx_pages& pages, std::vector<tag_state>& tags, uint32_t version,
                                uint32_t records, const fill_function& fill) {
  std::vector<size_t> by_name(tags.size());
  for (size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::sort(by_name.begin(), by_name.end(),
            [&](size_t a, size_t b) { return tags[a].name < tags[b].name; });
  pages.clear();
  pages.set_free_head(cdx::no_page);
  pages.set_end(0);
  pages.claim_end(cdx::header_size / cdx::page_size);
  int rc = code::success;
  for (size_t i : by_name) {
    tag_state& t = tags[i];
    t.header_offset = pages.claim_end(cdx::header_size / cdx::page_size);
    sorted_entries entries;
    if ((rc = fill(i, entries)) != code::success) return rc;
    entries.sort(t.format.key_length);
    if ((rc = cdx_tree::build(pages, t.format, entries, t.root)) != code::success) return rc;
    t.root_changed = false;
    cdx::header h;
    h.root = t.root;
    h.version = version;
    h.key_length = t.format.key_length;
    h.options = uint8_t(cdx::option_compact | cdx::option_compound |
                        (t.unique ? cdx::option_unique : 0));
    h.key_expression = t.key_text;
    uint8_t bytes[cdx::header_size];
    if ((rc = cdx::encode_header(h, std::span<uint8_t, cdx::header_size>(bytes))) !=
            code::success ||
        (rc = pages.write_page(t.header_offset, bytes, sizeof bytes)) != code::success)
      return rc;
  }
  const cdx::key_format names{uint16_t(cdx::tag_name_length), ' '};
  sorted_entries directory;
  for (size_t i : by_name) {
    const std::string key = padded_name(tags[i].name);
    directory.keys.insert(directory.keys.end(), key.begin(), key.end());
    directory.recnos.push_back(tags[i].header_offset);
  }
  directory.sort(names.key_length);
  cdx::header h;
  if ((rc = cdx_tree::build(pages, names, directory, h.root)) != code::success) return rc;
  h.version = version;
  h.key_length = names.key_length;
  h.stamped = true;
  h.stamp_records = records;
  h.stamp_state = cdx::stamp_clean;
  uint8_t bytes[cdx::header_size];
  if ((rc = cdx::encode_header(h, std::span<uint8_t, cdx::header_size>(bytes))) != code::success)
    return rc;
  return pages.write_page(0, bytes, sizeof bytes);
}

int compound_index::create_file(const std::filesystem::path& table_path,
                                const record_layout& layout, std::span<const tag_def> tags) {
  std::vector<tag_state> states;
  int rc = compile_tags(tags, layout, table_alias(table_path), states);
  if (rc != code::success) return rc;
  const std::filesystem::path path = companion_path(table_path, "cdx");
  file_descriptor fd;
  std::filesystem::path temp;
  if ((rc = create_temporary_beside(path, fd, temp)) != code::success) return rc;
  cdx_pages pages;
  pages.attach(fd.get());
  rc = write_index(pages, states, 1, 0, [](size_t, sorted_entries&) { return int(code::success); });
  std::error_code ec;
  if (rc == code::success) {
    std::filesystem::rename(temp, path, ec);
    if (!ec) return code::success;
  }
  std::filesystem::remove(temp, ec);
  return code::err_create;
}

int compound_index::read_directory_header(cdx::header& h) {
  uint8_t bytes[cdx::header_size];
  int rc = pages_.read_page(0, bytes, sizeof bytes);
  if (rc != code::success) return rc;
  rc = cdx::decode_header(std::span<const uint8_t, cdx::header_size>(bytes), h);
  if (rc == code::success && h.key_length != cdx::tag_name_length) rc = code::err_corrupt;
  return rc;
}

// Reads the tag directory and every tag's header. Expressions already compiled for the same
// tag are kept.
int compound_index::load_tags(const cdx::header& directory) {
  int rc = pages_.refresh_size();
  if (rc != code::success) return rc;
  pages_.clear();
  const cdx::key_format names{uint16_t(cdx::tag_name_length), ' '};
  uint32_t root = directory.root;
  cdx_tree tree(pages_, names, root);
  std::vector<tag_state> loaded;
  tree_position pos;
  std::string name;
  uint32_t offset = 0;
  for (rc = tree.first(pos); rc == code::success; rc = tree.next(pos)) {
    if ((rc = tree.entry(pos, name, offset)) != code::success) return rc;
    if (loaded.size() > 1000 || offset % cdx::page_size != 0 ||
        uint64_t(offset) + cdx::header_size > pages_.file_end())
      return code::err_corrupt;
    uint8_t bytes[cdx::header_size];
    cdx::header h;
    if ((rc = pages_.read_page(offset, bytes, sizeof bytes)) != code::success ||
        (rc = cdx::decode_header(std::span<const uint8_t, cdx::header_size>(bytes), h)) !=
            code::success)
      return rc == code::success ? code::err_corrupt : rc;
    if (!h.for_expression.empty()) return code::err_format;
    tag_state t;
    t.name = name.substr(0, name.find_last_not_of(' ') + 1);
    t.key_text = h.key_expression;
    t.unique = (h.options & cdx::option_unique) != 0;
    t.header_offset = offset;
    t.root = h.root;
    const int known = find_tag(t.name);
    if (known >= 0 && tags_[size_t(known)].key_text == t.key_text) {
      t.key = tags_[size_t(known)].key;
    } else if (t.key.compile(t.key_text, *table_) != code::success) {
      return code::err_format;
    }
    t.format = format_for(t.key);
    if (t.format.key_length != h.key_length) return code::err_corrupt;
    loaded.push_back(std::move(t));
  }
  if (rc != code::eof) return rc;
  // Tags keep the order the opener gave them, so that tag numbers stay put.
  auto rank = [&](const tag_state& t) {
    for (size_t i = 0; i < expected_.size(); ++i)
      if (ascii_iequal(expected_[i].name, t.name)) return i;
    return expected_.size();
  };
  std::stable_sort(loaded.begin(), loaded.end(),
                   [&](const tag_state& a, const tag_state& b) { return rank(a) < rank(b); });
  tags_ = std::move(loaded);
  directory_ = directory;
  version_ = directory.version;
  version_known_ = true;
  pages_.set_free_head(directory.free_list);
  return code::success;
}

int compound_index::open(table& t, std::span<const tag_def> expected) {
  close();
  if (!t.is_open()) return code::err_closed;
  std::vector<tag_state> check;
  int rc = compile_tags(expected, t.layout(), t.alias(), check);
  if (rc != code::success) return rc;
  expected_.assign(expected.begin(), expected.end());
  table_ = &t;
  path_ = existing_companion(t.path(), "cdx");
  bool writable = false;
  rc = open_shared(path_, t.writable() ? open_access::read_write : open_access::read_only, fd_,
                   writable);
  if (rc != code::success && rc != code::not_found) {
    table_ = nullptr;
    return rc;
  }
  pages_.attach(fd_.get());
  t.set_observer(this);

  bool sound = false;
  if (fd_.valid()) {
    cdx::header h;
    sound = read_directory_header(h) == code::success && load_tags(h) == code::success &&
            (expected_.empty() || tags_match(expected_));
  }
  may_write_ = t.writable() && (!fd_.valid() || writable);
  if (sound) return code::success;
  if (may_write_) {
    // The lock's check finds what is wrong and rebuilds.
    rc = t.lock_all();
    if (rc == code::success) rc = t.unlock();
    if (rc == code::success) return code::success;
  } else if (!expected_.empty()) {
    tags_ = std::move(check);
    broken_ = true;
    return code::success;
  } else {
    rc = code::err_format;
  }
  t.set_observer(nullptr);
  table_ = nullptr;
  fd_.reset();
  return rc;
}

int compound_index::close() {
  if (table_ == nullptr) return code::success;
  // Rows that fail to go in leave the file marked part-way through a change: the next
  // locker rebuilds it.
  int rc = locked_ ? settle() : code::success;
  if (rc == code::success && locked_ && changing_) rc = flush();
  table_->set_observer(nullptr);
  table_ = nullptr;
  fd_.reset();
  pages_.clear();
  tags_.clear();
  snapshot_.clear();
  locked_ = changing_ = broken_ = rebuild_pending_ = version_known_ = may_write_ = false;
  pending_count_ = 0;
  return rc;
}

// Under the lock: is the file there, whole, of the expected tags and as far as the table?
int compound_index::check_index(bool& sound) {
  sound = false;
  if (!fd_.valid()) return code::success;
  cdx::header h;
  if (read_directory_header(h) != code::success || !h.stamped ||
      h.stamp_state != cdx::stamp_clean)
    return code::success;
  uint32_t count = 0;
  int rc = table_->record_count(count);
  if (rc != code::success) return rc;
  if (h.stamp_records != count) return code::success;
  if (!version_known_ || h.version != version_ || broken_) {
    if (load_tags(h) != code::success) return code::success;
  } else {
    directory_ = h;
    pages_.set_free_head(h.free_list);
  }
  sound = expected_.empty() || tags_match(expected_);
  return code::success;
}

int compound_index::locked(table& t) {
  if (&t != table_) return code::success;
  locked_ = true;
  changing_ = rebuild_pending_ = false;
  pending_count_ = 0;
  bool sound = false;
  int rc = check_index(sound);
  if (rc == code::success) {
    if (sound)
      broken_ = false;  // the file's tags were read afresh
    else
      rc = may_write_ ? rebuild_locked() : use_copy();
  }
  if (rc != code::success) locked_ = false;
  return rc;
}

int compound_index::use_copy() {
  if (expected_.empty()) return code::err_format;
  std::vector<tag_state> tags;
  const int rc = compile_tags(expected_, table_->layout(), table_->alias(), tags);
  if (rc != code::success) return rc;
  tags_ = std::move(tags);
  broken_ = true;
  return code::success;
}

int compound_index::unlocking(table& t) {
  if (&t != table_) return code::success;
  // A failure here leaves the rebuild pending, which makes the tags from the table.
  settle();
  int rc = code::success;
  if (rebuild_pending_ && may_write_) {
    rc = rebuild_locked();
  } else if (rebuild_pending_) {
    rebuild_pending_ = false;
    broken_ = true;
  }
  if (rc == code::success && changing_) rc = flush();
  locked_ = changing_ = false;
  return rc;
}

// Marks the file as part-way through a change before the first page is written, so that a
// crash before the lock ends leaves an index the next locker rebuilds.
int compound_index::begin_change() {
  if (changing_) return code::success;
  uint8_t state = cdx::stamp_writing;
  int rc = pages_.write_page(cdx::at::stamp_state, &state, 1);
  if (rc == code::success) {
    changing_ = true;
    directory_.stamp_state = cdx::stamp_writing;
  }
  return rc;
}

// Writes the changed pages, the roots that moved, and a directory header with a new version.
int compound_index::flush() {
  int rc = pages_.flush();
  for (tag_state& t : tags_) {
    if (rc != code::success) break;
    if (!t.root_changed) continue;
    uint8_t root[4];
    store_le32(root, t.root);
    if ((rc = pages_.write_page(t.header_offset + cdx::at::root, root, sizeof root)) ==
        code::success)
      t.root_changed = false;
  }
  uint32_t count = 0;
  if (rc == code::success) rc = table_->record_count(count);
  if (rc != code::success) return rc;
  directory_.version = version_ + 1;
  directory_.free_list = pages_.free_head();
  directory_.stamped = true;
  directory_.stamp_records = count;
  directory_.stamp_state = cdx::stamp_clean;
  uint8_t bytes[cdx::header_size];
  if ((rc = cdx::encode_header(directory_, std::span<uint8_t, cdx::header_size>(bytes))) ==
          code::success &&
      (rc = pages_.write_page(0, bytes, sizeof bytes)) == code::success) {
    version_ = directory_.version;
    changing_ = false;
  }
  return rc;
}

int compound_index::collect_keys(size_t tag, sorted_entries& out, row_batch& rows) {
  uint32_t count = 0;
  int rc = table_->record_count(count);
  if (rc != code::success) return rc;
  const tag_state& t = tags_[tag];
  const size_t length = table_->layout().record_length();
  out.keys.reserve(size_t(count) * t.format.key_length);
  out.recnos.reserve(count);
  std::string key;
  for (uint32_t first = 1; first <= count; first += build_batch) {
    const uint32_t n = std::min(build_batch, count - first + 1);
    if (rows.first != first || rows.count != n) {
      rows.count = 0;
      if ((rc = table_->read_rows(first, n, rows.bytes)) != code::success) return rc;
      rows.first = first;
      rows.count = n;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const row_view row{&table_->layout(),
                         std::span<const uint8_t>(&rows.bytes[i * length], length)};
      if ((rc = t.key.key(row, key)) != code::success) return rc;
      out.keys.insert(out.keys.end(), key.begin(), key.end());
      out.recnos.push_back(first + i);
    }
  }
  return code::success;
}

// Writes the whole index anew, in place, from the table (under the lock).
int compound_index::rebuild_locked() {
  rebuild_pending_ = false;
  // Made from the table, which holds the pending rows too.
  pending_count_ = 0;
  std::vector<tag_state> tags;
  int rc = code::success;
  if (!expected_.empty()) {
    rc = compile_tags(expected_, table_->layout(), table_->alias(), tags);
  } else if (!tags_.empty()) {
    for (const tag_state& t : tags_) {
      tag_state copy;
      copy.name = t.name;
      copy.key_text = t.key_text;
      copy.unique = t.unique;
      copy.key = t.key;
      copy.format = t.format;
      tags.push_back(std::move(copy));
    }
  } else {
    rc = code::err_format;
  }
  if (rc != code::success) return rc;
  if (!fd_.valid()) {
    int fd = create_shared_file(path_, O_RDWR);
    if (fd < 0 && errno == EEXIST) fd = ::open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return code::err_create;
    fd_.reset(fd);
    pages_.attach(fd_.get());
  }
  // A version no reader has cached: one past the file's, or fresh from the clock.
  cdx::header old;
  uint32_t version = read_directory_header(old) == code::success
                         ? old.version + 1
                         : uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  if (version_known_ && version <= version_) version = version_ + 1;
  uint32_t count = 0;
  if ((rc = table_->record_count(count)) != code::success) return rc;
  // The "writing" mark first, so that a crash during the rebuild is noticed.
  uint8_t state = cdx::stamp_writing;
  if ((rc = pages_.write_page(cdx::at::stamp_state, &state, 1)) != code::success ||
      (rc = truncate_file(fd_.get(), 0)) != code::success)
    return rc;
  std::swap(tags_, tags);
  row_batch rows;
  rc = write_index(pages_, tags_, version, count, [&](size_t tag, sorted_entries& out) {
    return collect_keys(tag, out, rows);
  });
  if (rc != code::success) {
    // Leave the file marked unusable; the next locker tries again.
    pages_.write_page(cdx::at::stamp_state, &state, 1);
    version_known_ = false;
    return rc;
  }
  cdx::header h;
  if ((rc = read_directory_header(h)) != code::success) return rc;
  directory_ = h;
  version_ = h.version;
  version_known_ = true;
  broken_ = false;
  snapshot_.clear();
  changing_ = false;
  pages_.clear();
  return code::success;
}

int compound_index::rebuild() {
  if (table_ == nullptr) return code::err_closed;
  if (!may_write_) return code::err_read_only;
  if (locked_) return rebuild_locked();
  int rc = table_->lock_all();
  if (rc != code::success) return rc;
  rc = rebuild_locked();
  const int released = table_->unlock();
  return rc != code::success ? rc : released;
}

int compound_index::change_failed(int rc) {
  rebuild_pending_ = true;
  return rc;
}

int compound_index::row_key(int tag, row_view row, std::string& key) const {
  if (tag < 0 || size_t(tag) >= tags_.size()) return code::err_field;
  return tags_[size_t(tag)].key.key(row, key);
}

int compound_index::before_append(table& t, uint32_t recno, row_view row) {
  if (&t != table_) return code::success;
  unique_keys_for_ = 0;
  pending_row& next = next_pending();
  next.keys.resize(tags_.size());
  for (size_t i = 0; i < tags_.size(); ++i) {
    if (!tags_[i].unique) continue;
    bool taken = false;
    int rc = tags_[i].key.key(row, next.keys[i]);
    if (rc == code::success) rc = has_key(i, next.keys[i], 0, taken);
    if (rc != code::success) return rc;
    if (taken) return code::unique;
  }
  // Keys never depend on memo columns, the only ones that change between the check and the
  // append: after_append() takes these as they are.
  unique_keys_for_ = recno;
  return code::success;
}

int compound_index::after_append(table& t, uint32_t recno, row_view row) {
  if (&t != table_ || broken_) return code::success;
  int rc = begin_change();
  if (rc != code::success) return change_failed(rc);
  // Every key of the row, and the leaves planned for it, now; the rows before it a step
  // further on their way from memory; the oldest pending row into the tags.
  pending_row& next = next_pending();
  const bool checked = unique_keys_for_ == recno && next.keys.size() == tags_.size();
  unique_keys_for_ = 0;
  next.keys.resize(tags_.size());
  next.plans.resize(tags_.size());
  for (size_t i = 0; i < tags_.size(); ++i) {
    if (!(checked && tags_[i].unique) &&
        (rc = tags_[i].key.key(row, next.keys[i])) != code::success)
      return change_failed(rc);
    next.plans[i] = cdx_tree(pages_, tags_[i].format, tags_[i].root, &tags_[i].hints)
                        .plan_insert(next.keys[i], recno);
  }
  next.recno = recno;
  ++pending_count_;
  // A step of the fetch for each row before this one (cdx_pages::fetch_step).
  for (size_t back = 1; back < pending_count_ && back <= 2; ++back) {
    const pending_row& earlier = pending_at(pending_count_ - 1 - back);
    const auto step = back == 1 ? cdx_pages::fetch_step::entry : cdx_pages::fetch_step::node;
    for (const insert_plan& plan : earlier.plans) cdx_tree::fetch_planned(pages_, plan, step);
  }
  if (pending_count_ <= insert_lag) return code::success;
  rc = insert_oldest_pending();
  return rc == code::success ? rc : change_failed(rc);
}

int compound_index::insert_oldest_pending() {
  const pending_row& row = pending_at(0);
  int rc = code::success;
  for (size_t i = 0; rc == code::success && i < tags_.size(); ++i) {
    const uint32_t root = tags_[i].root;
    rc = cdx_tree(pages_, tags_[i].format, tags_[i].root, &tags_[i].hints)
             .insert(row.keys[i], row.recno, &row.plans[i]);
    if (tags_[i].root != root) tags_[i].root_changed = true;
  }
  if (rc == code::success) rc = trim_cache();
  pending_first_ = (pending_first_ + 1) % pending_.size();
  --pending_count_;
  // The trees hold part of the row at most: the rebuild that follows a failure makes them
  // from the table.
  if (rc != code::success) pending_count_ = 0;
  return rc;
}

int compound_index::settle() {
  int rc = code::success;
  while (rc == code::success && pending_count_ > 0) rc = insert_oldest_pending();
  if (rc == code::success) rc = settle_bounds();
  return rc == code::success ? rc : change_failed(rc);
}

int compound_index::settle_for_lookup(size_t tag) {
  int rc = code::success;
  while (rc == code::success && pending_count_ > 0) rc = insert_oldest_pending();
  return rc == code::success ? settle_tag_bounds(tag) : change_failed(rc);
}

int compound_index::settle_tag_bounds(size_t tag) {
  if (tag >= tags_.size()) return code::success;
  const int rc =
      cdx_tree(pages_, tags_[tag].format, tags_[tag].root, &tags_[tag].hints).settle_bounds();
  return rc == code::success ? rc : change_failed(rc);
}

int compound_index::settle_bounds() {
  int rc = code::success;
  // Every update settles first: only the tags with bounds behind are worth a tree.
  for (size_t i = 0; rc == code::success && i < tags_.size(); ++i)
    if (tags_[i].hints.spine_behind)
      rc = cdx_tree(pages_, tags_[i].format, tags_[i].root, &tags_[i].hints).settle_bounds();
  return rc;
}

int compound_index::trim_cache() {
  // Pages go to the file with their bounds up to date.
  if (pages_.trim_writes()) {
    const int rc = settle_bounds();
    if (rc != code::success) return rc;
  }
  return pages_.trim();
}

bool compound_index::pending_has_key(size_t tag, const std::string& key, uint32_t except) const {
  for (size_t k = 0; k < pending_count_; ++k) {
    const pending_row& row = pending_[(pending_first_ + k) % pending_.size()];
    if (row.recno != except && tag < row.keys.size() && row.keys[tag] == key) return true;
  }
  return false;
}

std::vector<compound_index::pending_entry> compound_index::pending_entries(
    size_t tag, std::string_view key, uint32_t recno, const std::string* below) const {
  std::vector<pending_entry> out;
  for (size_t k = 0; k < pending_count_; ++k) {
    const pending_row& row = pending_[(pending_first_ + k) % pending_.size()];
    if (tag >= row.keys.size()) continue;
    const std::string_view entry = row.keys[tag];
    const int c = entry.compare(key);
    if ((c < 0 || (c == 0 && row.recno < recno)) || (below != nullptr && entry >= *below))
      continue;
    out.push_back({entry, row.recno});
  }
  std::sort(out.begin(), out.end(), [](const pending_entry& a, const pending_entry& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
  });
  return out;
}

int compound_index::before_update(table& t, uint32_t recno, row_view before, row_view after) {
  if (&t != table_) return code::success;
  int rc = settle();
  if (rc != code::success) return rc;
  std::string old_key;
  for (size_t i = 0; i < tags_.size(); ++i) {
    if (!tags_[i].unique || tags_[i].key.same_key_for_certain(before, after)) continue;
    rc = tags_[i].key.key(before, old_key);
    if (rc == code::success) rc = tags_[i].key.key(after, scratch_);
    if (rc != code::success) return rc;
    if (old_key == scratch_) continue;
    bool taken = false;
    if ((rc = has_key(i, scratch_, recno, taken)) != code::success) return rc;
    if (taken) return code::unique;
  }
  return code::success;
}

int compound_index::after_update(table& t, uint32_t recno, row_view before, row_view after) {
  if (&t != table_ || broken_) return code::success;
  int rc = settle();
  if (rc != code::success) return rc;
  std::string old_key;
  for (size_t i = 0; rc == code::success && i < tags_.size(); ++i) {
    if (tags_[i].key.same_key_for_certain(before, after)) continue;
    if ((rc = tags_[i].key.key(before, old_key)) != code::success ||
        (rc = tags_[i].key.key(after, scratch_)) != code::success)
      break;
    if (old_key == scratch_) continue;
    if ((rc = begin_change()) != code::success) break;
    const uint32_t root = tags_[i].root;
    cdx_tree tree(pages_, tags_[i].format, tags_[i].root, &tags_[i].hints);
    rc = tree.erase(old_key, recno);
    if (rc == code::success) rc = tree.insert(scratch_, recno);
    if (tags_[i].root != root) tags_[i].root_changed = true;
  }
  if (rc == code::success) rc = trim_cache();
  return rc == code::success ? rc : change_failed(rc);
}

int compound_index::after_pack(table& t) {
  if (&t != table_) return code::success;
  return rebuild_locked();
}

}  // namespace qr::xbase
