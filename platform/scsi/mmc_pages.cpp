// The emulated writer's mode pages (capabilities 2Ah, write parameters 05h, the vendor's
// buffer-underrun page 30h) and its GET CONFIGURATION features.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/scsi/byte_fields.h"
#include "platform/scsi/emulated_mmc.h"
#include "platform/scsi/mmc_opcodes.h"

namespace qr::scsi {
namespace {

using bytes = std::vector<uint8_t>;

bytes default_write_page() {
  bytes p(write_parameters_page_size, 0);
  p[0] = page_write_parameters;
  // The length byte leaves out itself and the page code, so 52 bytes are announced as 50;
  // mmc_mode_select_answer adds the 2 back when it cuts a page out of a parameter list.
  p[1] = uint8_t(write_parameters_page_size - 2);
  p[2] = 0x01;  // track-at-once
  p[3] = 0x04;  // data track, uninterrupted
  p[4] = 0x08;  // mode 1, 2048 bytes
  put_be(&p[14], 2, 150);
  return p;
}

// `disc` is null for an empty tray, which then counts as a CD when the write speed is chosen. The
// page is built afresh from the settings and the stored speeds.
bytes capabilities_page(const emulated_context& ctx, const mmc_medium* disc) {
  const mmc_profile profile(ctx.settings);
  bytes p(capabilities_page_size, 0);
  p[0] = page_capabilities;
  p[1] = uint8_t(capabilities_page_size - 2);
  p[2] = 0x07 | (profile.dvd ? 0x38 : 0);  // CD-R, CD-RW, method 2; DVD-ROM, -R, -RAM
  p[3] = uint8_t((profile.writes(mmc_kind::cdr) ? 0x01 : 0) |
                 (profile.writes(mmc_kind::cdrw) ? 0x02 : 0) | (profile.test_write ? 0x04 : 0) |
                 (profile.writes(mmc_kind::dvdr) ? 0x10 : 0) |
                 (profile.writes(mmc_kind::dvdram) ? 0x20 : 0));
  p[4] = 0x50 | (profile.buf ? 0x80 : 0);  // mode 2 form 1, multi-session
  // The loading mechanism sits in bits 5-7, which is why the profile keeps only three bits of it:
  // a loading of 1 gives 0x20 | 0x09 = 0x29.
  p[6] = uint8_t(0x09 | (profile.loading << 5));  // lock, eject
  const bool dvd_disc = disc && disc->is_dvd();
  const uint16_t max_write = profile.writes_mask == 0 ? 0
                             : dvd_disc              ? profile.dvd_write_speed
                                                     : profile.max_write_speed;
  // A stored speed counts only when it lies between 0 and the maximum; otherwise the maximum is
  // reported. With a maximum of 1000, a stored 700 stays 700 and a stored 1500 becomes 1000. So a
  // speed chosen for one kind of disc cannot exceed the limit of the next.
  const auto current = [&](const char* name, uint16_t max) {
    const int64_t v = ctx.state.number(name, max);
    return uint16_t(v > 0 && v < max ? v : max);
  };
  put_be(&p[8], 2, profile.max_read_speed);
  put_be(&p[12], 2, profile.buffer_kb);
  put_be(&p[14], 2, current("read_speed", profile.max_read_speed));
  put_be(&p[18], 2, max_write);
  put_be(&p[20], 2, current("write_speed", max_write));
  return p;
}

// `control` is the page control of MODE SENSE: 1 asks for the mask of changeable bits, 2 for the
// defaults, and 0 for the current values. The value 3 is refused before this is called.
bytes vendor_page(const emulated_context& ctx, uint8_t control) {
  const mmc_profile profile(ctx.settings);
  bytes p(buffer_underrun_page_size, 0);
  p[0] = page_buffer_underrun;
  p[1] = uint8_t(buffer_underrun_page_size - 2);
  if (control == 1) {  // changeable
    p[3] = profile.vendor_switch ? 0x01 : 0;
    return p;
  }
  p[2] = 0x01;
  p[3] = control == 2 ? 0 : uint8_t(ctx.state.flag("protection") ? 1 : 0);
  return p;
}

// Whether the page fits the medium (and the drive): write type, data block type, test write.
bool write_page_fits(const bytes& p, const mmc_profile& profile, const mmc_medium* disc) {
  const uint8_t type = p[2] & 0x0F, block = p[4] & 0x0F;
  const bool test = p[2] & 0x10;
  // These limits are the drive's own, so they hold with an empty tray too.
  if (type > 3 || (type == 3 && !profile.raw) || (test && !profile.test_write)) return false;
  if (!disc) return true;
  if (disc->is_cd()) {
    // Session-at-once takes its block sizes from the cue sheet; raw writing names the
    // sub-channel it carries: P-Q, or P-W when the drive takes R-W.
    if (type == 2) return profile.sao;
    // Block type 1 needs no more than raw writing itself; 2 and 3 also need the drive to take R-W.
    if (type == 3) return block == 1 || ((block == 2 || block == 3) && profile.rw_subcode);
    static constexpr uint8_t cd_blocks[] = {0, 1, 2, 3, 8, 10, 12, 13};
    return std::memchr(cd_blocks, block, sizeof cd_blocks) != nullptr;
  }
  // On a DVD only types 0 and 2 with 2048-byte blocks remain. The default page is track-at-once
  // (type 1), so a select with a DVD loaded has to change the type as well.
  if (type == 1 || type == 3 || block != 8) return false;
  const bool minus = disc->kind() == mmc_kind::dvdr || disc->kind() == mmc_kind::dvdrw;
  return !test || minus;
}

// `page` begins at its page code, and the caller guarantees at least two bytes; each case checks
// for the further bytes it reads.
emulated_answer select_page(const bytes& page, emulated_context& ctx, const mmc_medium* disc) {
  const mmc_profile profile(ctx.settings);
  switch (page[0] & 0x3F) {
    case page_write_parameters: {
      if (page.size() < 16) return illegal_request(0x1A);  // parameter list too short
      // The new page is laid over the stored one from byte 2 on, so a short page leaves the tail
      // as it was: 16 bytes sent over the 52-byte default replace bytes 2 to 15 only. Excess bytes
      // are dropped. The merged copy is checked before it is stored, so a refused page changes
      // nothing.
      bytes stored = mmc_write_page(ctx);
      std::memcpy(stored.data() + 2, page.data() + 2, std::min(page.size(), stored.size()) - 2);
      if (!write_page_fits(stored, profile, disc)) return illegal_request(0x26);
      ctx.state.set_bytes("page05", stored);
      return emulated_answer::good();
    }
    case page_buffer_underrun:
      if (!profile.vendor_page || page.size() < 4) return illegal_request(0x26);
      // Only switching protection on needs the switch; a page with the bit clear is accepted from
      // a drive without it.
      if ((page[3] & 1) && !profile.vendor_switch) return illegal_request(0x26);
      ctx.state.set("protection", int64_t(page[3] & 1));
      return emulated_answer::good();
    // Accepted but not stored, so a later MODE SENSE reports the same capabilities.
    case page_capabilities:
      return emulated_answer::good();
    default:
      return illegal_request(0x26);
  }
}

// The current profile for the GET CONFIGURATION header, 0 when the tray is empty. A DVD-RW has
// two: 13h once formatted for restricted overwrite, 14h while sequential.
uint16_t profile_number(const mmc_medium* disc) {
  if (!disc) return 0;
  switch (disc->kind()) {
    case mmc_kind::cdrom: return 0x08;
    case mmc_kind::cdr: return 0x09;
    case mmc_kind::cdrw: return 0x0A;
    case mmc_kind::dvdrom: return 0x10;
    case mmc_kind::dvdr: return 0x11;
    case mmc_kind::dvdram: return 0x12;
    case mmc_kind::dvdrw: return disc->overwritable() ? 0x13 : 0x14;
    case mmc_kind::dvdprw: return 0x1A;
    case mmc_kind::dvdpr: return 0x1B;
  }
  return 0;
}

// The descriptor of one feature (empty when the drive lacks it).
bytes feature(uint16_t code, const mmc_profile& profile, const mmc_medium* disc) {
  bytes d(8, 0);
  put_be(&d[0], 2, code);
  // Additional length: the four bytes after the descriptor's 4-byte header, of which d[4] carries
  // the feature's flags.
  d[3] = 4;
  // False without a disc, so an empty tray leaves the features present but not current.
  const auto kind_is = [&](mmc_kind a, mmc_kind b) {
    return disc && (disc->kind() == a || disc->kind() == b);
  };
  bool current = false;
  switch (code) {
    case feature_dvd_plus_rw:
      if (!profile.dvd) return {};
      d[4] = profile.writes(mmc_kind::dvdprw) ? 0x01 : 0;
      current = kind_is(mmc_kind::dvdprw, mmc_kind::dvdprw);
      break;
    case feature_dvd_plus_r:
      if (!profile.dvd) return {};
      d[4] = profile.writes(mmc_kind::dvdpr) ? 0x01 : 0;
      current = kind_is(mmc_kind::dvdpr, mmc_kind::dvdpr);
      break;
    case feature_cd_mastering:
      if (!profile.writes_cd()) return {};
      d[4] = uint8_t((profile.sao ? 0x20 : 0) | (profile.raw ? 0x08 : 0) |
                     (profile.test_write ? 0x04 : 0) |
                     (profile.writes(mmc_kind::cdrw) ? 0x02 : 0) | (profile.rw_subcode ? 0x01 : 0));
      current = kind_is(mmc_kind::cdr, mmc_kind::cdrw);
      break;
    case feature_dvd_minus_r_write:
      if (!profile.writes_dvd_minus()) return {};
      d[4] = uint8_t((profile.buf ? 0x40 : 0) | (profile.test_write ? 0x04 : 0) |
                     (profile.writes(mmc_kind::dvdrw) ? 0x02 : 0));
      current = kind_is(mmc_kind::dvdr, mmc_kind::dvdrw);
      break;
    default:
      return {};
  }
  d[2] = uint8_t(current ? 0x01 : 0);
  return d;
}

}  // namespace

mmc_profile::mmc_profile(const key_values& settings) {
  std::string list = settings.text("writes");
  for (size_t at = 0; at < list.size();) {
    // Clamping a missing comma to the list's size lets the last name end the loop: "cdr,cdrw" is
    // cut at 3 and 8, then `at` becomes 9. Unknown names are skipped. Each kind sets the bit of
    // its place in mmc_kind, here 1 | 2 = 3.
    const size_t comma = std::min(list.find(',', at), list.size());
    mmc_kind kind;
    if (mmc_kind_of(list.substr(at, comma - at), kind)) writes_mask |= 1u << int(kind);
    at = comma + 1;
  }
  const uint32_t dvd_mask = ~((1u << int(mmc_kind::cdr)) | (1u << int(mmc_kind::cdrw)));
  // Writing anything but CD-R or CD-RW makes the drive a DVD drive by default; an explicit "dvd"
  // setting overrides that either way.
  dvd = settings.number("dvd", (writes_mask & dvd_mask) != 0) != 0;
  test_write = writes_mask != 0 && settings.number("test_write", 1) != 0;
  const std::string underrun = settings.text("underrun", "none");
  buf = underrun == "buf";
  // "switchable" implies the vendor page, while "vendor" alone gives the page with protection that
  // cannot be turned on.
  vendor_page = underrun == "vendor" || underrun == "switchable";
  vendor_switch = underrun == "switchable";
  raw = settings.flag("raw");
  sao = settings.number("sao", 1) != 0;
  rw_subcode = settings.flag("rw_subcode");
  mode6_only = settings.flag("mode6_only");
  no_config = settings.flag("no_config");
  buffer_kb = uint16_t(settings.number("buffer_kb", buffer_kb));
  max_read_speed = uint16_t(settings.number("max_read_speed", max_read_speed));
  max_write_speed = uint16_t(settings.number("max_write_speed", max_write_speed));
  dvd_write_speed = uint16_t(settings.number("dvd_write_speed", dvd_write_speed));
  loading = uint8_t(settings.number("loading", 1) & 7);
}

// The lookup gets a buffer already holding the default page. select_page stores under the same
// "page05" key and starts its merge here, so MODE SENSE and MODE SELECT work on the same page.
std::vector<uint8_t> mmc_write_page(const emulated_context& ctx) {
  bytes p = default_write_page();
  ctx.state.bytes("page05", p);
  return p;
}

emulated_answer mmc_mode_sense_answer(const command& cmd, emulated_context& ctx, const mmc_medium* disc) {
  const mmc_profile profile(ctx.settings);
  const bool ten = cmd.cdb[0] == mmc_mode_sense10;
  if (ten && profile.mode6_only) return invalid_opcode();
  const uint8_t page = cmd.cdb[2] & 0x3F, control = cmd.cdb[2] >> 6;
  if (control == 3) return illegal_request(0x39);  // saving parameters not supported
  bytes body;
  if (page == page_capabilities) {
    body = capabilities_page(ctx, disc);
    // Nothing on this page can be changed, so the mask is zero after the page code and length,
    // which stay readable.
    if (control == 1) std::fill(body.begin() + 2, body.end(), 0);
  } else if (page == page_write_parameters) {
    body = control == 2 ? default_write_page() : mmc_write_page(ctx);
    if (control == 1) std::fill(body.begin() + 2, body.end(), 0xFF);
  } else if (page == page_buffer_underrun && profile.vendor_page) {
    body = vendor_page(ctx, control);
  } else {
    return invalid_field_in_cdb();
  }
  // The header bytes not set below stay zero, including the block descriptor length, so the page
  // follows the header directly.
  const size_t header = ten ? 8 : 4;
  bytes reply(header, 0);
  reply.insert(reply.end(), body.begin(), body.end());
  // The data length does not count its own field: the write page gives 8 + 52 - 2 = 58 in the
  // 10-byte form and 4 + 52 - 1 = 55 in the 6-byte form.
  if (ten)
    put_be(&reply[0], 2, int64_t(reply.size() - 2));
  else
    reply[0] = uint8_t(reply.size() - 1);
  const size_t allocation = ten ? size_t(get_ube(&cmd.cdb[7], 2)) : cmd.cdb[4];
  return answer_data(cmd, reply, allocation);
}

emulated_answer mmc_mode_select_answer(const command& cmd, emulated_context& ctx, const mmc_medium* disc) {
  const mmc_profile profile(ctx.settings);
  const bool ten = cmd.cdb[0] == mmc_mode_select10;
  if (ten && profile.mode6_only) return invalid_opcode();
  const size_t header = ten ? 8 : 4;
  size_t length = ten ? size_t(get_ube(&cmd.cdb[7], 2)) : cmd.cdb[4];
  if (!cmd.data || cmd.dir != direction::out) length = 0;
  // The CDB may claim more than the caller's buffer holds; the smaller length bounds the reads
  // below. A command without outgoing data has length 0 and is refused next.
  length = std::min(length, cmd.length);
  // Covers the header, with its descriptor length, and the page's code and length bytes.
  if (length < header + 2) return illegal_request(0x1A);
  const uint8_t* data = cmd.data;
  const size_t descriptors = ten ? size_t(get_ube(&data[6], 2)) : data[3];
  if (!(cmd.cdb[1] & 0x10)) {
    // Without page format the drive takes a block descriptor: its block length sets the size
    // READ answers with.
    const size_t at = header;
    if (length < at + 8) return illegal_request(0x1A);
    // The block length is the last three bytes of the 8-byte descriptor. A page following it is
    // not looked at on this path.
    const uint32_t size = uint32_t(get_ube(&data[at + 5], 3));
    if (size != 2048 && size != 2336 && size != 2340 && size != 2352)
      return illegal_request(0x26);
    ctx.state.set("block_size", int64_t(size));
    return emulated_answer::good();
  }
  const size_t at = header + descriptors;
  if (at + 2 > length) return illegal_request(0x1A);
  // A length byte of 50 means 52 bytes, so after an 8-byte header without descriptors the list
  // must hold 60. Only this first page is taken.
  const size_t page_length = size_t(data[at + 1]) + 2;
  if (at + page_length > length) return illegal_request(0x1A);
  return select_page(bytes(data + at, data + at + page_length), ctx, disc);
}

emulated_answer mmc_configuration_answer(const command& cmd, const emulated_context& ctx,
                                      const mmc_medium* disc) {
  const mmc_profile profile(ctx.settings);
  if (profile.no_config) return invalid_opcode();
  // The answer describes just the feature named in CDB bytes 2-3. One the drive lacks adds
  // nothing, leaving the 8-byte header with a length of 4 instead of 12.
  const bytes descriptor = feature(uint16_t(get_ube(&cmd.cdb[2], 2)), profile, disc);
  bytes reply(8, 0);
  reply.insert(reply.end(), descriptor.begin(), descriptor.end());
  put_be(&reply[0], 4, int64_t(reply.size() - 4));
  put_be(&reply[6], 2, profile_number(disc));
  return answer_data(cmd, reply, size_t(get_ube(&cmd.cdb[7], 2)));
}

}  // namespace qr::scsi
