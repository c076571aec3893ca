// Pack (removing deleted rows) and memo compaction (removing memo blocks no row points at).
// Both work in place under the table lock, in an order that keeps every row and every memo a
// row points at whole at every moment.

#include <algorithm>

#include "platform/xbase/codes.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_observer.h"
#include "platform/xbase/table_write_scope.h"

namespace qr::xbase {
namespace {

constexpr size_t batch_bytes = 64 * 1024;

// A memo column of a row that points at a memo.
struct memo_reference {
  uint32_t block;
  uint32_t recno;
  int field;
};

}  // namespace

int table::under_lock(const std::function<int(uint32_t count)>& work) {
  if (!is_open()) return code::err_closed;
  int rc = flush();
  if (rc != code::success) return rc;
  write_scope scope(*this);
  if (scope.result() != code::success) return scope.result();
  // Rows move and memos are rewritten in the files themselves: what is gathered goes first.
  if ((rc = write_ahead()) != code::success) return scope.end(rc);
  ++image_epoch_;
  uint32_t count = 0;
  if ((rc = write_gathered()) == code::success && (rc = record_count(count)) == code::success)
    rc = work(count);
  ++image_epoch_;  // the work wrote rows in the file directly
  return scope.end(rc);
}

int table::pack() {
  return under_lock([this](uint32_t count) { return pack_rows(count); });
}

int table::pack_rows(uint32_t count) {
  int rc = code::success;
  const size_t length = layout_.record_length();
  const uint32_t batch = uint32_t(std::max<size_t>(1, batch_bytes / length));
  std::vector<uint8_t> in, out;
  uint32_t kept = 0;
  for (uint64_t first = 1; first <= count; first += batch) {
    const uint32_t n = uint32_t(std::min<uint64_t>(batch, count - first + 1));
    in.resize(size_t(n) * length);
    if ((rc = read_exact(data_.get(), in.data(), in.size(), row_offset(uint32_t(first)))) !=
        code::success)
      return rc;
    out.clear();
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* r = in.data() + size_t(i) * length;
      if (r[0] != dbf::row_deleted) out.insert(out.end(), r, r + length);
    }
    // Rows only move toward the start, over rows already read.
    const uint32_t moved = uint32_t(out.size() / length);
    if (kept + 1 != first || moved != n) {
      if (!out.empty() && (rc = write_at(data_.get(), out.data(), out.size(),
                                         row_offset(kept + 1))) != code::success)
        return rc;
    }
    kept += moved;
  }
  const uint8_t end = dbf::end_of_file;
  const uint64_t end_offset = row_offset(kept + 1);
  if ((rc = write_at(data_.get(), &end, 1, end_offset)) != code::success ||
      (rc = write_header_count(kept)) != code::success ||
      (rc = truncate_file(data_.get(), end_offset + 1)) != code::success)
    return rc;
  set_no_row();
  // The indexes hold the deleted rows' keys until a pack drops them; a pack that dropped no
  // row leaves every row where it was, so they stand as they are (the desktop packs its job
  // table before every listing, and a rebuild of each index every time made a long-open view
  // slower with each set).
  if (observer_ && kept != count) rc = observer_->after_pack(*this);
  return rc;
}

int table::compact_memo() {
  if (is_open() && !memo_.is_open()) return code::success;
  return under_lock([this](uint32_t count) { return compact_memo_blocks(count); });
}

int table::compact_memo_blocks(uint32_t count) {
  int rc = code::success;
  // Every reference of every row, deleted rows included.
  std::vector<memo_reference> refs;
  std::vector<uint8_t> image;
  for (uint32_t recno = 1; recno <= count; ++recno) {
    if ((rc = read_row(recno, image)) != code::success) return rc;
    for (int i = 0; i < layout_.field_count(); ++i) {
      if (!layout_.field(i).is_memo()) continue;
      uint32_t block = 0;
      if ((rc = get_memo_block(layout_.field(i), image, block)) != code::success) return rc;
      if (block != 0) refs.push_back(memo_reference{block, recno, i});
    }
  }
  std::sort(refs.begin(), refs.end(),
            [](const memo_reference& a, const memo_reference& b) { return a.block < b.block; });

  // Check every memo before anything moves: a damaged file is left as it is.
  struct memo_extent {
    uint32_t block, blocks;
    size_t first_ref, refs;
  };
  std::vector<memo_extent> memos;
  uint64_t end_of_memos = fpt::first_block(memo_.block_size());
  for (size_t i = 0; i < refs.size();) {
    size_t j = i;
    while (j < refs.size() && refs[j].block == refs[i].block) ++j;
    uint32_t length = 0, blocks = 0;
    if ((rc = memo_.extent(refs[i].block, length, blocks)) != code::success) return rc;
    if (refs[i].block < end_of_memos) return code::err_corrupt;  // overlapping memos
    memos.push_back(memo_extent{refs[i].block, blocks, i, j - i});
    end_of_memos = uint64_t(refs[i].block) + blocks;
    i = j;
  }

  uint32_t next_free = 0;
  uint64_t size = 0;
  if ((rc = memo_.next_free(next_free)) != code::success ||
      (rc = file_size(memo_.fd(), size)) != code::success)
    return rc;
  // Where a memo that must move onto itself is parked meanwhile: past everything in use.
  const uint64_t spare = std::max(
      {uint64_t(next_free), end_of_memos, (size + memo_.block_size() - 1) / memo_.block_size()});

  auto point_at = [&](const memo_extent& m, uint32_t block) {
    for (size_t k = m.first_ref; k < m.first_ref + m.refs; ++k) {
      const field_info& f = layout_.field(refs[k].field);
      std::vector<uint8_t> field(f.offset + f.length, ' ');
      put_memo_block(f, field, block);
      int r = write_at(data_.get(), field.data() + f.offset, f.length,
                       row_offset(refs[k].recno) + f.offset);
      if (r != code::success) return r;
    }
    return int(code::success);
  };

  uint32_t target = fpt::first_block(memo_.block_size());
  for (const memo_extent& m : memos) {
    if (m.block != target) {
      if (uint64_t(target) + m.blocks > m.block) {
        // The new place overlaps the old one: copy it out of the way first.
        if (spare + m.blocks > UINT32_MAX) return code::err_memo_full;
        if ((rc = memo_.copy_blocks(m.block, uint32_t(spare), m.blocks)) != code::success ||
            (rc = point_at(m, uint32_t(spare))) != code::success ||
            (rc = memo_.copy_blocks(uint32_t(spare), target, m.blocks)) != code::success)
          return rc;
      } else if ((rc = memo_.copy_blocks(m.block, target, m.blocks)) != code::success) {
        return rc;
      }
      if ((rc = point_at(m, target)) != code::success) return rc;
    }
    target += m.blocks;
  }
  if ((rc = memo_.set_next_free(target)) != code::success ||
      (rc = memo_.truncate_blocks(target)) != code::success)
    return rc;

  // The current row's references may have moved (and every row read before).
  ++image_epoch_;
  if (recno_ >= 1 && !eof_ && !appending_ && read_row(recno_, image) == code::success) row_ = image;
  return code::success;
}

}  // namespace qr::xbase
