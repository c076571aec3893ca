/*
 * Answers the commands of an emulated optical drive whose disc is an image file plus a record of
 * its tracks and status. emulated_mmc::handle loads that record for each command, answers what
 * needs no disc itself and hands the rest to a short-lived mmc_session, which checks the request
 * against the disc, touches the image and saves the changed record. Long operations take effect at
 * once, but the state can mark the drive busy for a number of commands afterwards. Whether the
 * drive can write a kind of disc is asked of mmc_profile, separately from what the disc allows.
 */
#include "platform/scsi/emulated_mmc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/scsi/byte_fields.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::scsi {
namespace {

using bytes = std::vector<uint8_t>;

emulated_answer no_medium() { return emulated_answer::fail(make_sense(key_not_ready, 0x3A, 0)); }
emulated_answer in_progress() {
  return emulated_answer::fail(make_sense(key_not_ready, 0x04, 0x07));
}
emulated_answer incompatible_medium() { return illegal_request(0x30, 0x05); }
emulated_answer bad_address() { return illegal_request(0x21, 0x00); }
emulated_answer invalid_parameter() { return illegal_request(0x26); }

// Time is measured in commands, not seconds, so a test gets the same result on each run. The frame
// has already counted the current command when this is asked.
bool busy(const emulated_context& ctx) {
  return ctx.state.number("commands") < ctx.state.number("busy_until");
}
// If command 10 starts an operation with operation_polls=3, busy_until becomes 14: commands 11 to
// 13 find the drive busy and 14 runs. Without the immediate bit the operation counts as finished
// when its answer arrives.
void start_operation(emulated_context& ctx, bool immediate) {
  if (immediate)
    ctx.state.set("busy_until",
                  ctx.state.number("commands") + 1 + ctx.settings.number("operation_polls"));
}

// Disc time runs at 75 blocks a second and starts 150 blocks before address 0, so address 0
// becomes 0:02:00 and 4350 becomes 1:00:00.
void put_msf(uint8_t* at, uint32_t lba) {
  const uint32_t x = lba + 150;
  at[0] = uint8_t(x / 4500);
  at[1] = uint8_t(x / 75 % 60);
  at[2] = uint8_t(x % 75);
}

// The commands that need the disc, one medium read per command.
class mmc_session {
 public:
  mmc_session(const command& cmd, emulated_context& ctx, mmc_medium& disc)
      : cmd_(cmd), ctx_(ctx), disc_(disc) {}

  emulated_answer run();

 private:
  uint32_t cdb32(size_t at) const { return uint32_t(get_ube(&cmd_.cdb[at], 4)); }
  uint32_t cdb16(size_t at) const { return uint32_t(get_ube(&cmd_.cdb[at], 2)); }
  emulated_answer reply(const bytes& data, size_t allocation) {
    return answer_data(cmd_, data, allocation);
  }
  // Changes to disc_ live in memory until this succeeds; a command that alters the disc has to
  // call it before answering good.
  bool saved() { return disc_.save(*ctx_.dir); }

  emulated_answer read(uint32_t address, uint32_t count);
  emulated_answer write();
  emulated_answer disc_information();
  emulated_answer track_information();
  emulated_answer toc();
  emulated_answer capacity();
  emulated_answer format_capacities();
  emulated_answer format();
  emulated_answer blank();
  emulated_answer close();
  emulated_answer dvd_structure();

  const command& cmd_;
  emulated_context& ctx_;
  mmc_medium& disc_;
};

emulated_answer mmc_session::read(uint32_t address, uint32_t count) {
  // Added in 64 bits so that a high address plus a count cannot wrap round and pass the limit.
  const uint64_t end = uint64_t(address) + count;
  // An overwritable disc can be read over its whole capacity, other discs only as far as they have
  // been written.
  const uint32_t readable = disc_.overwritable() ? disc_.capacity() : disc_.used_blocks();
  if (end > readable) return bad_address();
  const size_t wanted = size_t(count) * mmc_block;
  if (cmd_.dir != direction::in || !cmd_.data || cmd_.length < wanted)
    return invalid_field_in_cdb();
  const int fd = ctx_.dir->open_medium(mmc_medium_image, O_RDONLY);
  // The buffer was zeroed by emulated_port::execute, so a missing image, or one that ends early,
  // gives zeros for the rest.
  if (fd >= 0) {
    (void)::pread(fd, cmd_.data, wanted, off_t(address) * mmc_block);  // holes read as zeros
    ::close(fd);
  }
  return emulated_answer::good(wanted);
}

emulated_answer mmc_session::write() {
  const mmc_profile profile(ctx_.settings);
  if (!profile.writes(disc_.kind())) return incompatible_medium();
  const uint32_t address = cdb32(2), count = cdb16(7);
  const size_t wanted = size_t(count) * mmc_block;
  if (cmd_.dir != direction::out || !cmd_.data || cmd_.length < wanted)
    return invalid_field_in_cdb();
  if (mmc_write_page(ctx_)[2] & 0x10) {
    // Test writing moves the laser but records nothing.
    return uint64_t(address) + count <= disc_.capacity() ? emulated_answer::good(wanted)
                                                          : bad_address();
  }
  // The disc's own rules on where writing may go on are asked before the image is opened, so a
  // refused address leaves both image and record alone.
  if (disc_.check_write(address, count)) return bad_address();
  const int fd = ctx_.dir->open_medium(mmc_medium_image, O_WRONLY | O_CREAT);
  if (fd < 0) return emulated_answer::fail(make_sense(key_medium_error, 0x0C, 0x00));
  const ssize_t n = ::pwrite(fd, cmd_.data, wanted, off_t(address) * mmc_block);
  ::close(fd);
  if (n != ssize_t(wanted)) return emulated_answer::fail(make_sense(key_medium_error, 0x0C, 0));
  // Noted only after the full length is in the image; after a short write the record still shows
  // the blocks as unwritten.
  disc_.note_written(address, count);
  return saved() ? emulated_answer::good(wanted)
                 : emulated_answer::fail(make_sense(key_medium_error, 0x0C, 0));
}

emulated_answer mmc_session::disc_information() {
  const auto tracks = disc_.visible_tracks();
  const uint32_t sessions = disc_.session_count();
  uint32_t first_in_last = uint32_t(tracks.size());
  // Walking backwards leaves the lowest track of the last session: for tracks in sessions 1, 1, 2,
  // 2 the result is 3.
  for (size_t i = tracks.size(); i-- > 0;)
    if (tracks[i].session == sessions) first_in_last = uint32_t(i + 1);
  bytes r(34, 0);
  put_be(&r[0], 2, 32);
  // Packs three fields: disc status in bits 0 and 1, last session status in bits 2 and 3, erasable
  // in bit 4.
  r[2] = uint8_t((disc_.erasable() ? 0x10 : 0) | disc_.last_session_status() << 2 |
                 disc_.disc_status());
  r[3] = 1;
  r[4] = uint8_t(sessions);
  r[5] = uint8_t(first_in_last);
  r[6] = uint8_t(tracks.size());
  r[7] = disc_.kind() == mmc_kind::dvdprw ? disc_.bg_format() : 0;
  // Bytes 4 to 6 hold the low halves of these three counts and bytes 9 to 11 the high halves.
  r[9] = uint8_t(sessions >> 8);
  r[10] = uint8_t(first_in_last >> 8);
  r[11] = uint8_t(tracks.size() >> 8);
  // A finished disc takes no further session, so the addresses for the next one are filled with
  // FF.
  if (disc_.disc_status() == status_complete) {
    std::fill(&r[16], &r[24], 0xFF);
  } else if (disc_.is_cd()) {
    if (disc_.disc_status() == status_empty)
      disc_.lead_in(r[17], r[18], r[19]);
    else
      put_msf(&r[17], tracks.back().start);
    put_msf(&r[21], disc_.capacity());
  }
  return reply(r, cdb16(7));
}

emulated_answer mmc_session::track_information() {
  const auto tracks = disc_.visible_tracks();
  const uint32_t number = cdb32(2);
  // Starts as "not found"; a search that matches nothing leaves it there and the check after the
  // switch refuses the command.
  size_t index = tracks.size();
  switch (cmd_.cdb[1] & 3) {
    case 0:
      for (size_t i = 0; i < tracks.size(); ++i)
        if (number >= tracks[i].start &&
            number < (tracks[i].reserved || tracks[i].closed ? tracks[i].end() : disc_.capacity()))
          index = i;
      break;
    case 1:
      // FFh asks for the last track. Number 0, or FFh with no tracks, wraps to a huge index, which
      // the check below refuses.
      index = number == 0xFF ? tracks.size() - 1 : size_t(number) - 1;
      break;
    case 2:
      // Walking backwards without stopping ends at the first track of the session.
      for (size_t i = tracks.size(); i-- > 0;)
        if (tracks[i].session == number) index = i;
      break;
    default:
      return invalid_field_in_cdb();
  }
  if (tracks.empty() || index >= tracks.size()) return invalid_field_in_cdb();
  const mmc_track& t = tracks[index];
  const uint32_t size = t.reserved || t.closed ? t.end() - t.start : disc_.capacity() - t.start;
  const bool open = !t.closed && disc_.recordable() && disc_.disc_status() != status_complete;
  bytes r(36, 0);
  put_be(&r[0], 2, 34);
  r[2] = uint8_t(index + 1);
  r[3] = uint8_t(t.session);
  r[5] = 0x04;  // data track
  r[6] = uint8_t((t.written == 0 ? 0x40 : 0) | (t.reserved && !t.closed ? 0x80 : 0) | 0x01);
  r[7] = uint8_t(open ? 0x01 : 0) | (t.written ? 0x02 : 0);
  put_be(&r[8], 4, t.start);
  put_be(&r[12], 4, open ? t.next_writable() : 0);
  // Free blocks are what the track has left: a size of 1000 with 300 written gives 700. A track
  // that takes no more data reports 0 here and in the next writable address, whose valid bit is
  // then off too.
  put_be(&r[16], 4, open ? size - std::min(size, t.written) : 0);
  put_be(&r[24], 4, size);
  // The last recorded address, so a track starting at 0 with 300 blocks written gives 299. Bit
  // 0x02 of byte 7 says whether it counts.
  put_be(&r[28], 4, t.written ? t.start + t.written - 1 : 0);
  r[32] = uint8_t((index + 1) >> 8);
  r[33] = uint8_t(t.session >> 8);
  return reply(r, cdb16(7));
}

emulated_answer mmc_session::toc() {
  const uint8_t format = cmd_.cdb[2] & 0x0F;
  const bool msf = cmd_.cdb[1] & 0x02;
  if (format == toc_format_atip) {
    if (!disc_.is_cd() || !disc_.recordable()) return invalid_field_in_cdb();
    bytes r(32, 0);
    put_be(&r[0], 2, 30);
    r[4] = 0x50;
    r[6] = uint8_t(0x80 | (disc_.kind() == mmc_kind::cdrw ? 0x40 : 0));
    disc_.lead_in(r[8], r[9], r[10]);
    put_msf(&r[12], disc_.capacity());
    return reply(r, cdb16(7));
  }
  if (format != toc_format_tracks) return invalid_field_in_cdb();
  std::vector<mmc_track> recorded;
  // Only tracks that hold data or are closed get an entry, and they are numbered by their place in
  // this shorter list. With none, the disc has no table of contents and the command is refused.
  for (const auto& t : disc_.visible_tracks())
    if (!t.virtual_track && (t.written || t.closed)) recorded.push_back(t);
  if (recorded.empty()) return invalid_field_in_cdb();
  bytes r(4, 0);
  r[2] = 1;
  r[3] = uint8_t(recorded.size());
  const auto add = [&](uint8_t number, uint32_t lba) {
    uint8_t d[8] = {0, 0x14, number, 0, 0, 0, 0, 0};
    // The time form fills the last three bytes of the address field and leaves its first at zero;
    // the block form fills all four.
    if (msf)
      put_msf(&d[5], lba);
    else
      put_be(&d[4], 4, lba);
    r.insert(r.end(), d, d + 8);
  };
  for (size_t i = 0; i < recorded.size(); ++i) add(uint8_t(i + 1), recorded[i].start);
  // AAh is the lead-out entry, placed right after the last written block: a single track at 0 with
  // 1000 blocks puts it at 1000.
  add(0xAA, recorded.back().start + recorded.back().written);
  put_be(&r[0], 2, int64_t(r.size() - 2));
  return reply(r, cdb16(7));
}

emulated_answer mmc_session::capacity() {
  bytes r(8, 0);
  const uint32_t used = disc_.overwritable() ? disc_.capacity() : disc_.used_blocks();
  // The field holds the last block's address, not a count, so 1000 blocks give 999; an empty disc
  // gives 0 rather than wrapping.
  put_be(&r[0], 4, used ? used - 1 : 0);
  put_be(&r[4], 4, mmc_block);
  return reply(r, r.size());
}

emulated_answer mmc_session::format_capacities() {
  bytes r(4, 0);
  const auto add = [&](uint32_t blocks, uint8_t type_byte, uint32_t parameter) {
    uint8_t d[8] = {};
    put_be(&d[0], 4, blocks);
    d[4] = type_byte;
    put_be(&d[5], 3, parameter);
    r.insert(r.end(), d, d + 8);
  };
  // A DVD+RW counts as overwritable even when new, so it must also be non-empty to be reported as
  // formatted.
  const bool formatted = disc_.overwritable() && (disc_.kind() != mmc_kind::dvdprw ||
                                                  disc_.disc_status() != status_empty);
  add(disc_.capacity(), formatted ? 0x02 : 0x01, mmc_block);
  // The entries offer the format types that format() accepts for the same kind of disc, so the two
  // switches have to change together. The type sits in the upper six bits: 0x26 << 2 is 0x98.
  switch (disc_.kind()) {
    case mmc_kind::dvdprw: add(disc_.capacity(), 0x26 << 2, 0); break;
    case mmc_kind::dvdram: add(disc_.capacity(), 0x00, mmc_block); break;
    case mmc_kind::dvdrw:
      add(disc_.capacity(), 0x00, 16);
      add(disc_.capacity(), 0x15 << 2, 16);
      if (disc_.overwritable()) add(disc_.capacity(), 0x13 << 2, 16);
      break;
    default: break;
  }
  r[3] = uint8_t(r.size() - 4);
  return reply(r, cdb16(7));
}

emulated_answer mmc_session::format() {
  if (!(cmd_.cdb[1] & 0x10)) return emulated_answer::good();  // nothing to format with
  // A 4-byte header and one 8-byte descriptor are needed, because the type is read from byte 8.
  if (cmd_.dir != direction::out || !cmd_.data || cmd_.length < 12) return illegal_request(0x1A);
  const uint8_t* p = cmd_.data;
  if (get_ube(&p[2], 2) < 8) return invalid_parameter();
  const uint8_t type = p[8] >> 2;
  const mmc_profile profile(ctx_.settings);
  if (!profile.writes(disc_.kind())) return incompatible_medium();
  switch (disc_.kind()) {
    case mmc_kind::dvdprw:
      if (type != 0x26) return invalid_parameter();
      disc_.format(true);
      // Leaves background formatting marked as running; close() with function 3 turns the 2 into a
      // 1.
      disc_.set_bg_format(2);
      break;
    case mmc_kind::dvdram:
      if (type != 0x00) return invalid_parameter();
      disc_.format(true);
      break;
    case mmc_kind::dvdrw:
      if (type == 0x13) {
        if (!disc_.overwritable()) return invalid_parameter();
        disc_.grow();
      } else if (type == 0x15 || type == 0x00) {
        // The disc is emptied before it becomes overwritable, so types 0x00 and 0x15 both lose its
        // contents, while 0x13 above keeps them and only grows the formatted area.
        disc_.blank(type == 0x00, *ctx_.dir);
        disc_.format(true);
      } else {
        return invalid_parameter();
      }
      break;
    default:
      return incompatible_medium();
  }
  start_operation(ctx_, p[1] & 0x02);
  return saved() ? emulated_answer::good() : invalid_parameter();
}

emulated_answer mmc_session::blank() {
  const mmc_profile profile(ctx_.settings);
  if (disc_.kind() != mmc_kind::cdrw && disc_.kind() != mmc_kind::dvdrw)
    return incompatible_medium();
  if (!profile.writes(disc_.kind())) return incompatible_medium();
  // Any blanking type but 1 asks for the full form.
  disc_.blank((cmd_.cdb[1] & 0x07) != 1, *ctx_.dir);
  start_operation(ctx_, cmd_.cdb[1] & 0x10);
  return saved() ? emulated_answer::good() : invalid_parameter();
}

emulated_answer mmc_session::close() {
  const mmc_profile profile(ctx_.settings);
  if (!profile.writes(disc_.kind())) return incompatible_medium();
  const uint8_t function = cmd_.cdb[2] & 0x07;
  const uint32_t number = cdb16(4);
  const bool plus_r = disc_.kind() == mmc_kind::dvdpr;
  // The top two bits of the write page's byte 3 say whether more sessions may follow; zero there
  // makes closing a session final.
  const bool finalize_by_page = (mmc_write_page(ctx_)[3] >> 6) == 0;
  switch (function) {
    case 1:
      if (!disc_.close_track(number)) return invalid_field_in_cdb();
      break;
    case 2:
      // DVD+R is left open by this function whatever the page says; functions 5 and 6 below are
      // the ones that pass true without asking.
      disc_.close_session(!plus_r && !disc_.overwritable() && finalize_by_page);
      break;
    case 3:
      if (disc_.kind() != mmc_kind::dvdprw) return invalid_field_in_cdb();
      if (disc_.bg_format() == 2) disc_.set_bg_format(1);
      break;
    case 5:
    case 6:
      if (disc_.overwritable()) return invalid_field_in_cdb();
      disc_.close_session(true);
      break;
    default:
      return invalid_field_in_cdb();
  }
  start_operation(ctx_, cmd_.cdb[1] & 0x01);
  return saved() ? emulated_answer::good() : invalid_parameter();
}

emulated_answer mmc_session::dvd_structure() {
  if (disc_.is_cd()) return illegal_request(0x30, 0x02);
  if (cmd_.cdb[7] != 0) return invalid_field_in_cdb();
  static constexpr std::pair<mmc_kind, uint8_t> books[] = {
      {mmc_kind::dvdrom, 0}, {mmc_kind::dvdram, 1}, {mmc_kind::dvdr, 2},
      {mmc_kind::dvdrw, 3},  {mmc_kind::dvdprw, 9}, {mmc_kind::dvdpr, 10}};
  bytes r(2052, 0);
  put_be(&r[0], 2, 2050);
  // The book type goes into the upper half of the byte with version 1 below it, so DVD+R gives
  // 0xA1.
  for (const auto& [kind, book] : books)
    if (kind == disc_.kind()) r[4] = uint8_t(book << 4 | 0x01);
  r[6] = 0x01;  // one layer, recordable layer type follows the book
  put_be(&r[8], 4, 0x030000);
  // Physical sector numbers start at 0x030000 and the end is inclusive: 1000 blocks end at
  // 0x0303E7.
  put_be(&r[12], 4, 0x030000 + disc_.capacity() - 1);
  return reply(r, cdb16(8));
}

emulated_answer mmc_session::run() {
  switch (cmd_.cdb[0]) {
    case mmc_read10: return read(cdb32(2), cdb16(7));
    case mmc_read_cd: return read(cdb32(2), uint32_t(get_ube(&cmd_.cdb[6], 3)));
    case mmc_write10:
      // A CD whose write page asks for session-at-once follows its cue sheet and skips the track
      // checks in write(). SYNCHRONIZE CACHE is what ends such a write.
      if (disc_.is_cd() && mmc_dao_write_type(ctx_)) return mmc_dao_write_answer(cmd_, ctx_, disc_);
      return write();
    case mmc_read_disc_information: return disc_information();
    case mmc_read_track_information: return track_information();
    case mmc_read_toc: return toc();
    case mmc_read_capacity: return capacity();
    case mmc_read_format_capacities: return format_capacities();
    case mmc_format_unit: return format();
    case mmc_blank: return blank();
    case mmc_close_track_session: return close();
    case mmc_read_dvd_structure: return dvd_structure();
    case mmc_reserve_track:
      if (!mmc_profile(ctx_.settings).writes(disc_.kind())) return incompatible_medium();
      if (!disc_.reserve(cdb32(5))) return invalid_field_in_cdb();
      return saved() ? emulated_answer::good() : invalid_parameter();
    case mmc_send_cue_sheet:
      // A cue sheet belongs to a session-at-once write of a CD.
      return mmc_cue_sheet_answer(cmd_, ctx_, disc_);
    case mmc_send_opc:
      return mmc_profile(ctx_.settings).writes(disc_.kind()) ? emulated_answer::good()
                                                             : incompatible_medium();
    case mmc_synchronize_cache:
      mmc_dao_end(ctx_, disc_);
      return emulated_answer::good();
    case mmc_rezero_unit:
      return emulated_answer::good();
    case mmc_read_sub_channel: {
      bytes r(16, 0);
      r[1] = 0x15;  // no audio status to report
      return reply(r, cdb16(7));
    }
    default:
      return invalid_opcode();
  }
}

emulated_answer start_stop(const command& cmd, emulated_context& ctx) {
  switch (cmd.cdb[4] & 0x03) {
    case 2:
      // The lock set by PREVENT ALLOW stops only the eject; closing the tray is possible at any
      // time.
      if (ctx.state.flag("prevent")) return illegal_request(0x53, 0x02);
      ctx.state.set("tray_open", 1);
      return emulated_answer::good();
    case 3:
      // Loading with the tray already closed changes nothing, so the not-ready polls and the unit
      // attention are armed only by a real load.
      if (ctx.state.flag("tray_open")) {
        ctx.state.erase("tray_open");
        arm_after_load(ctx);
      }
      return emulated_answer::good();
    default:
      return emulated_answer::good();
  }
}

emulated_answer set_speed(const command& cmd, emulated_context& ctx) {
  const auto speed = [&](size_t at) {
    const int64_t v = int64_t(get_ube(&cmd.cdb[at], 2));
    return v == 0xFFFF ? 0 : v;  // 0: the drive's maximum
  };
  ctx.state.set("read_speed", speed(2));
  ctx.state.set("write_speed", speed(4));
  return emulated_answer::good();
}

}  // namespace

std::optional<fixed_sense> emulated_mmc::not_ready(const emulated_context& ctx) const {
  mmc_medium disc;
  // An open tray hides the disc although its files stay in the folder, so both cases report "no
  // medium".
  if (ctx.state.flag("tray_open") || !disc.load(*ctx.dir))
    return make_sense(key_not_ready, 0x3A, 0x00);
  if (busy(ctx)) return make_sense(key_not_ready, 0x04, 0x07);
  return {};
}

emulated_answer emulated_mmc::handle(const command& cmd, emulated_context& ctx) {
  mmc_medium disc;
  const bool present = !ctx.state.flag("tray_open") && disc.load(*ctx.dir);
  // Null tells the mode and configuration answers that there is no disc to describe; they have to
  // work without one.
  const mmc_medium* loaded = present ? &disc : nullptr;
  switch (cmd.cdb[0]) {
    case mmc_mode_sense6:
    case mmc_mode_sense10: return mmc_mode_sense_answer(cmd, ctx, loaded);
    case mmc_mode_select6:
    case mmc_mode_select10: return mmc_mode_select_answer(cmd, ctx, loaded);
    case mmc_get_configuration: return mmc_configuration_answer(cmd, ctx, loaded);
    // Handled before the test for a disc, since an open tray counts as no disc and could otherwise
    // never be closed again.
    case mmc_start_stop: return start_stop(cmd, ctx);
    case mmc_prevent_allow:
      ctx.state.set("prevent", int64_t(cmd.cdb[4] & 1));
      return emulated_answer::good();
    case mmc_set_cd_speed: return set_speed(cmd, ctx);
    default: break;
  }
  if (!present) return no_medium();
  // Commands from the switch above still get through while an operation runs; those that need the
  // disc wait for it to end.
  if (busy(ctx)) return in_progress();
  return mmc_session(cmd, ctx, disc).run();
}

}  // namespace qr::scsi
