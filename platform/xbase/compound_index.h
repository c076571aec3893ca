#pragma once
// The structural compound index of a table (.cdx beside the .dbf): every tag of the table in
// one file (platform/xbase/cdx_format.h), kept up to date by every row the table handle writes.
//
// Choices made here:
// - The index follows its table handle as its observer: the handle's appends, updates,
//   deletions, recalls and packs change the tags; a unique tag that already holds a row's key
//   refuses the write with code::unique. Rows deleted but not packed keep their keys (a
//   unique key stays taken until the pack).
// - While the table is locked, changed pages stay in memory and are written when the lock
//   ends (or when the cache outgrows its share of the process's budget for decoded index
//   pages, platform/xbase/cdx_cache_budget.h); the header then gets a new version number,
//   which tells every other handle that its cached pages are stale.
// - Under the lock a row's entries go into the tags a few rows after the row, so that the
//   leaves that keys in no order go to are fetched from memory meanwhile; every lookup, unique
//   check, change, pack and the lock's end puts in the rows still pending first, in order, so
//   the trees and every page written are those the rows make one after another.
// - The index is never trusted blindly. It is rebuilt from the table, under the lock, when it
//   is missing, when a header or page does not hold together, when its tags are not those
//   the opener expects, when a writer died part-way (its "writing" mark is still set when the
//   lock is next taken), or when its row count is not the table's (rows written by a program
//   that does not keep the index). A handle that cannot write (a table opened read-only, or
//   read-only files) never writes the index: it uses a sorted copy of the keys made from the
//   table in memory instead of a damaged one, also under its (read) lock.
// - Readers take no lock. Every page they read is checked (bounds, counts, pointers, key
//   order); a page that fails is read again, then under the lock, and the index is rebuilt
//   when it still fails. A reader may see the tags as they were before or after a
//   concurrent writer's change. A reader that finds the index behind the table, or marked
//   part-way through a change, while nobody holds the lock, has it repaired first.
// - Tags have no FOR filter and are not declared descending (descending orders are written
//   into the key with DESCEND()); keys are at most 240 bytes.
//
// Used by one thread at a time, like its table handle.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_format.h"
#include "platform/xbase/cdx_pages.h"
#include "platform/xbase/cdx_tree.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/table_observer.h"

namespace qr::xbase {

class table;

// A tag as a table is created with it.
struct tag_def {
  std::string name;        // at most 10 characters; kept in upper case
  std::string expression;  // the key expression over the table's columns
  bool unique = false;     // a second row with a key the tag holds is refused (code::unique)
};

class compound_index : public table_observer {
 public:
  compound_index() = default;
  ~compound_index() override;
  compound_index(const compound_index&) = delete;
  compound_index& operator=(const compound_index&) = delete;

  // Writes the index of a new, empty table with `tags` (the make_companions step of a table's
  // creation). code::success, code::err_definition for a bad tag (name, expression, key too
  // long, a name twice), code::err_create.
  static int create_file(const std::filesystem::path& table_path, const record_layout& layout,
                         std::span<const tag_def> tags);

  // Opens the index of the open table `t` and becomes its observer. `expected` are the tags
  // the table must have; an index without them (or missing, or damaged) is rebuilt with them.
  // With `expected` empty the index's own tags are taken as they are. code::success,
  // code::err_definition for a bad expected tag, code::err_format when no usable index exists
  // and none can be made, or a file or lock code.
  int open(table& t, std::span<const tag_def> expected);
  // Writes what is pending (when the table is locked) and detaches from the table.
  int close();
  bool is_open() const { return table_ != nullptr; }

  int tag_count() const { return int(tags_.size()); }
  // The tag's number, or code::err_field.
  int find_tag(std::string_view name) const;
  const std::string& tag_name(int tag) const { return tags_[size_t(tag)].name; }
  const std::string& tag_expression(int tag) const { return tags_[size_t(tag)].key_text; }
  bool tag_unique(int tag) const { return tags_[size_t(tag)].unique; }
  value_type tag_type(int tag) const { return tags_[size_t(tag)].key.type(); }
  size_t key_length(int tag) const { return tags_[size_t(tag)].format.key_length; }

  // The key of a value for a tag: a number as its 8-byte key, a text blank-padded (cut when
  // longer); with `partial` a text is not padded, so that it matches as a prefix.
  // code::err_expr_type when the value's type is not the tag's.
  int key_of(int tag, const value& v, bool partial, std::string& key) const;
  // The key of a row image for a tag.
  int row_key(int tag, row_view row, std::string& key) const;

  // The first entry not before (key, recno) (a shorter key is padded with zero bytes, so
  // that it finds the first key it begins): code::success with the entry, code::eof.
  int seek(int tag, std::string_view key, uint32_t recno, std::string& found_key,
           uint32_t& found_recno);
  // The first or last entry: code::success or code::eof for an empty tag.
  int first(int tag, std::string& key, uint32_t& recno);
  int last(int tag, std::string& key, uint32_t& recno);
  // The entry after (forward) or before the entry (key, recno), which need not exist any
  // longer: code::success, code::eof past the last, code::bof before the first.
  int step(int tag, bool forward, std::string& key, uint32_t& recno);

  // The record numbers of the entries from (key, recno) as seek finds it up to the first
  // entry whose key is `below` or greater (to the end when `below` is null), in one walk of
  // the leaves: a range of a million entries read by seek and step would descend the tree a
  // million times. Rows still pending under the lock are looked at where they are and merged
  // into the walk, so a lookup between appends leaves them to go in as they would have
  // anyway. code::success (an empty range too) or a failure.
  int range(int tag, std::string_view key, uint32_t recno, const std::string* below,
            std::vector<uint32_t>& out);
  // The record numbers of the entries whose key is exactly that of `v` (key_of, not partial),
  // in tag order, from one range: code::success (none found too) or a failure.
  int rows_with_key(int tag, const value& v, std::vector<uint32_t>& out);
  // rows_with_key for the key of a number (a numeric tag's).
  int rows_with_key(int tag, double number, std::vector<uint32_t>& out);

  // Rebuilds every tag from the table now (under the lock). code::err_read_only for a handle
  // that may not write the index.
  int rebuild();

  // Observer of the table handle.
  int locked(table& t) override;
  int unlocking(table& t) override;
  int before_append(table& t, uint32_t recno, row_view row) override;
  int after_append(table& t, uint32_t recno, row_view row) override;
  int before_update(table& t, uint32_t recno, row_view before, row_view after) override;
  int after_update(table& t, uint32_t recno, row_view before, row_view after) override;
  int after_pack(table& t) override;

  // Tests: caps the bytes of decoded pages this handle may keep in memory below its share of
  // the budget all handles share.
  void set_cache_budget(size_t bytes) { pages_.set_budget(bytes); }

 private:
  struct tag_state {
    std::string name;
    std::string key_text;
    bool unique = false;
    expression key;
    cdx::key_format format;
    uint32_t header_offset = 0;
    uint32_t root = cdx::no_page;
    bool root_changed = false;
    insert_hints hints;
  };

  using fill_function = std::function<int(size_t tag, sorted_entries& out)>;
  static int compile_tags(std::span<const tag_def> defs, const record_layout& layout,
                          const std::string& alias, std::vector<tag_state>& out);
  static int write_index(cdx_pages& pages, std::vector<tag_state>& tags, uint32_t version,
                         uint32_t records, const fill_function& fill);
  bool tags_match(std::span<const tag_def> defs) const;
  int read_directory_header(cdx::header& h);
  int load_tags(const cdx::header& directory);
  int check_index(bool& sound);
  int rebuild_locked();
  // For a handle that may not write: the tags the opener expects, answered from a copy of the
  // keys made from the table (code::err_format when the opener expects none).
  int use_copy();
  // Rows read for one tag's keys, kept for the next tag's: a table of one batch is read once
  // for all its tags rather than once for each.
  struct row_batch {
    std::vector<uint8_t> bytes;
    uint32_t first = 0, count = 0;
  };
  int collect_keys(size_t tag, sorted_entries& out, row_batch& rows);
  int begin_change();
  int flush();
  int change_failed(int rc);
  int has_key(size_t tag, const std::string& key, uint32_t except, bool& taken);

  // Runs a lookup on a tag's tree with the checks and retries readers need, or on the
  // in-memory copy when the index is broken for this handle. Under the lock the pending rows
  // go into the trees first, unless `sees_pending`: the operation then takes their entries
  // itself (pending_entries()).
  using tree_op = std::function<int(cdx_tree&)>;
  using copy_op = std::function<int(const sorted_entries&, size_t key_length)>;
  int lookup(int tag, const tree_op& on_tree, const copy_op& on_copy, bool sees_pending = false);
  int prepare_read(size_t tag, bool& settled, bool& stale);
  int make_snapshot();

  table* table_ = nullptr;
  std::filesystem::path path_;
  file_descriptor fd_;
  cdx_pages pages_;
  std::vector<tag_def> expected_;
  std::vector<tag_state> tags_;
  uint32_t version_ = 0;
  bool version_known_ = false;
  bool locked_ = false;
  bool changing_ = false;  // the "writing" mark is on the file for this lock
  bool broken_ = false;    // damaged and not repairable by this handle: use the snapshot
  bool may_write_ = false; // the table and the index file may be written: repairs are made
  bool rebuild_pending_ = false;  // a change failed part-way: rebuild before the lock ends
  cdx::header directory_;
  // A sorted copy of each tag's entries made from the table, for a handle that cannot repair
  // a damaged index; remade when the table's row count or modification time changes.
  std::vector<sorted_entries> snapshot_;
  std::pair<uint32_t, int64_t> snapshot_stamp_{0, -1};
  mutable std::string scratch_;

  // Rows appended under the lock whose entries are not in the tags yet. A row's entries go
  // in insert_lag rows after it came, in the order the rows came, each row's tag by tag:
  // the trees, and so every page written, are those inserts as they come would make, while
  // the leaves that keys in no order go to (planned as each row comes) have been fetched
  // from memory by the time they are needed. Every other use of the trees settles the
  // pending rows first; a unique tag's check also looks at them.
  struct pending_row {
    uint32_t recno = 0;
    std::vector<std::string> keys;   // for each tag
    std::vector<insert_plan> plans;  // for each tag
  };
  static constexpr size_t insert_lag = 3;
  pending_row& pending_at(size_t k) { return pending_[(pending_first_ + k) % pending_.size()]; }
  // The row after the pending ones, as before_append() and after_append() fill it.
  pending_row& next_pending() { return pending_at(pending_count_); }
  int insert_oldest_pending();
  // Inserts every pending row and settles every tag's bounds (cdx_tree::settle_bounds()): the
  // trees as the rows made them. A failure drops the rows and has the index rebuilt.
  int settle();
  // The same for a lookup on one tag: every pending row goes in, but only that tag's bounds
  // are brought up to date, as the search walks no other tree. The other tags' bounds stay
  // behind as appends leave them until a write of pages or the lock's end settles them all
  // (trim_cache(), unlocking()); settling all sixteen of a selection table's tags on every
  // lookup was a sixth of the time it took to add a row.
  int settle_for_lookup(size_t tag);
  // Only that tag's bounds, for a lookup that takes the pending rows' entries itself.
  int settle_tag_bounds(size_t tag);
  int settle_bounds();
  // pages_.trim(), with the bounds settled first when it will write pages.
  int trim_cache();
  bool pending_has_key(size_t tag, const std::string& key, uint32_t except) const;
  // The pending rows' entries of a tag from (key, recno) on and before `below` (null: no
  // end), in tag order: key, then record number.
  struct pending_entry {
    std::string_view key;
    uint32_t recno = 0;
  };
  std::vector<pending_entry> pending_entries(size_t tag, std::string_view key, uint32_t recno,
                                             const std::string* below) const;
  std::array<pending_row, insert_lag + 1> pending_;
  size_t pending_first_ = 0;
  size_t pending_count_ = 0;
  // The row number whose unique tags' keys before_append() left in next_pending() (0: none).
  uint32_t unique_keys_for_ = 0;
};

}  // namespace qr::xbase
