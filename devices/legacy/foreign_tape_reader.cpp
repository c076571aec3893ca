/*
 * Gives legacy sets and archives one reading interface. open picks the path from the
 * status_archive bit: an archive gets an archive_reader with an archive_item_stream on top, and
 * anything else goes to the legacy reader. Later calls follow whichever of items_ and legacy_open_
 * was set, so open must succeed before read delivers data.
 */
#include "devices/legacy/foreign_tape_reader.h"

#include "devices/legacy/legacy_codes.h"

namespace qr::legacy {
namespace {

constexpr uint32_t archive_block = 65536;

int archive_kind_of(int32_t format) {
  switch (format) {
    case format_cpio_ascii:
      return archive_cpio_ascii;
    case format_cpio_binary:
      return archive_cpio_binary;
    default:
      return archive_tar;
  }
}

}  // namespace

// legacy_ is built with cipher_, so cipher_ must stay declared before it.
foreign_tape_reader::foreign_tape_reader(tape_block_source& source)
    : source_(source), legacy_(source, cipher_) {}

bool foreign_tape_reader::open(int32_t format, uint32_t& status,
                               const foreign_read_settings& settings) {
  // The item stream refers to the archive reader, so it is dropped first.
  items_.reset();
  archive_.reset();
  legacy_open_ = false;
  if (status & status_archive) {
    const auto read_length = uint32_t(settings.read_length < 0 ? 0 : settings.read_length);
    archive_ = std::make_unique<archive_reader>(source_, read_length, settings.threaded);
    if (archive_->open_input(archive_kind_of(format), format == format_tar_swapped,
                             archive_block) != 0) {
      source_.log(1, "Tar OpenInput failure");
      archive_.reset();
      // Both bits are cleared, so the caller no longer sees an archive in the status.
      status &= ~(status_archive | status_foreign);
      return false;
    }
    items_ = std::make_unique<archive_item_stream>(*archive_, source_);
    return true;
  }
  legacy_open_ = legacy_.open(status, {settings.direct_block, settings.threaded});
  return legacy_open_;
}

bool foreign_tape_reader::continue_volume(const foreign_read_settings& settings) {
  // Archives do not continue on another volume; only an open legacy set does.
  return legacy_open_ && legacy_.continue_volume({settings.direct_block, settings.threaded});
}

int foreign_tape_reader::read(uint8_t* buffer, size_t length, size_t& count) {
  count = 0;
  if (items_) return items_->read(buffer, length, count);
  if (legacy_open_) return legacy_.read(buffer, length, count);
  return read_failed;
}

bool foreign_tape_reader::set_key(const void* key, size_t length) {
  const std::vector<uint8_t>& header = legacy_.volume_header();
  if (!legacy_open_) return cipher_.set_key(key, length, nullptr, 0);
  return cipher_.set_key(key, length, header.data(), header.size());
}

}  // namespace qr::legacy
