#pragma once
// An xBase table: a FoxPro 2 data file (.dbf) with its memo file (.fpt) when it has memo
// columns, opened shared by any number of handles in any number of processes.
//
// Choices made here (the tables must stay readable by other FoxPro-format readers):
// - Rows are written whole, new rows before the header's row count grows, new memo text into
//   fresh blocks before a row points at it. A reader that takes no lock therefore always sees
//   whole rows and memos. A pack moves rows under such a reader (each row stays whole, but row
//   numbers change); memo compaction keeps every memo a row points at whole at every moment,
//   though a row image read before it may point at text that has moved.
// - While a handle holds the lock, the rows it appends and the memo text it writes are
//   gathered in memory and written in large writes: when the lock ends, when a pack or memo
//   compaction needs the files whole, and whenever about a megabyte has gathered. The order is
//   always memo text, the memo header's next free block, the rows, then the row count. Handles
//   that take no lock (in this process or another) therefore see a locked writer's new rows
//   only at those moments, each with its memo text; the writing handle itself sees them at
//   once. A crash while the lock is held loses the rows not yet written, never a row written
//   before. A write made without holding the lock (the handle takes the lock for that one
//   write) is on disk when the call returns. A failed write drops the gathered rows; the call
//   that wrote (append, unlock, close) reports it.
// - Writes need the whole-table lock. A handle that writes without holding it takes the lock
//   for that one write (waiting as long as it takes) and releases it afterwards. The lock
//   belongs to the handle: a thread that holds it through one handle and writes through
//   another handle of the same table waits for itself. It ends with its handle or process, so
//   a crash leaves no lock behind.
// - A changed row is written back by merging: under the lock the row is read again and only
//   the columns this handle set (and the deletion mark, when changed) are replaced, so that
//   changes other handles made to other columns in the meantime are kept.
// - Texts are bytes and are never transcoded; the header declares no code page.
// - Creating is atomic: the files are prepared under temporary names and the table file
//   appears complete or not at all; of two processes creating the same table one wins and the
//   other gets code::err_exists.
//
// A handle is used by one thread at a time; handles on one table may live in different
// threads. Results are the codes of platform/xbase/codes.h; nothing here ends the process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/field_def.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/file_lock.h"
#include "platform/xbase/fpt_format.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/row_view.h"

namespace qr::xbase {

class table_observer;

struct create_options {
  // A structural compound index (.cdx) goes with the table: sets the header's flag. The index
  // itself is made by its own layer, through make_companions.
  bool structural_index = false;
  uint16_t memo_block_size = fpt::default_block_size;
  // Called with the table's path once its data and memo files are in place but while the
  // table is still locked against every other handle, to make further files that must exist
  // before anyone uses the table (the structural index with its tags). A result other than
  // code::success undoes the creation and is returned by create.
  std::function<int(const std::filesystem::path&)> make_companions;
};

class table {
 public:
  table() = default;
  ~table();
  table(const table&) = delete;
  table& operator=(const table&) = delete;

  // Opens an existing table: for reading and writing (read-only when the files allow nothing
  // else), or read-only as asked, whatever the files allow. code::success, code::not_found when
  // the table file is not there, code::err_open, code::err_format, code::err_corrupt,
  // code::err_memo_missing.
  int open(const std::filesystem::path& path, open_access access = open_access::read_write);
  // Creates a new, empty table from a column list and opens it. code::success,
  // code::err_definition, code::err_exists, code::err_create, or an open code.
  int create(const std::filesystem::path& path, std::span<const field_def> fields,
             const create_options& options = {});
  // Writes a changed row, releases the lock and closes the files; gives the write's result.
  int close();
  bool is_open() const { return data_.valid(); }
  bool writable() const { return writable_; }

  const std::filesystem::path& path() const { return path_; }
  const std::string& alias() const { return alias_; }
  const record_layout& layout() const { return layout_; }
  // The column's index, or code::err_field.
  int field_index(std::string_view name) const { return layout_.find(name); }
  bool has_memo_file() const { return memo_.is_open(); }
  bool has_structural_index() const;
  // Sets or clears the header's structural-index flag (under the lock).
  int set_structural_index(bool present);

  // The number of rows, deleted ones included: as the file says now, or while this handle
  // holds the lock, with the rows it appended and has not written yet.
  int record_count(uint32_t& count) const;

  // Position. Rows are numbered from 1 in file order. recno() is 0 when there is no current
  // row (before the first move, after a pack, while appending) and one past the last row at
  // the end (eof() true).
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool deleted() const { return row_.size() > 0 && row_[0] == dbf::row_deleted; }
  // Each move first writes a changed current row (its failure is returned and the handle stays)
  // and drops a new row that was not appended. top: code::success or code::eof when there is
  // no row. skip: code::eof past the last row (then eof() is true), code::bof before the first
  // (then the first row is current). go: code::err_record for a row that does not exist.
  int top();
  int bottom();
  int skip(int32_t n = 1);
  int go(uint32_t recno);
  // Leaves the handle past the last row with a blank row (eof() true), as a move past the end
  // does; a relation shows a slave row without a match so.
  int go_eof();

  // Reads the stored images of `count` rows from `first` on into `out` (record_length bytes
  // each), without moving. code::success, code::eof when the table has fewer rows, or a file
  // code.
  int read_rows(uint32_t first, uint32_t count, std::vector<uint8_t>& out) const;

  // Columns of the current row, by index or by name. get_text gives a character column's
  // stored bytes (blank-padded to its width), a number's stored text, or a memo's text.
  // get_number and get_integer read numeric columns; blank is 0. The setters cut and pad
  // texts, write numbers right-aligned in the column's width (code::err_overflow when a
  // number does not fit; the column keeps its value), and keep memo text until the row is
  // written. Setting needs a current row or a new row started with append_start.
  int get_text(int field, std::string& out) const;
  int get_number(int field, double& out) const;
  int get_integer(int field, int64_t& out) const;
  int set_text(int field, std::string_view text);
  int set_number(int field, double value);
  int set_integer(int field, int64_t value);
  // A column's text in row images read with read_rows, as get_text gives it for the current
  // row (a memo's whole text); memo texts near each other in the file are read together.
  int get_texts(int field, std::span<const row_view> images, std::vector<std::string>& out) const;
  int get_text(std::string_view name, std::string& out) const;
  int get_number(std::string_view name, double& out) const;
  int get_integer(std::string_view name, int64_t& out) const;
  int set_text(std::string_view name, std::string_view text);
  int set_number(std::string_view name, double value);
  int set_integer(std::string_view name, int64_t value);

  // New rows: append_start begins a new row with every column blank, the setters fill it,
  // append writes it after the last row and makes it current. append gives code::success, or
  // the observer's refusal (code::unique): then nothing is written and there is no current row.
  int append_start();
  // Blanks every column of the current or new row (the deletion mark stays).
  int blank();
  int append();

  // Marks the current row deleted or live again; written with the row's other changes.
  int delete_row();
  int recall();
  // Writes the current row's changes now. code::success, the observer's refusal (the row on
  // disk stays as it was and the handle's changes are dropped), or a failure.
  int flush();
  bool changed() const { return changed_; }
  // Drops the current row's unwritten changes (and a new row not yet appended).
  int discard();

  // The whole-table lock: the data file and the memo file, excluding every other handle in
  // this and other processes. On a handle that may not write (opened read-only, or on files
  // that permit nothing else) it is a read lock: it excludes every writer that locks the
  // table itself, not other readers, and the handle still writes nothing; a run of reads
  // under it sees the table as one moment left it. Where the process keeps its writer locks
  // apart (platform/xbase/writer_lock.h) a writable handle locks its own file there
  // instead, which no reader can hold; such writers do not wait for readers. timeout_ms as
  // in platform/xbase/file_lock.h. code::success, code::locked, code::err_lock. Taking it
  // again is a no-op.
  int lock_all(int timeout_ms = wait_forever);
  // Writes a changed row and the gathered rows and memos, and releases the lock; gives the
  // writes' result.
  int unlock();
  bool locked() const { return locked_; }

  // Removes the rows marked deleted, renumbering the others (under the lock). Memo blocks of
  // removed rows are left for compact_memo. There is no current row afterwards.
  int pack();
  // Rewrites the memo file without the blocks no row points at (under the lock). The memos
  // of deleted rows that were not packed are kept.
  int compact_memo();

  // The observer is told of every row this handle writes; null for none. Not owned.
  void set_observer(table_observer* observer) { observer_ = observer; }

  // The current (or new) row as it stands in this handle, unwritten changes included.
  row_view row() const { return row_view{&layout_, row_}; }

 private:
  class write_scope;

  int load(file_descriptor fd, bool writable, const std::filesystem::path& path,
           open_access access);
  int open_memo(open_access access);
  int create_files(const std::filesystem::path& path, const record_layout& layout,
                   const create_options& options);
  uint64_t row_offset(uint32_t recno) const {
    return header_length_ + uint64_t(recno - 1) * layout_.record_length();
  }
  int read_row(uint32_t recno, std::vector<uint8_t>& out);
  // Reads `size` bytes of rows at `offset` as read_exact does; on a handle that may not write,
  // as they stood at one moment.
  int read_settled(uint8_t* out, size_t size, uint64_t offset) const;
  // Writes a row image at `recno` (into the gathered rows when it is one of them).
  int write_row(uint32_t recno, const std::vector<uint8_t>& image, bool may_wait = false);
  // Writes the gathered memos, then the gathered rows, then the row count.
  int write_gathered();
  // Gives up the gathered rows and memos after a failed write: the file's count holds.
  void drop_gathered();
  bool gathered_full() const {
    return gathered_rows_.size() >= gather_limit || memo_.gathered() >= gather_limit;
  }
  // Writes a changed row, then reads the row count.
  int flush_and_count(uint32_t& count);
  // Writes the row count (and the date) into the header; the count while locked follows.
  int write_header_count(uint32_t count);
  int write_header_date();
  int release_lock();
  // The kind of lock this handle takes: read locks when it may not write.
  lock_kind lock_kind_of() const { return writable_ ? lock_kind::write : lock_kind::read; }
  // Takes or gives up the files' locks behind lock_all: the writer's own lock file where the
  // process keeps them apart, else the data and memo files.
  int lock_files(int timeout_ms);
  int unlock_files();
  int check_field(int field) const;
  int check_numeric(int field) const;
  int check_row_writable() const;
  int check_settable(int field) const;
  int check_numeric_settable(int field) const;
  int set_mark(uint8_t mark);
  void mark_changed(int field);
  void clear_changes();
  void set_no_row();
  int write_pending_memos(std::vector<uint8_t>& image);
  int update_row();
  // Writes a changed row, then runs `work` with the row count under the lock.
  int under_lock(const std::function<int(uint32_t count)>& work);
  int pack_rows(uint32_t count);
  int compact_memo_blocks(uint32_t count);
  void reset();

  std::filesystem::path path_;
  std::string alias_;
  file_descriptor data_;
  memo_file memo_;
  // The writer's lock file (writer_lock.h), opened at the first lock.
  file_descriptor writer_lock_;
  bool writable_ = false;
  record_layout layout_;
  uint16_t header_length_ = 0;
  uint8_t version_ = 0;

  uint32_t recno_ = 0;
  bool eof_ = false;
  bool appending_ = false;
  bool changed_ = false;
  bool mark_changed_ = false;
  std::vector<uint8_t> row_;
  std::vector<bool> dirty_;
  // Memo text set and not yet written, per column; the texts keep their buffers from row to
  // row, so that appending rows with a memo allocates nothing (a buffer beyond
  // kept_memo_buffer bytes is given back).
  static constexpr size_t kept_memo_buffer = 64 * 1024;
  struct pending_text {
    bool set = false;
    std::string text;
  };
  std::vector<pending_text> pending_memo_;
  // The memo columns: every row's pending texts are looked for there alone.
  std::vector<int> memo_fields_;

  bool locked_ = false;
  table_observer* observer_ = nullptr;

  // Under the lock nobody else writes, so a changed row need not be read again to merge into:
  // the image the handle read under the same hold is the row as it stands. `image_epoch_`
  // moves whenever images read before stop being that (a new hold, rows moved or dropped,
  // memos moved); `loaded_` is the current row as read, valid while `loaded_epoch_` is it.
  // The header's date is likewise written once a hold (again at its end should the day
  // change meanwhile), not once a row.
  uint64_t image_epoch_ = 1;
  uint64_t loaded_epoch_ = 0;
  std::vector<uint8_t> loaded_;
  bool date_written_ = false;
  uint8_t written_date_[3] = {};
  bool loaded_is_current() const { return locked_ && loaded_epoch_ == image_epoch_; }
  // Under the lock, a walk that goes from row to row forward (a subtree's children, a list
  // of rows to change) reads the rows ahead of it in one read, and the changes it makes to
  // them are written back together, when the walk leaves them or the lock ends: a whole-tree
  // check changes every row, and a read and a write of its own for each was most of its
  // time. Handles that take no lock see those changes when the lock ends, as they see the
  // rows appended under it and the index. A changed row that points at new memo text is
  // written at once, after the text.
  static constexpr uint32_t read_ahead_rows = 64;
  uint64_t ahead_epoch_ = 0;
  uint32_t ahead_first_ = 0;
  uint32_t ahead_count_ = 0;
  uint32_t last_read_ = 0;
  uint32_t dirty_first_ = 0;  // the rows of the block changed and not yet written: an offset
  uint32_t dirty_end_ = 0;    // into the block and one past the last
  std::vector<uint8_t> ahead_;
  bool ahead_holds(uint32_t recno) const {
    return ahead_epoch_ == image_epoch_ && recno >= ahead_first_ &&
           recno - ahead_first_ < ahead_count_;
  }
  bool read_ahead_row(uint32_t recno, std::vector<uint8_t>& out);
  // Writes the block's changed rows; on failure the block is given up and the index follows
  // the rows the file holds.
  int write_ahead();
  int write_header_date_once();

  // While locked: the row count with the gathered rows, the count the file holds, and the
  // images of the rows after that one.
  static constexpr size_t gather_limit = 1u << 20;
  uint32_t count_ = 0;
  uint32_t written_count_ = 0;
  std::vector<uint8_t> gathered_rows_;
};

}  // namespace qr::xbase
