#pragma once
// A table's memo file (.fpt). New memo text always goes to fresh blocks at the end of the
// file, and a row is pointed at it only after the text is written, so a reader that takes no
// lock never finds a row pointing at half-written or reused blocks. Blocks no row points at
// any longer stay until the memo file is compacted. Writes require the table lock; the class
// itself does not lock.
//
// While the table lock is held the owner may gather new memos in memory (begin_gathering):
// they are read back from there, and go to the file in one write, followed by the header's
// next free block, at flush(). A long text goes to the file at once, after what was gathered.
// The owner writes no row that points at a gathered memo before flushing it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/file_io.h"
#include "platform/xbase/fpt_format.h"

namespace qr::xbase {

class memo_file {
 public:
  // Writes the header of a new, empty memo file into the empty file `fd`.
  static int initialise(int fd, uint16_t block_size);

  // code::success, code::not_found, code::err_open, or code::err_corrupt for a damaged header.
  int open(const std::filesystem::path& path, open_access access = open_access::read_write);
  void close();
  bool is_open() const { return fd_.valid(); }
  bool writable() const { return writable_; }
  int fd() const { return fd_.get(); }
  uint16_t block_size() const { return block_size_; }

  // The memo that starts at `block` (0: the empty memo). code::success, code::err_corrupt for
  // a block outside the file or a length beyond it, code::err_read, code::err_memory.
  int read(uint32_t block, std::string& out) const;
  // The memos at many blocks, as read() gives each, into out[i] for blocks[i]: memos that lie
  // near each other in the file come in one read (the texts of rows written one after
  // another lie one after another). The first failure of any is the result.
  int read_many(std::span<const uint32_t> blocks, std::vector<std::string>& out) const;
  // The length and the number of blocks of the memo at `block`, checked against the file.
  int extent(uint32_t block, uint32_t& length, uint32_t& blocks) const;

  // Writes `text` into new blocks at the end and gives their first block (0 for empty text).
  // code::success, code::err_write, code::err_memo_full, code::err_corrupt.
  int append(std::string_view text, uint32_t& block);

  // Gathering new memos in memory (under the table lock): from the file's next free block on.
  int begin_gathering();
  // Writes the gathered memos, then the header's next free block. On failure the gathered
  // memos are dropped (the file stays as it was before them).
  int flush();
  // Drops what is gathered and stops gathering (after a flush, or to give it up).
  void end_gathering();
  // The bytes gathered and not yet written.
  size_t gathered() const { return gathered_.size(); }

  // The header's next free block (read from the file unless gathering).
  int next_free(uint32_t& block) const;
  int set_next_free(uint32_t block);
  // Copies `count` blocks; blocks past the end of the file read as zeros.
  int copy_blocks(uint32_t from, uint32_t to, uint32_t count);
  // Cuts the file after `blocks` blocks.
  int truncate_blocks(uint32_t blocks);

 private:
  // Bytes read at once for a memo, its block header included: a memo that fits takes one read.
  static constexpr size_t short_memo = 512;
  // The most bytes read_many reads at once.
  static constexpr size_t near_span = 64 * 1024;
  // The gathered bytes of the blocks at `block` on, or null when they are not gathered.
  const uint8_t* gathered_at(uint32_t block, size_t& available) const;

  file_descriptor fd_;
  bool writable_ = false;
  uint16_t block_size_ = fpt::default_block_size;
  bool gathering_ = false;
  uint32_t gathered_from_ = 0;  // the first gathered block: the file's next free block
  uint32_t next_free_ = 0;      // while gathering
  std::vector<uint8_t> gathered_;
};

}  // namespace qr::xbase
