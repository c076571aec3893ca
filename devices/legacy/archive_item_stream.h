#pragma once
// archive_item_stream: the items of a tar or cpio archive delivered as the item stream of
// legacy sets (a 384-byte record per item, then its data), so that one reader serves both.
//
// Items whose data the record's 32-bit length cannot describe (2 GiB or more) and items whose
// name does not fit the record are passed over with a message.

#include <cstddef>
#include <cstdint>

#include "devices/legacy/archive_reader.h"
#include "devices/legacy/legacy_format.h"
#include "devices/legacy/tape_block_source.h"

namespace qr::legacy {

// The largest item data a record can announce.
inline constexpr uint64_t record_data_limit = 0x7FFFFFFF;

// Fills a long-form record for an item.
void build_item_record(const archive_item& item, uint8_t* record);

class archive_item_stream {
 public:
  archive_item_stream(archive_reader& reader, tape_block_source& source);

  // Up to `length` bytes of the item stream: read_ok with `count` bytes, read_end when the
  // archive has no more, read_failed on a damaged archive or a tape error.
  int read(uint8_t* buffer, size_t length, size_t& count);

 private:
  // Reads the next item that can be delivered: read_ok, read_end or read_failed.
  int next_record();

  enum phase : uint8_t { need_item, record_out, data, ended };

  archive_reader& reader_;
  tape_block_source& source_;
  phase phase_ = need_item;
  uint8_t record_[record::long_size] = {};
  size_t delivered_ = 0;
};

}  // namespace qr::legacy
