/*
 * Emulates a sequential-access tape drive whose cartridge is an image file in the device's folder.
 * The handler first answers the commands that need no ready tape, then those aimed at an
 * autoloader, and only then tests readiness and opens a session for one command. The session takes
 * the head's byte offset and block number from the device state and stores them back when it ends,
 * so the position lasts from one command to the next. Offset and block number must change
 * together, and a filemark counts as one block just as a record does.
 */
#include "platform/scsi/emulated_tape.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/scsi/byte_fields.h"
#include "platform/scsi/emulated_changer.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/simh_tape.h"

namespace qr::scsi {
namespace {

// Both limits count bytes of the image, framing included. With the defaults, early warning begins
// at offset 67108864 - 65536 = 67043328.
constexpr int64_t default_capacity = 64ll << 20;
constexpr int64_t default_early_warning = 64ll << 10;

bool medium_present(const emulated_context& ctx) {
  return ctx.dir->has_file(tape_medium_file);
}

// Sense of a motion command that stopped early: key and stream bits, ASC/ASCQ, and the
// residue (requested minus done, in the request's unit and sign) in the information field.
emulated_answer stopped(uint8_t key, uint8_t flags, uint8_t asc, uint8_t ascq, int64_t residue,
                        size_t transferred = 0) {
  // The residue keeps its sign: spacing backwards and reading an overlong record give negative
  // values. Requests carry 24-bit counts, so the cast to 32 bits loses nothing.
  return emulated_answer::fail(make_sense(key, asc, ascq, flags, true, int32_t(residue)),
                               transferred);
}

emulated_answer blank_check(int64_t residue, size_t transferred = 0) {
  return stopped(key_blank_check, 0, 0x00, 0x05, residue, transferred);
}
emulated_answer filemark_met(int64_t residue, size_t transferred = 0) {
  return stopped(key_no_sense, sense_filemark, 0x00, 0x01, residue, transferred);
}
// Takes no transfer count because only backward spacing ends here, and that moves no data.
emulated_answer beginning_met(int64_t residue) {
  return stopped(key_no_sense, sense_end_of_medium, 0x00, 0x04, residue);
}
emulated_answer medium_error(uint8_t asc, int64_t residue, size_t transferred = 0) {
  return stopped(key_medium_error, 0, asc, 0x00, residue, transferred);
}
emulated_answer write_protected() {
  return emulated_answer::fail(make_sense(key_data_protect, 0x27, 0x00));
}

// One command's view of the tape: the image, where the head is, and the limits.
class tape_session {
 public:
  // A write-protected tape is opened read-only. The writing and erasing methods test the same
  // setting before they touch the image, so the host gets a data-protect sense rather than a
  // failed write.
  explicit tape_session(emulated_context& ctx)
      : ctx_(ctx),
        image_(ctx.dir->open_medium(tape_medium_file,
                                    ctx.settings.flag("write_protect") ? O_RDONLY : O_RDWR)),
        position_(uint64_t(ctx.state.number("position"))),
        block_(ctx.state.number("block")) {}
  // Runs on every way out of a command, errors included, so wherever a failed motion left the head
  // is where the next command starts. Code that sets "position" or "block" in the state directly
  // must not do so while a session exists, or its values are overwritten here.
  ~tape_session() {
    ctx_.state.set("position", int64_t(position_));
    ctx_.state.set("block", block_);
  }

  emulated_answer run(const command& cmd);

 private:
  int64_t capacity() const { return ctx_.settings.number("capacity", default_capacity); }
  bool past_early_warning() const {
    return int64_t(position_) >= capacity() - ctx_.settings.number("early_warning",
                                                                   default_early_warning);
  }
  // The setting names one block number that fails on reading and writing. Its presence is tested
  // first, so a missing setting cannot match a block through a default value.
  bool bad_block(int64_t block) const {
    return ctx_.settings.has("medium_error_block") &&
           ctx_.settings.number("medium_error_block") == block;
  }
  uint32_t block_size() const { return uint32_t(ctx_.state.number("block_size")); }

  emulated_answer read(const command& cmd);
  emulated_answer write(const command& cmd);
  emulated_answer write_filemarks(const command& cmd);
  emulated_answer space(const command& cmd);
  emulated_answer space_forward(int code, int64_t count);
  emulated_answer space_backward(int code, int64_t count);
  emulated_answer locate(int64_t target);
  emulated_answer read_position(const command& cmd);
  emulated_answer block_address(const command& cmd);
  emulated_answer erase(bool at_beginning_only);
  // A write that fits, or the answer that refuses it.
  std::optional<emulated_answer> refuse_write(uint64_t bytes, int64_t residue) const;
  emulated_answer written(int64_t residue_unit);

  emulated_context& ctx_;
  simh_tape image_;
  uint64_t position_;
  int64_t block_;
};

// The checks run in order of precedence: protection, then capacity, then the configured bad block.
// A write that ends exactly at the capacity still fits. The block number is tested as it stands
// because the caller advances it only after a successful write.
std::optional<emulated_answer> tape_session::refuse_write(uint64_t bytes, int64_t residue) const {
  if (ctx_.settings.flag("write_protect")) return write_protected();
  if (int64_t(position_ + bytes) > capacity())
    return stopped(key_volume_overflow, sense_end_of_medium, 0x00, 0x02, residue);
  if (bad_block(block_)) return medium_error(0x0C, residue);
  return {};
}

// The answer after data went onto the tape: early warning once past it.
emulated_answer tape_session::written(int64_t done_bytes) {
  if (past_early_warning())
    return stopped(key_no_sense, sense_end_of_medium, 0x00, 0x02, 0, size_t(done_bytes));
  return emulated_answer::good(size_t(done_bytes));
}

emulated_answer tape_session::read(const command& cmd) {
  const bool fixed = cmd.cdb[1] & 0x01;
  const bool suppress_ili = cmd.cdb[1] & 0x02;
  const int64_t count = int64_t(get_ube(&cmd.cdb[2], 3));
  if (fixed && block_size() == 0) return invalid_field_in_cdb();
  const uint64_t wanted = fixed ? uint64_t(count) * block_size() : uint64_t(count);
  // Guards the copy below: the length in the command block may not exceed the caller's buffer.
  if (wanted > cmd.length) return invalid_field_in_cdb();
  if (count == 0) return emulated_answer::good();
  // In fixed mode the count is a number of blocks, in variable mode the byte length of a single
  // record. With 512-byte blocks, a count of 4 is four records and 2048 bytes, while a variable
  // count of 4 is one record of up to 4 bytes.
  const int64_t blocks = fixed ? count : 1;
  const size_t unit = fixed ? block_size() : size_t(count);
  std::vector<uint8_t> data;
  for (int64_t i = 0; i < blocks; ++i) {
    const size_t done = size_t(i) * unit;
    const int64_t residue = fixed ? count - i : count;
    const tape_step step = image_.forward(position_, &data);
    // The head stays put at end of data, so repeating the read gives the same answer.
    if (step.kind == tape_object::end_of_data) return blank_check(residue, done);
    // The head moves before the outcome is judged, so the next read starts beyond a filemark or
    // damaged record. The maximum keeps a bad step from moving it backwards.
    position_ = std::max(step.next, position_);
    ++block_;
    // If 10 fixed blocks are asked for and a filemark follows the fourth, the residue is 6 and
    // four blocks count as transferred.
    if (step.kind == tape_object::filemark) return filemark_met(residue, done);
    // The block number was already advanced, hence the minus 1 to name the block just read.
    if (step.kind == tape_object::bad || bad_block(block_ - 1)) return medium_error(0x11, residue, done);
    const size_t n = std::min<size_t>(data.size(), unit);
    std::memcpy(cmd.data + done, data.data(), n);
    // Suppression covers only a short record in variable mode. An overlong record, or any mismatch
    // in fixed mode, is still reported.
    if (data.size() != unit && !(suppress_ili && !fixed && data.size() < unit)) {
      // Incorrect length: variable mode gives requested minus actual bytes (negative for a
      // longer record), fixed mode the blocks not read including this one.
      const int64_t ili_residue = fixed ? count - i : int64_t(unit) - int64_t(data.size());
      // A variable request for 1000 bytes leaves 400 on a 600-byte record and -500 on a 1500-byte
      // one, of which only the first 1000 bytes are copied. The transfer count includes the
      // partial block although the fixed residue counts that block as unread.
      return stopped(key_no_sense, sense_incorrect_length, 0, 0, ili_residue, done + n);
    }
    if (!fixed) return emulated_answer::good(n);
  }
  return emulated_answer::good(size_t(wanted));
}

emulated_answer tape_session::write(const command& cmd) {
  const bool fixed = cmd.cdb[1] & 0x01;
  const int64_t count = int64_t(get_ube(&cmd.cdb[2], 3));
  if (fixed && block_size() == 0) return invalid_field_in_cdb();
  const uint64_t bytes = fixed ? uint64_t(count) * block_size() : uint64_t(count);
  if (bytes > cmd.length) return invalid_field_in_cdb();
  // Writing nothing succeeds before any protection or capacity check is made.
  if (count == 0) return emulated_answer::good();
  const int64_t blocks = fixed ? count : 1;
  const size_t unit = fixed ? block_size() : size_t(count);
  for (int64_t i = 0; i < blocks; ++i) {
    const int64_t residue = fixed ? count - i : count;
    if (auto refused = refuse_write(simh_record_size(uint32_t(unit)), residue)) {
      // The refusal knows nothing of earlier blocks, so their bytes are filled in here. If the
      // third of five 512-byte blocks is refused, the first two stay on the tape: 1024 bytes
      // transferred, residue 3.
      refused->transferred = size_t(i) * unit;
      return *refused;
    }
    if (!image_.write_record(position_, {cmd.data + size_t(i) * unit, unit}))
      return medium_error(0x0C, residue, size_t(i) * unit);
    position_ += simh_record_size(uint32_t(unit));
    ++block_;
  }
  return written(int64_t(bytes));
}

emulated_answer tape_session::write_filemarks(const command& cmd) {
  const int64_t count = int64_t(get_ube(&cmd.cdb[2], 3));
  for (int64_t i = 0; i < count; ++i) {
    // A filemark takes 4 bytes in the image, and the head advances by the same amount below.
    if (auto refused = refuse_write(4, count - i)) return *refused;
    if (!image_.write_filemark(position_)) return medium_error(0x0C, count - i);
    position_ += 4;
    ++block_;
  }
  // A count of 0 writes no mark and skips the early-warning test.
  return count > 0 ? written(0) : emulated_answer::good();
}

// Codes: 0 spaces over records, 1 over filemarks, 2 to a run of consecutive filemarks.
emulated_answer tape_session::space_forward(int code, int64_t count) {
  int64_t done = 0;
  int run = 0;  // consecutive filemarks, for code 2
  while (done < count) {
    const tape_step step = image_.forward(position_);
    if (step.kind == tape_object::end_of_data) return blank_check(count - done);
    if (step.kind == tape_object::bad) return medium_error(0x11, count - done);
    position_ = step.next;
    ++block_;
    const bool mark = step.kind == tape_object::filemark;
    if (code == 0) {
      // The head is already past the mark. Spacing 5 blocks with a filemark after the second stops
      // behind that mark with residue 3.
      if (mark) return filemark_met(count - done);  // the filemark is not a block spaced
      ++done;
    } else if (code == 1) {
      done += mark ? 1 : 0;
    } else {
      run = mark ? run + 1 : 0;
      // Any record resets the run, so partial runs never count: if data ends first, the residue is
      // the whole count.
      if (run == count) done = count;
    }
  }
  return emulated_answer::good();
}

// Takes the count as a positive number and negates the residue again for the answer. Here
// end_of_data from the backward step means the beginning of the tape.
emulated_answer tape_session::space_backward(int code, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const tape_step step = image_.backward(position_);
    if (step.kind == tape_object::end_of_data) return beginning_met(-(count - done));
    if (step.kind == tape_object::bad) return medium_error(0x11, -(count - done));
    position_ = step.start;
    --block_;
    const bool mark = step.kind == tape_object::filemark;
    if (code == 0) {
      // The head now lies on the beginning side of the mark, so a following read meets that
      // filemark.
      if (mark) return filemark_met(-(count - done));
      ++done;
    } else if (mark) {
      ++done;
    }
  }
  return emulated_answer::good();
}

emulated_answer tape_session::space(const command& cmd) {
  const int code = cmd.cdb[1] & 0x07;
  // Read as signed, unlike the counts of the other commands: bytes FF FF FE mean two backwards.
  const int64_t count = get_be(&cmd.cdb[2], 3);
  if (code == 3) {
    // Spacing to end of data ignores the count, and reaching the end is success rather than a
    // blank check.
    for (;;) {
      const tape_step step = image_.forward(position_);
      if (step.kind == tape_object::end_of_data) return emulated_answer::good();
      if (step.kind == tape_object::bad) return medium_error(0x11, 0);
      position_ = step.next;
      ++block_;
    }
  }
  if (code > 2 || (code == 2 && count < 0)) return invalid_field_in_cdb();
  if (count == 0) return emulated_answer::good();
  return count > 0 ? space_forward(code, count) : space_backward(code, -count);
}

// The image is walked from the start because a block number gives no byte offset by itself. Target
// 0 amounts to a rewind, and a target beyond the data leaves the head at end of data.
emulated_answer tape_session::locate(int64_t target) {
  position_ = 0;
  block_ = 0;
  while (block_ < target) {
    const tape_step step = image_.forward(position_);
    if (step.kind == tape_object::end_of_data) return blank_check(0);
    if (step.kind == tape_object::bad) return medium_error(0x11, 0);
    position_ = step.next;
    ++block_;
  }
  return emulated_answer::good();
}

emulated_answer tape_session::read_position(const command& cmd) {
  if ((cmd.cdb[1] & 0x1F) != 0) return invalid_field_in_cdb();  // the short form only
  uint8_t reply[20] = {};
  if (block_ == 0) reply[0] |= 0x80;  // beginning of partition
  if (past_early_warning()) reply[0] |= 0x40;
  // Both location fields get the same number, as the session writes each block straight to the
  // image and has none waiting in a buffer.
  put_be(reply + 4, 4, block_);
  put_be(reply + 8, 4, block_);
  return answer_data(cmd, reply, cmd.length);
}

emulated_answer tape_session::block_address(const command& cmd) {
  uint8_t reply[3];
  // Only the low 20 bits are reported, so block 0x123456 is returned as 0x023456.
  put_be(reply, 3, block_ & 0x0FFFFF);
  return answer_data(cmd, reply, cmd.cdb[4]);
}

// Erases from the head onwards and leaves the head where it is. Formatting uses the same path but
// insists on offset 0.
emulated_answer tape_session::erase(bool at_beginning_only) {
  if (ctx_.settings.flag("write_protect")) return write_protected();
  if (at_beginning_only && position_ != 0) return illegal_request(0x2C);  // sequence error
  return image_.erase(position_) ? emulated_answer::good() : medium_error(0x0C, 0);
}

emulated_answer tape_session::run(const command& cmd) {
  if (!image_.is_open()) return medium_error(0x30, 0);  // cannot read the medium
  switch (cmd.cdb[0]) {
    case op_rewind:
      position_ = 0;
      block_ = 0;
      return emulated_answer::good();
    case op_format_medium:
      return erase(true);
    case op_read6:
      return read(cmd);
    case op_write6:
      return write(cmd);
    case op_write_filemarks:
      return write_filemarks(cmd);
    case op_space:
      return space(cmd);
    case op_erase:
      return erase(false);
    case op_locate10:
      if (ctx_.settings.flag("no_locate")) return invalid_opcode();
      if ((cmd.cdb[1] & 0x02) && cmd.cdb[8] != 0) return illegal_request(0x26);  // partition
      return locate(int64_t(get_ube(&cmd.cdb[3], 4)));
    case op_seek_block:
      return locate(int64_t(get_ube(&cmd.cdb[2], 3)));
    case op_read_position:
      if (ctx_.settings.flag("no_locate")) return invalid_opcode();
      return read_position(cmd);
    case op_request_block_address:
      return block_address(cmd);
    default:
      return invalid_opcode();
  }
}

// Works on the state directly, with no session open. Unloading needs no medium, and both
// directions put the head back to the beginning.
emulated_answer load_unload(const command& cmd, emulated_context& ctx) {
  const bool load = cmd.cdb[4] & 0x01;
  if (load && !medium_present(ctx)) return emulated_answer::fail(make_sense(key_not_ready, 0x3A, 0));
  ctx.state.set("loaded", load ? 1 : 0);
  ctx.state.set("position", 0);
  ctx.state.set("block", 0);
  if (load) arm_after_load(ctx);
  return emulated_answer::good();
}

emulated_answer read_block_limits(const command& cmd) {
  uint8_t reply[6] = {};
  // The largest block length goes in bytes 1 to 3 and the smallest, 1, in bytes 4 and 5.
  put_be(reply + 1, 3, max_transfer);
  put_be(reply + 4, 2, 1);
  return answer_data(cmd, reply, sizeof reply);
}

// One opcode serves two purposes: with data coming in it asks the tape for its block address,
// otherwise it is an autoloader command. The direction alone separates them.
bool autoloader_command(const command& cmd) {
  return cmd.cdb[0] == op_move_medium ||
         (cmd.cdb[0] == op_request_block_address && cmd.dir != direction::in);
}

}  // namespace

std::string emulated_tape::partner_folder(const command& cmd, const key_values& settings) const {
  return autoloader_command(cmd) ? settings.text("autoloader") : std::string();
}

std::optional<fixed_sense> emulated_tape::not_ready(const emulated_context& ctx) const {
  if (!medium_present(ctx)) return make_sense(key_not_ready, 0x3A, 0x00);
  // A medium with no "loaded" entry in the state counts as loaded, so a new folder holding an
  // image is ready at once.
  if (!ctx.state.number("loaded", 1)) return make_sense(key_not_ready, 0x04, 0x02);
  return {};
}

emulated_answer emulated_tape::handle(const command& cmd, emulated_context& ctx) {
  switch (cmd.cdb[0]) {
    case op_mode_sense6:
      return tape_mode_sense(cmd, ctx);
    case op_mode_select6:
      return tape_mode_select(cmd, ctx);
    case op_log_sense:
      return tape_log_sense(cmd, ctx);
    case op_read_block_limits:
      return read_block_limits(cmd);
    case op_prevent_allow:
      return emulated_answer::good();
    case op_load_unload:
      return load_unload(cmd, ctx);
    default:
      break;
  }
  // Must come before the readiness test, since a drive without a cartridge has to be able to
  // accept the command that loads one.
  if (autoloader_command(cmd)) {
    const std::string changer = ctx.settings.text("autoloader");
    if (changer.empty()) return invalid_opcode();
    // The source is a two-byte field in MOVE MEDIUM but the single byte 4 in the other command.
    const int source = cmd.cdb[0] == op_move_medium ? int(get_ube(&cmd.cdb[4], 2)) : cmd.cdb[4];
    return changer_load_drive(changer, source, ctx);
  }
  if (auto sense = not_ready(ctx)) return emulated_answer::fail(*sense);
  tape_session session(ctx);
  return session.run(cmd);
}

}  // namespace qr::scsi
