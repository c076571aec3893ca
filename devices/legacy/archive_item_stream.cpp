/*
 * Turns archive items into a continuous byte stream of item records, each followed by its item's
 * data. A read call runs a small state machine: need_item fetches a header and builds the record,
 * record_out copies the record out, and data passes bytes through from the archive_reader until
 * the item is used up. The phase and delivered_ persist between calls, so a caller may read in
 * pieces of any size.
 */
#include "devices/legacy/archive_item_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/legacy/legacy_codes.h"
#include "foundation/datetime.h"
#include "platform/xbase/byte_order.h"

namespace qr::legacy {

void build_item_record(const archive_item& item, uint8_t* record) {
  // Clearing the record first also supplies the NUL after the name, as the copy below stops one
  // byte short of the field.
  std::memset(record, 0, record::long_size);
  xbase::store_le32(record + record::data_length, uint32_t(item.size));
  datetime stamp(item.modified);
  xbase::store_le16(record + record::dos_date, stamp.dos_date());
  xbase::store_le16(record + record::dos_time, stamp.dos_time());
  if (item.directory) record[record::attributes] = record::directory;
  record[record::form] = record::long_form;
  std::memcpy(record + record::tag, legacy_tag, legacy_tag_size);
  std::memcpy(record + record::name, item.name.data(),
              std::min(item.name.size(), record::name_size - 1));
}

archive_item_stream::archive_item_stream(archive_reader& reader, tape_block_source& source)
    : reader_(reader), source_(source) {}

int archive_item_stream::next_record() {
  for (;;) {
    archive_item item;
    const int result = reader_.next_item(item);
    // The data of a nameless item needs no handling here, because the next next_item call passes
    // over it. The same holds for items skipped with a message below.
    if (result == item_empty_name) continue;
    if (result == item_archive_end) return read_end;
    if (result != item_ready) return read_failed;
    const char* reason = item.size > record_data_limit           ? "2 GiB or larger"
                         : item.name.size() >= record::name_size ? "name too long"
                                                                 : nullptr;
    if (reason) {
      char text[160];
      std::snprintf(text, sizeof text, "Archive item skipped (%s): %.100s", reason,
                    item.name.c_str());
      source_.log(1, text);
      continue;
    }
    build_item_record(item, record_);
    delivered_ = 0;
    return read_ok;
  }
}

int archive_item_stream::read(uint8_t* buffer, size_t length, size_t& count) {
  count = 0;
  while (count < length) {
    switch (phase_) {
      case ended:
        // Bytes gathered before the end are delivered as read_ok; the following call then reports
        // read_end.
        return count ? read_ok : read_end;
      case need_item: {
        const int result = next_record();
        if (result == read_end) {
          phase_ = ended;
          break;
        }
        if (result != read_ok) return read_failed;
        phase_ = record_out;
        break;
      }
      case record_out: {
        // A record may be split over calls: with a 100-byte buffer, delivered_ goes from 0 to 100
        // and the next call resumes there.
        const size_t n = std::min(record::long_size - delivered_, length - count);
        std::memcpy(buffer + count, record_ + delivered_, n);
        delivered_ += n;
        count += n;
        if (delivered_ == record::long_size) phase_ = data;
        break;
      }
      case data: {
        size_t got = 0;
        const int result = reader_.read_data(buffer + count, length - count, got);
        count += got;
        if (result == item_archive_end) {
          // No data left means this item is finished, not the archive. An item of size 0 comes
          // here at once and adds no bytes.
          phase_ = need_item;
        } else if (result != item_ready) {
          return read_failed;
        }
        break;
      }
    }
  }
  return read_ok;
}

}  // namespace qr::legacy
