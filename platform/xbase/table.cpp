// Opening, creating and closing tables, moving between rows and reading and setting columns.
// Writing rows and locks are in table_write.cpp, pack and memo compaction in table_pack.cpp.

#include "platform/xbase/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/table_files.h"
#include "platform/xbase/table_observer.h"
#include "platform/xbase/table_write_scope.h"
#include "platform/xbase/writer_lock.h"

namespace qr::xbase {
namespace {

// The bytes of a new table file: header, descriptors, terminator and the end-of-file byte.
std::vector<uint8_t> new_table_image(const record_layout& layout, const create_options& options) {
  const auto descriptors = layout.descriptors();
  const size_t header_length = dbf::header_size + descriptors.size() * dbf::descriptor_size + 1;
  std::vector<uint8_t> image(header_length + 1, 0);
  dbf::header h;
  h.version = layout.has_memo() ? dbf::version_memo : dbf::version_plain;
  dbf::today(h);
  h.header_length = uint16_t(header_length);
  h.record_length = layout.record_length();
  h.flags = options.structural_index ? dbf::flag_structural_index : 0;
  dbf::encode_header(h, std::span<uint8_t, dbf::header_size>(image.data(), dbf::header_size));
  for (size_t i = 0; i < descriptors.size(); ++i)
    dbf::encode_descriptor(
        descriptors[i],
        std::span<uint8_t, dbf::descriptor_size>(
            image.data() + dbf::header_size + i * dbf::descriptor_size, dbf::descriptor_size));
  image[header_length - 1] = dbf::header_terminator;
  image[header_length] = dbf::end_of_file;
  return image;
}

void remove_quietly(const std::filesystem::path& p) {
  std::error_code ec;
  if (!p.empty()) std::filesystem::remove(p, ec);
}

}  // namespace

table::~table() { close(); }

void table::reset() {
  memo_.close();
  data_.reset();
  writer_lock_.reset();
  path_.clear();
  alias_.clear();
  writable_ = false;
  layout_ = record_layout();
  memo_fields_.clear();
  header_length_ = 0;
  version_ = 0;
  locked_ = false;
  count_ = written_count_ = 0;
  gathered_rows_.clear();
  gathered_rows_.shrink_to_fit();
  row_.clear();
  set_no_row();
}

int table::close() {
  if (!is_open()) return code::success;
  int rc = flush();
  if (locked_) {
    int released = release_lock();
    if (rc == code::success) rc = released;
  }
  reset();
  return rc;
}

int table::open(const std::filesystem::path& path, open_access access) {
  close();
  file_descriptor fd;
  bool writable = false;
  int rc = open_shared(path, access, fd, writable);
  if (rc != code::success) return rc;
  return load(std::move(fd), writable, path, access);
}

int table::load(file_descriptor fd, bool writable, const std::filesystem::path& path,
                open_access access) {
  uint8_t head[dbf::header_size];
  int rc = read_exact(fd.get(), head, sizeof head, 0);
  if (rc != code::success) return rc;
  const dbf::header h = dbf::decode_header(std::span<const uint8_t, dbf::header_size>(head));
  if (h.version != dbf::version_plain && h.version != dbf::version_memo) return code::err_format;
  if (h.header_length < dbf::header_size + dbf::descriptor_size + 1 || h.record_length < 2)
    return code::err_corrupt;

  std::vector<uint8_t> header_bytes(h.header_length);
  rc = read_exact(fd.get(), header_bytes.data(), header_bytes.size(), 0);
  if (rc != code::success) return rc;
  std::vector<dbf::descriptor> descriptors;
  size_t at = dbf::header_size;
  for (;;) {
    if (at >= header_bytes.size()) return code::err_corrupt;  // no terminator
    if (header_bytes[at] == dbf::header_terminator) break;
    if (at + dbf::descriptor_size > header_bytes.size() || descriptors.size() == dbf::max_fields)
      return code::err_corrupt;
    descriptors.push_back(dbf::decode_descriptor(
        std::span<const uint8_t, dbf::descriptor_size>(&header_bytes[at], dbf::descriptor_size)));
    at += dbf::descriptor_size;
  }
  record_layout layout;
  rc = record_layout::from_descriptors(descriptors, h.record_length, layout);
  if (rc != code::success) return rc;

  uint64_t size = 0;
  if ((rc = file_size(fd.get(), size)) != code::success) return rc;
  if (size < h.header_length + uint64_t(h.record_count) * h.record_length) return code::err_corrupt;

  data_ = std::move(fd);
  writable_ = writable;
  path_ = path;
  alias_ = table_alias(path);
  layout_ = std::move(layout);
  memo_fields_.clear();
  for (int i = 0; i < layout_.field_count(); ++i)
    if (layout_.field(i).is_memo()) memo_fields_.push_back(i);
  header_length_ = h.header_length;
  version_ = h.version;
  row_ = layout_.blank_row();
  set_no_row();
  if (layout_.has_memo() && (rc = open_memo(access)) != code::success) {
    reset();
    return rc;
  }
  return code::success;
}

int table::open_memo(open_access access) {
  // The memo file is written only where the table is.
  if (!writable_) access = open_access::read_only;
  int rc = memo_.open(existing_companion(path_, "fpt"), access);
  if (rc == code::not_found) {
    // The memo file may be just appearing: its creator holds the lock until it is in place.
    if (lock_files(wait_forever) == code::success) {
      rc = memo_.open(existing_companion(path_, "fpt"), access);
      unlock_files();
    }
  }
  if (rc == code::not_found) return code::err_memo_missing;
  return rc;
}

int table::create(const std::filesystem::path& path, std::span<const field_def> fields,
                  const create_options& options) {
  close();
  record_layout layout;
  int rc = record_layout::from_definitions(fields, layout);
  if (rc != code::success) return rc;
  if (layout.has_memo() && options.memo_block_size == 0) return code::err_definition;
  rc = create_files(path, layout, options);
  if (rc != code::success) return rc;
  return open(path);
}

int table::create_files(const std::filesystem::path& path, const record_layout& layout,
                        const create_options& options) {
  const std::vector<uint8_t> image = new_table_image(layout, options);
  const std::filesystem::path memo_path = companion_path(path, "fpt");

  // The memo file is made first under a temporary name, and moved into place only by the
  // process whose table file appeared.
  file_descriptor memo_fd;
  std::filesystem::path memo_temp;
  if (layout.has_memo()) {
    int rc = create_temporary_beside(memo_path, memo_fd, memo_temp);
    if (rc != code::success) return rc;
    if (memo_file::initialise(memo_fd.get(), options.memo_block_size) != code::success) {
      remove_quietly(memo_temp);
      return code::err_create;
    }
  }

  file_descriptor data_fd;
  std::filesystem::path data_temp;
  int rc = create_temporary_beside(path, data_fd, data_temp);
  if (rc == code::success &&
      write_at(data_fd.get(), image.data(), image.size(), 0) != code::success)
    rc = code::err_create;
  // Held until the memo file is in place; an opener that finds the table but not yet its memo
  // file waits for it. Where writers lock files of their own, the new table's is taken: a
  // reader who opened the new file cannot hold its maker up.
  file_descriptor held;
  const auto hold_new = [&](int fd) {
    if (!writer_locks_kept_apart()) return lock_whole_file(fd, wait_forever) == code::success;
    held = open_writer_lock(fd);
    return held.valid() && lock_whole_file(held.get(), wait_forever) == code::success;
  };
  if (rc == code::success && !hold_new(data_fd.get())) rc = code::err_create;
  if (rc == code::success && ::link(data_temp.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) {
      rc = code::err_exists;
    } else {
      // A file system without hard links: create the name directly (not atomic there).
      const int fd = create_shared_file(path, O_RDWR);
      const int error = errno;
      data_fd.reset(fd);
      if (!data_fd.valid()) {
        rc = error == EEXIST ? code::err_exists : code::err_create;
      } else if (!hold_new(data_fd.get()) ||
                 write_at(data_fd.get(), image.data(), image.size(), 0) != code::success) {
        remove_quietly(path);
        rc = code::err_create;
      }
    }
  }
  remove_quietly(data_temp);
  if (rc == code::success && !memo_temp.empty()) {
    std::error_code ec;
    std::filesystem::rename(memo_temp, memo_path, ec);
    if (ec) {
      remove_quietly(path);
      rc = code::err_create;
    } else {
      memo_temp.clear();
    }
  }
  if (rc == code::success && options.make_companions &&
      (rc = options.make_companions(path)) != code::success) {
    remove_quietly(path);
    if (layout.has_memo()) remove_quietly(memo_path);
  }
  remove_quietly(memo_temp);
  return rc;  // closing data_fd releases the lock
}

bool table::has_structural_index() const {
  uint8_t flags = 0;
  if (!is_open() || read_exact(data_.get(), &flags, 1, dbf::at::flags) != code::success)
    return false;
  return (flags & dbf::flag_structural_index) != 0;
}

int table::set_structural_index(bool present) {
  write_scope scope(*this);
  if (scope.result() != code::success) return scope.result();
  uint8_t flags = 0;
  int rc = read_exact(data_.get(), &flags, 1, dbf::at::flags);
  if (rc == code::success) {
    flags = present ? uint8_t(flags | dbf::flag_structural_index)
                    : uint8_t(flags & ~dbf::flag_structural_index);
    rc = write_at(data_.get(), &flags, 1, dbf::at::flags);
  }
  return scope.end(rc);
}

int table::record_count(uint32_t& count) const {
  count = 0;
  if (!is_open()) return code::err_closed;
  if (locked_) {
    count = count_;
    return code::success;
  }
  uint8_t buf[4];
  int rc = read_exact(data_.get(), buf, sizeof buf, dbf::at::record_count);
  if (rc == code::success) count = load_le32(buf);
  return rc;
}

int table::read_settled(uint8_t* out, size_t size, uint64_t offset) const {
  int rc = read_exact(data_.get(), out, size, offset);
  if (rc != code::success || writable_) return rc;
  // A handle that may not write cannot exclude every writer (one that keeps its locks apart
  // does not wait for readers), so it reads the rows again until two reads agree: a row that
  // was being written as it was read is never taken half old, half new.
  std::vector<uint8_t> again(size);
  constexpr int attempts = 64;
  for (int i = 0; i < attempts; ++i) {
    if ((rc = read_exact(data_.get(), again.data(), size, offset)) != code::success) return rc;
    if (std::equal(again.begin(), again.end(), out)) return code::success;
    std::copy(again.begin(), again.end(), out);
  }
  return code::err_read;
}

int table::read_row(uint32_t recno, std::vector<uint8_t>& out) {
  const size_t length = layout_.record_length();
  out.resize(length);
  if (locked_ && recno > written_count_ && recno <= count_) {
    const size_t at = size_t(recno - written_count_ - 1) * length;
    std::copy_n(gathered_rows_.begin() + std::ptrdiff_t(at), length, out.begin());
    return code::success;
  }
  if (locked_ && read_ahead_row(recno, out)) return code::success;
  int rc = read_settled(out.data(), out.size(), row_offset(recno));
  if (rc == code::err_corrupt) {
    // Cut short: either damaged, or another handle packed the table meanwhile.
    uint32_t count = 0;
    if (record_count(count) == code::success && recno > count) return code::eof;
  }
  return rc;
}

bool table::read_ahead_row(uint32_t recno, std::vector<uint8_t>& out) {
  const size_t length = layout_.record_length();
  const auto copy_out = [&] {
    const size_t at = size_t(recno - ahead_first_) * length;
    std::copy_n(ahead_.begin() + std::ptrdiff_t(at), length, out.begin());
    last_read_ = recno;
    return true;
  };
  if (ahead_holds(recno)) return copy_out();
  const bool forward =
      last_read_ != 0 && recno > last_read_ && recno - last_read_ <= read_ahead_rows;
  last_read_ = recno;
  if (!forward || recno > written_count_ || write_ahead() != code::success) return false;
  const uint32_t n = std::min(read_ahead_rows, written_count_ - recno + 1);
  ahead_.resize(size_t(n) * length);
  if (read_settled(ahead_.data(), ahead_.size(), row_offset(recno)) != code::success) {
    ahead_epoch_ = 0;
    return false;
  }
  ahead_epoch_ = image_epoch_;
  ahead_first_ = recno;
  ahead_count_ = n;
  return copy_out();
}

void table::set_no_row() {
  loaded_epoch_ = 0;
  recno_ = 0;
  eof_ = false;
  appending_ = false;
  clear_changes();
  if (is_open()) layout_.blank_into(row_);
}

void table::clear_changes() {
  changed_ = false;
  mark_changed_ = false;
  dirty_.assign(size_t(layout_.field_count()), false);
  pending_memo_.resize(size_t(layout_.field_count()));
  for (const int i : memo_fields_) {
    pending_text& p = pending_memo_[size_t(i)];
    p.set = false;
    if (p.text.capacity() > kept_memo_buffer) std::string().swap(p.text);  // a long memo's
  }
}

int table::flush_and_count(uint32_t& count) {
  count = 0;
  if (!is_open()) return code::err_closed;
  int rc = flush();
  return rc == code::success ? record_count(count) : rc;
}

int table::go(uint32_t recno) {
  uint32_t count = 0;
  int rc = flush_and_count(count);
  if (rc != code::success) return rc;
  if (recno < 1 || recno > count) return code::err_record;
  std::vector<uint8_t> image;
  rc = read_row(recno, image);
  if (rc == code::eof) return code::err_record;
  if (rc != code::success) return rc;
  set_no_row();
  row_ = std::move(image);
  recno_ = recno;
  if (locked_) {
    loaded_ = row_;
    loaded_epoch_ = image_epoch_;
  }
  return code::success;
}

int table::go_eof() {
  uint32_t count = 0;
  int rc = flush_and_count(count);
  if (rc != code::success) return rc;
  set_no_row();
  eof_ = true;
  recno_ = count + 1;
  return code::success;
}

int table::read_rows(uint32_t first, uint32_t count, std::vector<uint8_t>& out) const {
  if (!is_open() || count == 0) {
    out.clear();
    return is_open() ? int(code::success) : int(code::err_closed);
  }
  uint32_t rows = 0;
  int rc = record_count(rows);
  if (rc == code::success && (first < 1 || uint64_t(first) + count - 1 > rows)) rc = code::eof;
  if (rc != code::success) {
    out.clear();
    return rc;
  }
  const size_t length = layout_.record_length();
  // Every byte is read over below, so a buffer used again is not cleared first: clearing would
  // have the resize write zeros over all of it on each call.
  out.resize(size_t(count) * length);
  // Rows this handle gathered under its lock come from memory, the others from the file.
  const uint32_t on_disk = !locked_ || first > written_count_
                               ? (locked_ ? 0 : count)
                               : std::min(count, written_count_ - first + 1);
  if (on_disk < count) {
    const size_t at = size_t(first + on_disk - written_count_ - 1) * length;
    std::copy_n(gathered_rows_.begin() + std::ptrdiff_t(at), size_t(count - on_disk) * length,
                out.begin() + std::ptrdiff_t(size_t(on_disk) * length));
  }
  rc = on_disk == 0
           ? int(code::success)
           : read_settled(out.data(), size_t(on_disk) * length, row_offset(first));
  // Rows changed under the lock and not written yet come from the block that holds them.
  if (rc == code::success && locked_ && dirty_end_ > dirty_first_ && ahead_epoch_ == image_epoch_)
    for (uint32_t r = ahead_first_ + dirty_first_; r < ahead_first_ + dirty_end_; ++r)
      if (r >= first && r - first < on_disk)
        std::copy_n(ahead_.begin() + std::ptrdiff_t(size_t(r - ahead_first_) * length), length,
                    out.begin() + std::ptrdiff_t(size_t(r - first) * length));
  if (rc == code::err_corrupt) {
    // Cut short: either damaged, or another handle packed the table meanwhile.
    if (record_count(rows) == code::success && uint64_t(first) + count - 1 > rows) rc = code::eof;
  }
  if (rc != code::success) out.clear();
  return rc;
}

int table::top() {
  uint32_t count = 0;
  int rc = flush_and_count(count);
  if (rc != code::success) return rc;
  if (count == 0) {
    set_no_row();
    eof_ = true;
    recno_ = 1;
    return code::eof;
  }
  return go(1);
}

int table::bottom() {
  uint32_t count = 0;
  int rc = flush_and_count(count);
  if (rc != code::success) return rc;
  if (count == 0) return top();
  return go(count);
}

int table::skip(int32_t n) {
  if (is_open() && recno_ == 0) return code::err_record;
  uint32_t count = 0;
  int rc = flush_and_count(count);
  if (rc != code::success) return rc;
  const int64_t target = int64_t(recno_) + n;
  if (target > int64_t(count)) {
    set_no_row();
    eof_ = true;
    recno_ = count + 1;
    return code::eof;
  }
  if (target < 1) {
    if (count == 0) return top();
    rc = go(1);
    return rc == code::success ? code::bof : rc;
  }
  rc = go(uint32_t(target));
  // The table may have been packed under this handle since the count was read.
  if (rc == code::err_record) {
    set_no_row();
    eof_ = true;
    recno_ = count + 1;
    return code::eof;
  }
  return rc;
}

int table::check_field(int field) const {
  if (!is_open()) return code::err_closed;
  if (field < 0 || field >= layout_.field_count()) return code::err_field;
  return code::success;
}

int table::check_numeric(int field) const {
  int rc = check_field(field);
  if (rc == code::success && !layout_.field(field).is_numeric()) rc = code::err_field_type;
  return rc;
}

int table::check_row_writable() const {
  if (!is_open()) return code::err_closed;
  if (!writable_) return code::err_read_only;
  if (!appending_ && (recno_ == 0 || eof_)) return code::err_record;
  return code::success;
}

int table::check_settable(int field) const {
  int rc = check_field(field);
  return rc == code::success ? check_row_writable() : rc;
}

void table::mark_changed(int field) {
  dirty_[size_t(field)] = true;
  changed_ = true;
}

int table::get_text(int field, std::string& out) const {
  out.clear();
  int rc = check_field(field);
  if (rc != code::success) return rc;
  const field_info& f = layout_.field(field);
  if (!f.is_memo()) {
    out.assign(field_bytes(f, row_));
    return code::success;
  }
  if (const pending_text& pending = pending_memo_[size_t(field)]; pending.set) {
    out = pending.text;
    return code::success;
  }
  uint32_t block = 0;
  if ((rc = get_memo_block(f, row_, block)) != code::success) return rc;
  return memo_.read(block, out);
}

int table::get_texts(int field, std::span<const row_view> images,
                     std::vector<std::string>& out) const {
  out.clear();
  int rc = check_field(field);
  if (rc != code::success) return rc;
  const field_info& f = layout_.field(field);
  std::vector<uint32_t> blocks(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].bytes.size() != layout_.record_length()) return code::err_record;
    if (!f.is_memo())
      out.emplace_back(field_bytes(f, images[i].bytes));
    else if ((rc = get_memo_block(f, images[i].bytes, blocks[i])) != code::success)
      return rc;
  }
  return f.is_memo() ? memo_.read_many(blocks, out) : int(code::success);
}

int table::get_number(int field, double& out) const {
  out = 0;
  int rc = check_numeric(field);
  return rc == code::success ? parse_number(field_bytes(layout_.field(field), row_), out) : rc;
}

int table::get_integer(int field, int64_t& out) const {
  out = 0;
  int rc = check_numeric(field);
  return rc == code::success ? parse_integer(field_bytes(layout_.field(field), row_), out) : rc;
}

int table::set_text(int field, std::string_view text) {
  int rc = check_settable(field);
  if (rc != code::success) return rc;
  const field_info& f = layout_.field(field);
  if (f.is_memo()) {
    pending_text& pending = pending_memo_[size_t(field)];
    pending.set = true;
    pending.text.assign(text);
  } else if (f.is_numeric()) {
    if ((rc = put_number_text(f, row_, text)) != code::success) return rc;
  } else {
    put_text(f, row_, text);
  }
  mark_changed(field);
  return code::success;
}

int table::check_numeric_settable(int field) const {
  int rc = check_settable(field);
  return rc == code::success ? check_numeric(field) : rc;
}

int table::set_number(int field, double value) {
  int rc = check_numeric_settable(field);
  if (rc == code::success) rc = put_number(layout_.field(field), row_, value);
  if (rc == code::success) mark_changed(field);
  return rc;
}

int table::set_integer(int field, int64_t value) {
  int rc = check_numeric_settable(field);
  if (rc == code::success) rc = put_integer(layout_.field(field), row_, value);
  if (rc == code::success) mark_changed(field);
  return rc;
}

int table::get_text(std::string_view name, std::string& out) const {
  return get_text(field_index(name), out);
}
int table::get_number(std::string_view name, double& out) const {
  return get_number(field_index(name), out);
}
int table::get_integer(std::string_view name, int64_t& out) const {
  return get_integer(field_index(name), out);
}
int table::set_text(std::string_view name, std::string_view text) {
  return set_text(field_index(name), text);
}
int table::set_number(std::string_view name, double value) {
  return set_number(field_index(name), value);
}
int table::set_integer(std::string_view name, int64_t value) {
  return set_integer(field_index(name), value);
}

}  // namespace qr::xbase
