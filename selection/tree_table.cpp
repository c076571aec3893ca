/*
 * Finds rows of an indexed xBase table by key and reaches columns by enum value. open fills
 * columns_ with each column's position in the file, and the readers and writers go through it, so
 * a column the table lacks reads as 0 or empty text. The searches turn a number into a key and
 * collect record numbers from a tag; read_images then fetches such rows in blocks. read,
 * largest_id, find_path and find_handle move the current row, on which integer, text and set act.
 * open must succeed before the searches are used.
 */
#include "selection/tree_table.h"

#include <algorithm>
#include <limits>

#include "platform/xbase/codes.h"
#include "platform/xbase/dbf_format.h"
#include "platform/xbase/field_codec.h"
#include "selection/path_rules.h"
#include "selection/selection_codes.h"

namespace qr::selection {

int tree_table::open(const std::filesystem::path& path, const table_definition& def,
                     int open_code, int create_code) {
  // Closing first also sets the entries of columns_ to -1, so a failed open leaves no column
  // bound. def is kept by address and must outlive its use here.
  close();
  def_ = &def;
  path_ = path;
  int rc = table_.open(path, def.tags);
  // Two openers may find the table missing at once: the loser of the create opens it.
  for (int attempt = 0; rc == xbase::code::not_found && attempt < 2; ++attempt) {
    rc = table_.create(path, def.fields, def.tags);
    if (rc == xbase::code::err_exists) {
      rc = table_.open(path, def.tags);
    } else if (rc != xbase::code::success) {
      table_.close();
      return create_code;
    }
  }
  if (rc != xbase::code::success) {
    table_.close();
    return open_code;
  }
  columns_.assign(column_count, -1);
  // Positions come from the file, not from the enum: SEQ_NO has enum value 25 but is the 17th
  // field of a restore table created here.
  for (int c = 0; c < column_count; ++c) {
    const int at = table_.data().field_index(column_name(static_cast<selection::column>(c)));
    columns_[size_t(c)] = at >= 0 ? at : -1;
  }
  return code::success;
}

int tree_table::close() {
  columns_.assign(column_count, -1);
  return table_.close();
}

int64_t tree_table::integer(int c) const {
  int64_t v = 0;
  if (column(c) >= 0) table_.data().get_integer(column(c), v);
  return v;
}

std::string tree_table::text(int c) const {
  std::string v;
  if (column(c) >= 0) table_.data().get_text(column(c), v);
  return v;
}

std::string tree_table::trimmed(int c) const {
  std::string v = text(c);
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  v.erase(v.find_last_not_of(' ') + 1);
  return v;
}

int tree_table::set(int c, int64_t value) {
  // A missing column counts as success, so the same writing code can serve both tree tables.
  return column(c) >= 0 ? data().set_integer(column(c), value) : int(xbase::code::success);
}

int tree_table::set_text(int c, std::string_view value) {
  return column(c) >= 0 ? data().set_text(column(c), value) : int(xbase::code::success);
}

// Assigns each member of out, so read_images can reuse one tree_row without keeping values of the
// row before. A missing column gives 0, even for list_item, whose default is -1.
void tree_table::decode(std::span<const uint8_t> image, uint32_t recno, tree_row& out) const {
  const xbase::record_layout& layout = table_.data().layout();
  auto number = [&](int c) -> int64_t {
    int64_t v = 0;
    const int at = column(c);
    if (at >= 0 && layout.field(at).is_numeric())
      xbase::parse_integer(xbase::field_bytes(layout.field(at), image), v);
    return v;
  };
  out.recno = recno;
  out.file_id = int32_t(number(file_id));
  out.parent_id = int32_t(number(prv_fileid));
  out.file_ind = int32_t(number(file_ind));
  out.state = int32_t(number(cb_state));
  out.change = int32_t(number(change_ind));
  out.dirbkp = int32_t(number(dirbkp_ind));
  out.incl = int32_t(number(incl_ind));
  out.excl = int32_t(number(excl_ind));
  out.apply = int32_t(number(apply_ind));
  out.find_item = int32_t(number(find_iitem));
  out.file_type = int32_t(number(file_type));
  out.dr = int32_t(number(dr_ind));
  out.tree_item = uint32_t(number(h_treeitem));
  out.alias_item = uint32_t(number(aliashitem));
  out.list_item = int32_t(number(i_listitem));
  out.bytes = number(bytes);
  out.files = number(files);
  out.subitems = number(subitems);
  out.seq_no = number(seq_no);
  out.offset = number(offset);
  out.deleted = !image.empty() && image[0] == xbase::dbf::row_deleted;
}

int tree_table::read(uint32_t recno, tree_row& out) {
  const int rc = go(recno);
  if (rc == xbase::code::success) decode(data().row().bytes, recno, out);
  return rc;
}

int tree_table::read_each(const std::vector<uint32_t>& recnos,
                          const std::function<bool(const tree_row&)>& each) {
  return read_images(recnos,
                     [&](const tree_row& row, std::span<const uint8_t>) { return each(row); });
}

int tree_table::texts_in(const std::vector<std::vector<uint8_t>>& images, int c,
                         std::vector<std::string>& out) const {
  out.assign(images.size(), std::string());
  if (column(c) < 0) return xbase::code::success;
  std::vector<xbase::row_view> views;
  views.reserve(images.size());
  for (const std::vector<uint8_t>& image : images)
    views.push_back(xbase::row_view{&table_.data().layout(), image});
  return table_.data().get_texts(column(c), views, out);
}

int tree_table::read_images(const std::vector<uint32_t>& recnos, const image_visit& each) {
  // A row of the handle's own with changes not yet written is read as stored: none is left
  // between the library's calls, which write every change at once.
  if (int rc = data().flush(); rc != xbase::code::success) return rc;
  uint32_t count = 0;
  if (int rc = data().record_count(count); rc != xbase::code::success) return rc;
  const size_t length = data().layout().record_length();
  // Rows no further apart than this are read in one piece with the rows between them.
  constexpr uint32_t span_rows = 512;
  std::vector<uint8_t> block;
  tree_row row;
  // Each round reads one block. For rows 10, 12, 521 and 522 the first block runs from 10 to 521
  // (distance 511), and 522 starts the next because its distance is 512. A number lower than the
  // one before also starts a new block, so unsorted lists work but cost more reads.
  for (size_t i = 0; i < recnos.size();) {
    const uint32_t first = recnos[i];
    // Record numbers start at 1. A bad number is noticed only when its turn comes, so the callback
    // may already have seen earlier rows.
    if (first < 1 || first > count) return xbase::code::err_record;
    size_t j = i + 1;
    uint32_t last = first;
    while (j < recnos.size() && recnos[j] >= last && recnos[j] - first < span_rows &&
           recnos[j] <= count)
      last = recnos[j++];
    int rc = data().read_rows(first, last - first + 1, block);
    // Elsewhere eof counts as a normal end, but here it means that listed rows could not be read.
    if (rc == xbase::code::eof) return xbase::code::err_record;
    if (rc != xbase::code::success) return rc;
    for (; i < j; ++i) {
      const size_t at = size_t(recnos[i] - first) * length;
      const std::span<const uint8_t> image(block.data() + at, length);
      decode(image, recnos[i], row);
      if (!each(row, image)) return xbase::code::success;
    }
  }
  return xbase::code::success;
}

int tree_table::read_all(const std::vector<uint32_t>& recnos, std::vector<tree_row>& out) {
  out.clear();
  out.reserve(recnos.size());
  return read_each(recnos, [&](const tree_row& row) {
    out.push_back(row);
    return true;
  });
}

int tree_table::number_key(int tag, int64_t number, std::string& key) {
  xbase::value v;
  v.type = xbase::value_type::numeric;
  v.number = double(number);
  return index().key_of(tag, v, false, key);
}

// The entries from `low` (after it when `low_open`: past every entry of that key) up to
// before `high` (to the end without one).
int tree_table::key_rows(int tag, const std::string& low, bool low_open, const std::string* high,
                         std::vector<uint32_t>& out) {
  std::vector<uint32_t> found;
  // Entries sort by key, then by record number, so starting after the largest record number skips
  // the whole key, while 0 starts at its first entry.
  const uint32_t from = low_open ? std::numeric_limits<uint32_t>::max() : 0;
  const int rc = index().range(tag, low, from, high, found);
  out.insert(out.end(), found.begin(), found.end());
  return rc;
}

int tree_table::rows_with(std::string_view tag_name, int64_t number, std::vector<uint32_t>& out) {
  out.clear();
  const int tag = index().find_tag(tag_name);
  if (tag < 0) return tag;
  std::string key;
  int rc = number_key(tag, number, key);
  if (rc != xbase::code::success) return rc;
  std::string after = key;
  after.push_back('\0');  // the first key greater than every entry of `key`
  return key_rows(tag, key, false, &after, out);
}

int tree_table::rows_with_any(std::string_view tag_name, std::initializer_list<int64_t> numbers,
                              std::vector<uint32_t>& out) {
  out.clear();
  std::vector<uint32_t> part;
  for (int64_t n : numbers) {
    const int rc = rows_with(tag_name, n, part);
    if (rc != xbase::code::success) return rc;
    out.insert(out.end(), part.begin(), part.end());
  }
  // Each part is in record order, but the parts together are not: rows 2, 9 and then 4 become 2,
  // 4, 9. A number listed twice would also bring its rows twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return xbase::code::success;
}

int tree_table::rows_with_both(std::string_view tag_a, int64_t a, std::string_view tag_b, int64_t b,
                               std::vector<uint32_t>& out, size_t limit) {
  out.clear();
  const int ta = index().find_tag(tag_a), tb = index().find_tag(tag_b);
  if (ta < 0) return ta;
  if (tb < 0) return tb;
  std::string key_a, key_b, found;
  int rc = number_key(ta, a, key_a);
  if (rc == xbase::code::success) rc = number_key(tb, b, key_b);
  uint32_t from = 0, in_a = 0, in_b = 0;
  // With `a` at rows 3, 7, 9 and `b` at rows 7, 12, the first seeks give 3 and 7, so `a` is sought
  // again from 7. Both now give 7, which is kept, and the search goes on from 8. Then 9 in `a`
  // leads to 12 in `b`, `a` has nothing from 12 on, and the loop ends.
  while (rc == xbase::code::success && out.size() < limit) {
    rc = index().seek(ta, key_a, from, found, in_a);
    // seek lands on a greater key when this one has no more rows, so a different key means the
    // range is used up.
    if (rc != xbase::code::success || found != key_a) break;
    rc = index().seek(tb, key_b, in_a, found, in_b);
    if (rc != xbase::code::success || found != key_b) break;
    if (in_b == in_a) {
      out.push_back(in_a);
      // in_a + 1 would wrap to 0 and start the search over.
      if (in_a == std::numeric_limits<uint32_t>::max()) break;
      from = in_a + 1;
    } else {
      from = in_b;
    }
  }
  // eof only says that a range ended at the end of its tag, so it is no failure.
  return rc == xbase::code::eof || rc == xbase::code::success ? int(xbase::code::success) : rc;
}

int tree_table::rows_without(std::string_view tag_name, int64_t number,
                             std::vector<uint32_t>& out) {
  out.clear();
  const int tag = index().find_tag(tag_name);
  if (tag < 0) return tag;
  std::string key;
  int rc = number_key(tag, number, key);
  // Collects the keys below the number, then those above it, each in key order. If row 4 holds 0,
  // row 2 holds 1 and rows 1 and 3 hold 2, leaving out 1 gives 4, 1, 3, which the sort turns into
  // 1, 3, 4.
  if (rc == xbase::code::success) rc = key_rows(tag, std::string(), false, &key, out);
  if (rc == xbase::code::success) rc = key_rows(tag, key, true, nullptr, out);
  std::sort(out.begin(), out.end());
  return rc;
}

uint32_t tree_table::first_with(std::string_view tag_name, int64_t number) {
  const int tag = index().find_tag(tag_name);
  std::string key, found;
  uint32_t recno = 0;
  if (tag < 0 || number_key(tag, number, key) != xbase::code::success) return 0;
  if (index().seek(tag, key, 0, found, recno) != xbase::code::success || found != key) return 0;
  return recno;
}

int tree_table::children(int32_t id, std::vector<tree_row>& out) {
  out.clear();
  std::vector<uint32_t> rows;
  int rc = rows_with(tag::parent, id, rows);
  if (rc == xbase::code::success) rc = read_all(rows, out);
  std::erase_if(out, [](const tree_row& row) { return row.deleted; });
  return rc;
}

int tree_table::largest_id(int32_t& out) {
  out = 0;
  const int tag = index().find_tag(tag::id);
  std::string key;
  uint32_t recno = 0;
  int rc = index().last(tag, key, recno);
  // Keys rise along the tag, so its last entry has the largest id; eof means it has no entries,
  // and out stays 0.
  if (rc == xbase::code::eof) return xbase::code::success;
  if (rc == xbase::code::success && (rc = go(recno)) == xbase::code::success)
    out = int32_t(integer(file_id));
  return rc;
}

uint32_t tree_table::find_path(std::string_view path, bool exact_only, int type,
                               hold_rows* known) {
  std::vector<uint32_t> rows;
  const char* hash_tag = def_ && def_->tree_tag.empty() ? tag::temp_hash : tag::hash;
  if (rows_with(hash_tag, path_hash(path), rows) != xbase::code::success) return 0;
  uint32_t folded = 0;
  std::string read_text;
  hold_rows::row held;
  // Different paths can share a hash, so the stored path decides. An exact match returns at once,
  // while one that differs in case is only noted, because an exact one may still follow.
  for (uint32_t recno : rows) {
    std::string_view stored;
    const bool in_memory = known != nullptr && known->find(recno, held);
    if (in_memory) {
      if (held.deleted || (type >= 0 && held.file_type != type)) continue;
      stored = held.path;
    } else {
      if (go(recno) != xbase::code::success) continue;
      if (data().deleted()) {
        if (known != nullptr) known->read(recno, {{}, 0, true});
        continue;
      }
      const int stored_type = int(integer(file_type));
      if (type >= 0 && stored_type != type) continue;
      read_text = text(file_pth);
      if (known != nullptr) known->read(recno, {read_text, stored_type, false});
      stored = read_text;
    }
    if (stored == path) {
      // A row compared from `known` has not been visited, so it must be made current before it is
      // returned.
      if (!in_memory || go(recno) == xbase::code::success) return recno;
      continue;
    }
    if (!exact_only && folded == 0 && equal_ignoring_case(stored, path)) folded = recno;
  }
  // Reading later rows may have moved the table since this row was noted.
  if (folded != 0) go(folded);
  return folded;
}

uint32_t tree_table::find_handle(uint32_t handle, bool alias) {
  if (handle == 0) return 0;
  uint32_t best = first_with(def_->tree_tag, handle);
  if (best == 0 && alias && has_alias()) {
    // No tag serves ALIASHITEM (second handles are few): read the stored rows in large blocks
    // and look at the column's bytes.
    uint32_t count = 0;
    data().record_count(count);
    const uint32_t limit = count;
    const xbase::field_info& f = data().layout().field(column(aliashitem));
    const size_t length = data().layout().record_length();
    const std::string wanted = std::to_string(handle);
    std::vector<uint8_t> block;
    constexpr uint32_t block_rows = 4096;
    // With 5000 rows the blocks are 1 to 4096 and 4097 to 5000, the second holding 5000 - 4097 + 1
    // = 904 rows.
    for (uint32_t first = 1; first <= limit; first += block_rows) {
      const uint32_t n = std::min(block_rows, limit - first + 1);
      if (data().read_rows(first, n, block) != xbase::code::success) break;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* row = block.data() + size_t(i) * length;
        std::string_view value(reinterpret_cast<const char*>(row + f.offset), f.length);
        // Leading blanks go, so "      42" compares as "42"; a blank field becomes empty and
        // matches no handle.
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        if (row[0] != '*' && value == wanted) {
          best = first + i;
          // The break leaves only the inner loop; moving first past limit ends the outer one too.
          first = limit + 1;
          break;
        }
      }
    }
  }
  if (best != 0) go(best);
  return best;
}

}  // namespace qr::selection
