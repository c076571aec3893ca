// Mode and log pages of the emulated tape drive.
#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/scsi/byte_fields.h"
#include "platform/scsi/emulated_tape.h"

namespace qr::scsi {
namespace {

constexpr uint8_t page_compression = 0x0F;
constexpr uint8_t page_device_configuration = 0x10;
constexpr uint8_t page_medium_partition = 0x11;
constexpr uint8_t page_all = 0x3F;
constexpr uint8_t log_supported_pages = 0x00;
constexpr uint8_t log_tape_alert = 0x2E;
constexpr int tape_alert_flags = 64;

// A code without a case appends nothing, which is how page 0 yields just the header and any
// descriptor. Byte 1 of a page counts the bytes after it, so a 16-byte page says 14.
void append_page(std::vector<uint8_t>& out, uint8_t code, const emulated_context& ctx) {
  switch (code) {
    case page_compression: {
      uint8_t p[16] = {page_compression, 14, 0xC0 /* compression on, capable */, 0x80};
      out.insert(out.end(), p, p + sizeof p);
      break;
    }
    case page_device_configuration: {
      uint8_t p[16] = {page_device_configuration, 14};
      p[3] = uint8_t(ctx.state.number("partition"));
      p[8] = 0x10;  // report early warning
      out.insert(out.end(), p, p + sizeof p);
      break;
    }
    case page_medium_partition: {
      // One partition: no additional partitions possible or defined.
      uint8_t p[8] = {page_medium_partition, 6, 0, 0, 0x18, 0x03};
      out.insert(out.end(), p, p + sizeof p);
      break;
    }
    default:
      break;
  }
}

bool known_page(uint8_t code) {
  return code == 0 || code == page_all || code == page_compression ||
         code == page_device_configuration || code == page_medium_partition;
}

}  // namespace

emulated_answer tape_mode_sense(const command& cmd, emulated_context& ctx) {
  const bool no_descriptor = cmd.cdb[1] & 0x08;
  // The mask drops the page control bits, so current, changeable, default and saved values are all
  // answered alike.
  const uint8_t page = cmd.cdb[2] & 0x3F;
  if (!known_page(page)) return invalid_field_in_cdb();
  std::vector<uint8_t> out(4, 0);
  out[2] = uint8_t((ctx.settings.flag("write_protect") ? 0x80 : 0) | 0x10);  // buffered mode 1
  if (!no_descriptor) {
    // Byte 3 announces the 8-byte block descriptor: density in its byte 0, block size in bytes 5
    // to 7.
    out[3] = 8;
    uint8_t d[8] = {uint8_t(ctx.state.number("density"))};
    put_be(d + 5, 3, ctx.state.number("block_size"));
    out.insert(out.end(), d, d + sizeof d);
  }
  if (page == page_all) {
    for (uint8_t code : {page_compression, page_device_configuration, page_medium_partition})
      append_page(out, code, ctx);
  } else {
    append_page(out, page, ctx);
  }
  // The length leaves out its own byte and describes the whole answer, whatever the allocation
  // length. All pages with a descriptor take 4 + 8 + 16 + 16 + 8 = 52 bytes, so it says 51.
  out[0] = uint8_t(out.size() - 1);
  return answer_data(cmd, out, cmd.cdb[4]);
}

emulated_answer tape_mode_select(const command& cmd, emulated_context& ctx) {
  const bool pf = cmd.cdb[1] & 0x10;
  // The PF bit matters only when the setting exists; then it must match.
  if (ctx.settings.has("mode_select_pf") && pf != ctx.settings.flag("mode_select_pf"))
    return invalid_field_in_cdb();
  // The smaller of the CDB's length and the bytes really sent bounds every access below. Zero is
  // no error and changes nothing.
  const size_t length = std::min<size_t>(cmd.cdb[4], cmd.length);
  if (length == 0) return emulated_answer::good();
  if (length < 4 || !cmd.data) return illegal_request(0x1A);  // parameter list length error
  const uint8_t* p = cmd.data;
  const size_t descriptors = p[3];
  if (4 + descriptors > length) return illegal_request(0x26);
  // The check above guarantees at least 12 bytes here. Only the first descriptor is read; a
  // density of 0 keeps the current one, while a block size of 0 is stored.
  if (descriptors >= 8) {
    if (p[4] != 0) ctx.state.set("density", p[4]);
    ctx.state.set("block_size", int64_t(get_ube(p + 9, 3)));
  }
  // Walk the pages, each bounded by what was sent; a page that claims more than that is
  // refused as an invalid parameter list.
  for (size_t at = 4 + descriptors; at + 2 <= length;) {
    const size_t size = size_t(p[at + 1]) + 2;
    if (at + size > length) return illegal_request(0x26);
    // Bit 6 of byte 2 asks for a change of partition; without it byte 3 is ignored. Other pages
    // are stepped over without effect.
    if ((p[at] & 0x3F) == page_device_configuration && size >= 4 && (p[at + 2] & 0x40)) {
      if (p[at + 3] != 0) return illegal_request(0x26);  // one partition only
      ctx.state.set("partition", 0);
    }
    at += size;
  }
  return emulated_answer::good();
}

emulated_answer tape_log_sense(const command& cmd, const emulated_context& ctx) {
  const uint8_t page = cmd.cdb[2] & 0x3F;
  const size_t allocation = size_t(get_ube(&cmd.cdb[7], 2));
  std::vector<uint8_t> out;
  if (page == log_supported_pages) {
    // Bytes 2 and 3 hold the length of what follows, here the two page codes.
    out = {log_supported_pages, 0, 0, 2, log_supported_pages, log_tape_alert};
  } else if (page == log_tape_alert) {
    // One extra element lets flags 1 to 64 index directly; element 0 stays unused.
    bool set[tape_alert_flags + 1] = {};
    std::stringstream list(ctx.settings.text("tape_alerts"));
    for (std::string item; std::getline(list, item, ',');) {
      const int flag = std::atoi(item.c_str());
      // Text that is no number converts to 0 and is dropped like any out-of-range value: "4,70,x"
      // sets only flag 4.
      if (flag >= 1 && flag <= tape_alert_flags) set[flag] = true;
    }
    out = {log_tape_alert, 0, 0, 0};
    // 64 parameters of 5 bytes make 320, stored as 01h 40h.
    put_be(&out[2], 2, tape_alert_flags * 5);
    for (int flag = 1; flag <= tape_alert_flags; ++flag) {
      // Every flag is reported, set or not: a two-byte parameter code, a control byte, a length of
      // 1 and the value.
      const uint8_t parameter[5] = {0, uint8_t(flag), 0x03, 1, uint8_t(set[flag] ? 1 : 0)};
      out.insert(out.end(), parameter, parameter + 5);
    }
  } else {
    return invalid_field_in_cdb();
  }
  return answer_data(cmd, out, allocation);
}

}  // namespace qr::scsi
