#include "platform/xbase/cdx_pages.h"

#include <algorithm>

#include "platform/xbase/byte_order.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/file_io.h"

namespace qr::xbase {

// Nodes grow and shrink while cached; what they held when they came in is counted (a leaf
// at most doubles before it splits).
size_t cdx_pages::footprint(const entry& e) {
  return sizeof(entry) + 64 + std::max(e.node.keys.capacity(), size_t(e.format.key_length) * 16) +
         4 * (e.node.recnos.capacity() + e.node.children.capacity());
}

int cdx_pages::refresh_size() { return file_size(fd_, file_end_); }

int cdx_pages::read_page(uint64_t offset, uint8_t* page, size_t size) const {
  return read_exact(fd_, page, size, offset);
}

int cdx_pages::write_page(uint64_t offset, const uint8_t* page, size_t size) {
  int rc = write_at(fd_, page, size, offset);
  if (rc == code::success && offset + size > file_end_) file_end_ = offset + size;
  return rc;
}

uint32_t cdx_pages::claim_end(size_t count) {
  const uint64_t at = (file_end_ + cdx::page_size - 1) / cdx::page_size * cdx::page_size;
  file_end_ = at + count * cdx::page_size;
  return uint32_t(at);
}

std::unique_ptr<cdx_pages::entry>& cdx_pages::slot(uint32_t offset) {
  const size_t i = offset / cdx::page_size;
  if (i >= nodes_.size()) nodes_.resize(std::max(i + 1, nodes_.size() * 2));
  return nodes_[i];
}

int cdx_pages::load(uint32_t offset, const cdx::key_format& f, cdx::node*& out) {
  out = nullptr;
  if (entry* e = find(offset); e != nullptr && offset % cdx::page_size == 0) {
    if (e->format.key_length != f.key_length || e->format.pad != f.pad)
      return code::err_corrupt;  // one page reached as two tags' node
    e->used = ++clock_;
    out = &e->node;
    return code::success;
  }
  if (offset % cdx::page_size != 0 || offset < cdx::header_size ||
      offset + uint64_t(cdx::page_size) > file_end_)
    return code::err_corrupt;
  uint8_t page[cdx::page_size];
  int rc = read_page(offset, page, sizeof page);
  if (rc != code::success) return rc;
  auto e = std::make_unique<entry>();
  e->format = f;
  if ((rc = cdx::decode_node(std::span<const uint8_t, cdx::page_size>(page), f, file_end_,
                             e->node)) != code::success)
    return rc;
  e->used = ++clock_;
  e->charged = footprint(*e);
  bytes_ += e->charged;
  out = &e->node;
  slot(offset) = std::move(e);
  return code::success;
}

void cdx_pages::mark_dirty(uint32_t offset) {
  entry* e = find(offset);
  if (e != nullptr && !e->dirty) {
    e->dirty = true;
    ++dirty_count_;
  }
}

int cdx_pages::allocate(const cdx::key_format& f, uint16_t attributes, uint32_t& offset,
                        cdx::node*& out) {
  if (free_head_ != cdx::no_page) {
    uint8_t next[4];
    if (free_head_ % cdx::page_size != 0 || free_head_ < cdx::header_size ||
        free_head_ + uint64_t(cdx::page_size) > file_end_)
      return code::err_corrupt;
    int rc = read_page(free_head_, next, sizeof next);
    if (rc != code::success) return rc;
    offset = free_head_;
    free_head_ = load_le32(next);
  } else {
    if (file_end_ + cdx::page_size > UINT32_MAX) return code::err_overflow;
    offset = claim_end(1);
  }
  auto e = std::make_unique<entry>();
  e->format = f;
  e->node.attributes = attributes;
  e->dirty = true;
  e->used = ++clock_;
  ++dirty_count_;
  e->charged = footprint(*e);
  bytes_ += e->charged;
  out = &e->node;
  slot(offset) = std::move(e);
  return code::success;
}

int cdx_pages::release(uint32_t offset) {
  if (entry* e = find(offset)) {
    if (e->dirty) --dirty_count_;
    bytes_ -= std::min(bytes_, e->charged);
    slot(offset).reset();
  }
  uint8_t page[cdx::page_size] = {};
  store_le32(page, free_head_);
  int rc = write_page(offset, page, sizeof page);
  if (rc == code::success) free_head_ = offset;
  return rc;
}

int cdx_pages::write_entry(uint32_t offset, entry& e) {
  uint8_t page[cdx::page_size];
  int rc = cdx::encode_node(e.node, e.format, std::span<uint8_t, cdx::page_size>(page));
  if (rc == code::success) rc = write_page(offset, page, sizeof page);
  if (rc == code::success && e.dirty) {
    e.dirty = false;
    --dirty_count_;
  }
  return rc;
}

int cdx_pages::flush() {
  if (dirty_count_ == 0) return code::success;
  // In file order, so that the writes go out as one sweep.
  for (size_t i = 0; i < nodes_.size() && dirty_count_ > 0; ++i) {
    if (!nodes_[i] || !nodes_[i]->dirty) continue;
    int rc = write_entry(uint32_t(i * cdx::page_size), *nodes_[i]);
    if (rc != code::success) return rc;
  }
  return code::success;
}

int cdx_pages::trim() {
  if (bytes_ <= budget_) return code::success;
  std::vector<std::pair<uint64_t, uint32_t>> by_age;
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i]) by_age.emplace_back(nodes_[i]->used, uint32_t(i * cdx::page_size));
  std::sort(by_age.begin(), by_age.end());
  // Down to three quarters, so that trimming is rare.
  for (const auto& [used, offset] : by_age) {
    if (bytes_ <= budget_ / 4 * 3) break;
    std::unique_ptr<entry>& e = slot(offset);
    if (e->dirty) {
      int rc = write_entry(offset, *e);
      if (rc != code::success) return rc;
    }
    bytes_ -= std::min(bytes_, e->charged);
    e.reset();
  }
  return code::success;
}

void cdx_pages::clear() {
  nodes_.clear();
  bytes_ = 0;
  dirty_count_ = 0;
}

}  // namespace qr::xbase
