// The emulated writer's disc-at-once side: the cue sheet, session-at-once and raw writes, and
// the record of what arrived.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/whole_write.h"
#include "platform/scsi/byte_fields.h"
#include "platform/scsi/emulated_mmc.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::scsi {
namespace {

constexpr uint8_t write_type_sao = 2;
constexpr uint8_t write_type_raw = 3;
constexpr size_t cue_entry_size = 8;
constexpr size_t raw_main = 2352;
// Two seconds at 75 blocks a second. Disc time 00:02:00 is therefore address 0, and a
// session-at-once write starts at -150.
constexpr int32_t pregap = 150;
constexpr uint8_t mode1_sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

emulated_answer sequence_error() { return illegal_request(0x2C); }
emulated_answer medium_error() {
  return emulated_answer::fail(make_sense(key_medium_error, 0x0C, 0));
}

// Replaces or extends a record in the device's folder. With no data and append off it leaves an
// empty file, which is how a raw write starts its subchannel record.
bool save_file(const emulated_context& ctx, const char* name, const uint8_t* data, size_t length,
               bool append) {
  const int fd = ctx.dir->open_file(name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) return false;
  const bool written = os::write_whole(fd, data, length);
  ::close(fd);
  return written;
}

std::vector<uint8_t> load_file(const emulated_context& ctx, const char* name) {
  std::vector<uint8_t> data;
  const int fd = ctx.dir->open_file(name, O_RDONLY);
  if (fd < 0) return data;
  uint8_t chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
    data.insert(data.end(), chunk, chunk + n);
  ::close(fd);
  return data;
}

// The bytes per block the host sends for a cue sheet data form (0: the drive makes them).
uint32_t form_block_size(uint8_t form) {
  // The top two bits are masked off before the size is chosen, so 50h counts as 10h and gives
  // 2048.
  switch (form & 0x3F) {
    case 0x00:
    case 0x11:
    case 0x31:
      return 2352;
    case 0x10:
    case 0x20:
      return 2048;
    case 0x30:
      return 2336;
    default:
      return 0;
  }
}

// The data form in force at `address`: the last position entry starting at or before it.
uint8_t form_at(const std::vector<uint8_t>& sheet, int32_t address) {
  uint8_t form = 0;
  for (size_t at = 0; at + cue_entry_size <= sheet.size(); at += cue_entry_size) {
    const uint8_t* e = &sheet[at];
    // Entries of another kind, and those of track 0 (the lead-in), set no form for the program
    // area.
    if ((e[0] & 0x0F) != 1 || e[1] == 0) continue;
    // Minutes, seconds and frames become a block address: 01:00:00 gives 4500 - 150 = 4350. Later
    // matches overwrite earlier ones, so the sheet has to be in ascending order.
    const int32_t start = int32_t(e[5]) * 4500 + e[6] * 75 + e[7] - pregap;
    if (start <= address) form = e[3];
  }
  return form;
}

// Stores mode 1 user data at an address of the program area.
bool store(const emulated_context& ctx, mmc_medium& disc, uint32_t address, const uint8_t* user) {
  // Asked before the image is opened, so a refused address changes no data. The track is extended
  // only after the whole block has been written, and the caller saves the disc state.
  if (disc.check_write(address, 1)) return false;
  const int fd = ctx.dir->open_medium(mmc_medium_image, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  const ssize_t n = ::pwrite(fd, user, mmc_block, off_t(address) * mmc_block);
  ::close(fd);
  if (n != ssize_t(mmc_block)) return false;
  disc.note_written(address, 1);
  return true;
}

}  // namespace

// Tells from the low four bits of byte 2 of the current write page whether writes take the
// disc-at-once path.
bool mmc_dao_write_type(const emulated_context& ctx) {
  const uint8_t type = mmc_write_page(ctx)[2] & 0x0F;
  return type == write_type_sao || type == write_type_raw;
}

// Accepts the cue sheet that must precede a session-at-once write. The sheet is stored first, and
// only then do "dao" and "dao_next" open the write at -150, where mmc_dao_write_answer expects the
// first block.
emulated_answer mmc_cue_sheet_answer(const command& cmd, emulated_context& ctx, mmc_medium& disc) {
  const mmc_profile profile(ctx.settings);
  if (!disc.is_cd() || !profile.writes(disc.kind())) return illegal_request(0x30, 0x05);
  if ((mmc_write_page(ctx)[2] & 0x0F) != write_type_sao) return sequence_error();
  const size_t length = size_t(get_ube(&cmd.cdb[6], 3));
  // The sheet must be a whole number of 8-byte entries, and the host's buffer must hold all of it.
  if (length == 0 || length % cue_entry_size || cmd.dir != direction::out || !cmd.data ||
      cmd.length < length)
    return illegal_request(0x26);
  if (!save_file(ctx, mmc_cue_sheet_record, cmd.data, length, false)) return medium_error();
  ctx.state.set("dao", 1);
  ctx.state.set("dao_next", -pregap);
  return emulated_answer::good(length);
}

// Takes the next run of blocks of a disc-at-once write. "dao_next" in the state carries the
// expected address from one command to the next, so blocks must arrive without gaps or repeats.
// Every block counts towards the progress, but only mode 1 user data at address 0 or above reaches
// the image, and nothing does in a test write.
emulated_answer mmc_dao_write_answer(const command& cmd, emulated_context& ctx, mmc_medium& disc) {
  const std::vector<uint8_t> page = mmc_write_page(ctx);
  const bool raw = (page[2] & 0x0F) == write_type_raw;
  const int32_t address = int32_t(uint32_t(get_ube(&cmd.cdb[2], 4)));
  const uint32_t count = uint32_t(get_ube(&cmd.cdb[7], 2));
  if (!disc.is_cd()) return illegal_request(0x30, 0x05);
  // Session-at-once needs the cue sheet to have set "dao"; a raw write has no sheet and opens
  // itself below, at whatever address it begins with.
  if (!raw && !ctx.state.flag("dao")) return sequence_error();
  if (raw && !ctx.state.flag("dao")) {
    // The first raw block starts the write and its record.
    if (!save_file(ctx, mmc_subchannel_record, nullptr, 0, false)) return medium_error();
    ctx.state.set("dao", 1);
    ctx.state.set("dao_next", address);
    ctx.state.set("raw_first", address);
  }
  if (address != ctx.state.number("dao_next")) return illegal_request(0x21);
  // A raw block is 2352 bytes plus 16 or 96 of subchannel, so 2368 or 2448 bytes.
  const size_t sub = raw ? ((page[4] & 0x0F) == 1 ? 16 : 96) : 0;
  // For session-at-once the form found at the first address sets the block size for the whole
  // transfer.
  const size_t block =
      raw ? raw_main + sub
          : form_block_size(form_at(load_file(ctx, mmc_cue_sheet_record), address));
  if (block == 0) return sequence_error();  // the drive makes these blocks itself
  const size_t wanted = block * count;
  if (cmd.dir != direction::out || !cmd.data || cmd.length < wanted) return invalid_field_in_cdb();
  const bool test = page[2] & 0x10;
  std::vector<uint8_t> subchannel;
  for (uint32_t b = 0; b < count; ++b) {
    const uint8_t* at = cmd.data + b * block;
    const int32_t lba = address + int32_t(b);
    // Collected before the skip below, so the record also covers the pregap and test writes.
    if (raw) subchannel.insert(subchannel.end(), at + raw_main, at + raw_main + sub);
    if (test || lba < 0) continue;
    const uint8_t* user = nullptr;
    // A 2048-byte block is user data as it stands; session-at-once blocks of other sizes are
    // accepted but not stored.
    if (!raw && block == mmc_block) user = at;
    // A raw block counts as mode 1 when it starts with the sync pattern and its mode byte, at
    // offset 15, is 1. The user data follows the 16 bytes of sync and header.
    if (raw && std::memcmp(at, mode1_sync, sizeof mode1_sync) == 0 && at[15] == 1) user = at + 16;
    if (user && !store(ctx, disc, uint32_t(lba), user)) return illegal_request(0x21);
  }
  if (raw) {
    ctx.state.set("raw_sub_size", int64_t(sub));
    if (!save_file(ctx, mmc_subchannel_record, subchannel.data(), subchannel.size(), true))
      return medium_error();
  }
  // Moved on only after the blocks and the subchannel record have been dealt with: 20 blocks at
  // -150 make -130 the next address.
  ctx.state.set("dao_next", int64_t(address) + count);
  return disc.save(*ctx.dir) ? emulated_answer::good(wanted) : medium_error();
}

// Ends a disc-at-once write, and does nothing when none is under way. The state entries go first,
// so a test write is ended too although the disc is not touched.
void mmc_dao_end(emulated_context& ctx, mmc_medium& disc) {
  if (!ctx.state.flag("dao")) return;
  ctx.state.erase("dao");
  ctx.state.erase("dao_next");
  if (mmc_write_page(ctx)[2] & 0x10) return;  // a test write leaves the disc as it was
  // Zero in the top two bits of page byte 3 means that no further session may follow, so the disc
  // is finalized.
  disc.close_session((mmc_write_page(ctx)[3] >> 6) == 0);
  disc.save(*ctx.dir);
}

}  // namespace qr::scsi
