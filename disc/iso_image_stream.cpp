// Reading the image as a track: the metadata blocks, the boot image and the new files, each
// padded to whole blocks, then the trailing zero blocks.
#include <algorithm>
#include <cstring>

#include "disc/disc_codes.h"
#include "disc/host_file.h"
#include "disc/iso_format.h"
#include "disc/iso_image_builder.h"

namespace qr::disc {

namespace {

// What a report names: an earlier session's file by its place on the disc (its data may come
// from the whole image of that session), any other by its source.
const std::string& shown_name(const CIsoFile& item) {
  return item.imported ? item.key : item.source_path;
}

}  // namespace

bool CIsoImageBuilder::open_item(size_t index) {
  cursor_ = index;
  item_bytes_ = 0;
  if (index >= write_list_.size()) return false;
  CIsoFile& item = *write_list_[index];
  status_.item = uint32_t(index);
  status_.current_item = shown_name(item);
  status_.reason.clear();
  // A caller's item is opened with the caller's rights; what it reads then needs none.
  bool opened = false;
  {
    const reading_as as(item.reader);
    // Opening nothing still readies the source to stand in zeros for the file.
    opened = item.source.Open(as.ok() ? item.source_path : std::string());
  }
  item_readable_ = opened;
  // A file that cannot be read is named with what the disc holds in its place.
  if (!opened) status_.reason = item.source.Difference();
  Report(opened ? track_item_started : track_item_unreadable);
  return opened;
}

void CIsoImageBuilder::close_item(CIsoFile& item) {
  // What changed since the layout is known once the file was read to its recorded end.
  const std::string difference = item.source.Difference();
  item.source.Close();
  if (difference.empty() || !item_readable_) return;
  status_.current_item = shown_name(item);
  status_.reason = difference;
  Report(track_item_unreadable);
}

bool CIsoImageBuilder::Open(const std::string&) {
  status_ = track_status_record();
  status_.track_number = track_number_;
  status_.file_count = counters_.m_dwFileCount;
  if (!WriteHeaderFile()) return false;
  // What the inserted folders held but the image lacks, and what changed since it was
  // added, is named before the data flows.
  for (const left_out_item& item : left_out_) {
    status_.current_item = item.source;
    status_.reason = item.reason;
    Report(track_item_unreadable);
  }
  for (const left_out_item& item : changed_items_) {
    status_.current_item = item.source;
    status_.reason = item.reason;
    Report(track_item_changed);
  }
  delivered_ = 0;
  fill_done_ = 0;
  pending_zeros_ = 0;
  open_item(0);
  expected_ = double(length_.Frames()) * iso::block_size;
  return true;
}

size_t CIsoImageBuilder::Read(uint8_t* buffer, size_t n, bool& stop) {
  if (n == 0) return 0;
  for (;;) {
    if (pending_zeros_ > 0) {
      const size_t k = size_t(std::min<uint64_t>(n, pending_zeros_));
      std::memset(buffer, 0, k);
      pending_zeros_ -= k;
      delivered_ += double(k);
      return k;
    }
    if (cursor_ >= write_list_.size()) break;
    CIsoFile& item = *write_list_[cursor_];
    const size_t got = item.source.Read(buffer, n, stop);
    if (got > 0) {
      item_bytes_ += got;
      delivered_ += double(got);
      return got;
    }
    // The item is done: its last block is padded, and an empty item still takes one block.
    const uint64_t rest = item_bytes_ % iso::block_size;
    pending_zeros_ = item_bytes_ == 0 ? iso::block_size : rest == 0 ? 0 : iso::block_size - rest;
    close_item(item);
    open_item(cursor_ + 1);
  }
  const uint64_t fill = uint64_t(trailing_fill_) * iso::block_size;
  const size_t k = size_t(std::min<uint64_t>(n, fill - fill_done_));
  std::memset(buffer, 0, k);
  fill_done_ += k;
  delivered_ += double(k);
  return k;
}

bool CIsoImageBuilder::Close() {
  if (cursor_ < write_list_.size()) write_list_[cursor_]->source.Close();
  cursor_ = write_list_.size();
  if (delivered_ == expected_) Report(track_image_read);
  host_file::Delete(image_cache_file_);
  // The copies of earlier data served this write; another write reads them again.
  for (CIsoFile* file : write_list_)
    if (file->carried && !staged_.empty() && file->source_path != earlier_image_)
      file->source_path.clear();
  delete_staged();
  return true;
}

}  // namespace qr::disc
