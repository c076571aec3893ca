#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"

namespace qr::xbase {
namespace {

constexpr size_t copy_chunk = 64 * 1024;
// Memos longer than this are not gathered.
constexpr uint64_t direct_bytes = 64 * 1024;

}  // namespace

int memo_file::initialise(int fd, uint16_t block_size) {
  if (block_size == 0) return code::err_definition;
  uint8_t buf[fpt::header_size];
  fpt::encode_header(fpt::header{fpt::first_block(block_size), block_size},
                     std::span<uint8_t, fpt::header_size>(buf));
  return write_at(fd, buf, sizeof buf, 0);
}

int memo_file::open(const std::filesystem::path& path, open_access access) {
  close();
  file_descriptor fd;
  bool writable = false;
  int rc = open_shared(path, access, fd, writable);
  if (rc != code::success) return rc;
  uint8_t buf[fpt::header_size];
  rc = read_exact(fd.get(), buf, sizeof buf, 0);
  if (rc != code::success) return rc;
  fpt::header h = fpt::decode_header(std::span<const uint8_t, fpt::header_size>(buf));
  if (h.block_size == 0) return code::err_corrupt;
  fd_ = std::move(fd);
  writable_ = writable;
  block_size_ = h.block_size;
  return code::success;
}

void memo_file::close() {
  end_gathering();
  fd_.reset();
  writable_ = false;
}

const uint8_t* memo_file::gathered_at(uint32_t block, size_t& available) const {
  available = 0;
  if (!gathering_ || block < gathered_from_) return nullptr;
  const uint64_t at = uint64_t(block - gathered_from_) * block_size_;
  if (at >= gathered_.size()) return nullptr;
  available = size_t(gathered_.size() - at);
  return gathered_.data() + at;
}

int memo_file::extent(uint32_t block, uint32_t& length, uint32_t& blocks) const {
  if (block < fpt::first_block(block_size_)) return code::err_corrupt;
  uint8_t head[fpt::block_header_size];
  size_t available = 0;
  uint64_t room = 0;  // bytes from the block on that the memo may take
  if (const uint8_t* gathered = gathered_at(block, available)) {
    if (available < sizeof head) return code::err_corrupt;
    std::memcpy(head, gathered, sizeof head);
    room = available;
  } else {
    const uint64_t offset = uint64_t(block) * block_size_;
    int rc = read_exact(fd_.get(), head, sizeof head, offset);
    if (rc != code::success) return rc;
    uint64_t size = 0;
    if ((rc = file_size(fd_.get(), size)) != code::success) return rc;
    room = size - offset;
  }
  fpt::block_header b =
      fpt::decode_block_header(std::span<const uint8_t, fpt::block_header_size>(head));
  if (fpt::block_header_size + uint64_t(b.length) > room) return code::err_corrupt;
  length = b.length;
  blocks = uint32_t(fpt::blocks_for(b.length, block_size_));
  return code::success;
}

int memo_file::read(uint32_t block, std::string& out) const {
  out.clear();
  if (block == 0) return code::success;
  // Most memos are short (a path): the block's header and text in one read, where reading
  // the header, the file's size and then the text took three system calls.
  size_t available = 0;
  if (block >= fpt::first_block(block_size_) && gathered_at(block, available) == nullptr) {
    uint8_t head[short_memo];
    size_t got = 0;
    if (read_at(fd_.get(), head, sizeof head, uint64_t(block) * block_size_, got) ==
            code::success &&
        got >= fpt::block_header_size) {
      const fpt::block_header b = fpt::decode_block_header(
          std::span<const uint8_t, fpt::block_header_size>(head, fpt::block_header_size));
      if (fpt::block_header_size + uint64_t(b.length) <= got) {
        out.assign(reinterpret_cast<const char*>(head) + fpt::block_header_size, b.length);
        return code::success;
      }
    }
  }
  uint32_t length = 0, blocks = 0;
  int rc = extent(block, length, blocks);
  if (rc != code::success) return rc;
  try {
    out.resize(length);
  } catch (const std::bad_alloc&) {
    return code::err_memory;
  }
  if (const uint8_t* gathered = gathered_at(block, available)) {
    std::memcpy(out.data(), gathered + fpt::block_header_size, length);
    return code::success;
  }
  rc = read_exact(fd_.get(), out.data(), length,
                  uint64_t(block) * block_size_ + fpt::block_header_size);
  if (rc != code::success) out.clear();
  return rc;
}

int memo_file::read_many(std::span<const uint32_t> blocks, std::vector<std::string>& out) const {
  out.assign(blocks.size(), std::string());
  std::vector<size_t> order(blocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return blocks[a] < blocks[b]; });
  std::vector<uint8_t> span;
  int result = code::success;
  auto one = [&](size_t i) {
    const int rc = read(blocks[i], out[i]);
    if (result == code::success) result = rc;
  };
  size_t available = 0;
  for (size_t at = 0; at < order.size();) {
    const uint32_t first = blocks[order[at]];
    if (first < fpt::first_block(block_size_) || gathered_at(first, available) != nullptr) {
      one(order[at++]);
      continue;
    }
    size_t end = at + 1;
    while (end < order.size() && gathered_at(blocks[order[end]], available) == nullptr &&
           uint64_t(blocks[order[end]] - first) * block_size_ + short_memo <= near_span)
      ++end;
    const uint64_t start = uint64_t(first) * block_size_;
    span.resize(size_t(uint64_t(blocks[order[end - 1]] - first) * block_size_ + short_memo));
    size_t got = 0;
    if (read_at(fd_.get(), span.data(), span.size(), start, got) != code::success) got = 0;
    for (; at < end; ++at) {
      const size_t i = order[at];
      const size_t offset = size_t(uint64_t(blocks[i] - first) * block_size_);
      if (offset + fpt::block_header_size <= got) {
        const fpt::block_header b = fpt::decode_block_header(
            std::span<const uint8_t, fpt::block_header_size>(span.data() + offset,
                                                             fpt::block_header_size));
        if (offset + fpt::block_header_size + uint64_t(b.length) <= got) {
          out[i].assign(reinterpret_cast<const char*>(span.data()) + offset +
                            fpt::block_header_size,
                        b.length);
          continue;
        }
      }
      one(i);  // longer than what was read, or past the file's end
    }
  }
  return result;
}

int memo_file::begin_gathering() {
  end_gathering();
  if (!writable_) return code::success;
  uint32_t start = 0;
  int rc = next_free(start);
  if (rc != code::success) return rc;
  gathering_ = true;
  gathered_from_ = next_free_ = start;
  return code::success;
}

int memo_file::flush() {
  if (!gathering_ || gathered_.empty()) return code::success;
  int rc = write_at(fd_.get(), gathered_.data(), gathered_.size(),
                    uint64_t(gathered_from_) * block_size_);
  // The header last: until it moves on, the blocks count as free to everyone else.
  if (rc == code::success) rc = set_next_free(next_free_);
  if (rc != code::success) next_free_ = gathered_from_;
  gathered_.clear();
  gathered_from_ = next_free_;
  return rc;
}

void memo_file::end_gathering() {
  gathering_ = false;
  gathered_.clear();
  gathered_.shrink_to_fit();
}

int memo_file::next_free(uint32_t& block) const {
  if (gathering_) {
    block = next_free_;
    return code::success;
  }
  uint8_t buf[4];
  int rc = read_exact(fd_.get(), buf, sizeof buf, fpt::at::next_free);
  if (rc != code::success) return rc;
  block = load_be32(buf);
  return code::success;
}

int memo_file::set_next_free(uint32_t block) {
  uint8_t buf[4];
  store_be32(buf, block);
  int rc = write_at(fd_.get(), buf, sizeof buf, fpt::at::next_free);
  if (rc == code::success && gathering_ && gathered_.empty()) gathered_from_ = next_free_ = block;
  return rc;
}

int memo_file::append(std::string_view text, uint32_t& block) {
  block = 0;
  if (text.empty()) return code::success;
  if (!writable_) return code::err_read_only;
  if (text.size() > std::numeric_limits<uint32_t>::max() - fpt::block_header_size)
    return code::err_memo_full;
  const uint64_t blocks = fpt::blocks_for(text.size(), block_size_);
  // A long text goes straight to the file (after what is gathered), not through memory.
  const bool gather = gathering_ && blocks * block_size_ <= direct_bytes;
  int rc = gathering_ && !gather ? flush() : code::success;
  if (rc != code::success) return rc;
  uint32_t start = 0;
  if ((rc = next_free(start)) != code::success) return rc;
  if (start < fpt::first_block(block_size_)) return code::err_corrupt;
  if (uint64_t(start) + blocks > std::numeric_limits<uint32_t>::max()) return code::err_memo_full;

  uint64_t offset = uint64_t(start) * block_size_;
  uint8_t head[fpt::block_header_size];
  fpt::encode_block_header(fpt::block_header{fpt::type_text, uint32_t(text.size())},
                           std::span<uint8_t, fpt::block_header_size>(head));
  if (gather) {
    const size_t at = gathered_.size();
    try {
      gathered_.resize(at + size_t(blocks) * block_size_, 0);
    } catch (const std::bad_alloc&) {
      return code::err_memory;
    }
    std::memcpy(&gathered_[at], head, sizeof head);
    std::memcpy(&gathered_[at + sizeof head], text.data(), text.size());
    next_free_ = uint32_t(start + blocks);
    block = start;
    return code::success;
  }
  if ((rc = write_at(fd_.get(), head, sizeof head, offset)) != code::success) return rc;
  offset += sizeof head;
  if ((rc = write_at(fd_.get(), text.data(), text.size(), offset)) != code::success) return rc;
  offset += text.size();
  // Pad the last block so that the file ends on a block boundary.
  const uint64_t end = (uint64_t(start) + blocks) * block_size_;
  std::vector<uint8_t> zeros(size_t(end - offset), 0);
  if (!zeros.empty() &&
      (rc = write_at(fd_.get(), zeros.data(), zeros.size(), offset)) != code::success)
    return rc;
  if ((rc = set_next_free(uint32_t(start + blocks))) != code::success) return rc;
  block = start;
  return code::success;
}

int memo_file::copy_blocks(uint32_t from, uint32_t to, uint32_t count) {
  if (!writable_) return code::err_read_only;
  std::vector<uint8_t> buf;
  uint64_t total = uint64_t(count) * block_size_;
  uint64_t src = uint64_t(from) * block_size_, dst = uint64_t(to) * block_size_;
  for (uint64_t done = 0; done < total;) {
    size_t n = size_t(std::min<uint64_t>(copy_chunk, total - done));
    buf.assign(n, 0);
    size_t got = 0;
    int rc = read_at(fd_.get(), buf.data(), n, src + done, got);
    if (rc != code::success) return rc;
    if ((rc = write_at(fd_.get(), buf.data(), n, dst + done)) != code::success) return rc;
    done += n;
  }
  return code::success;
}

int memo_file::truncate_blocks(uint32_t blocks) {
  if (!writable_) return code::err_read_only;
  return truncate_file(fd_.get(), uint64_t(blocks) * block_size_);
}

}  // namespace qr::xbase
