#include "disc/rock_ridge.h"

#include <algorithm>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"

namespace qr::disc::rr {
namespace {

constexpr uint32_t sp_bytes = 7;
constexpr uint32_t rr_bytes = 5;
constexpr uint32_t px_bytes = 36;  // RRIP 1.10: mode, links, owner and group
constexpr uint32_t nm_head = 5;
constexpr uint32_t ce_bytes = 28;
// One "NM" entry's name bytes at most: its length field is one byte.
constexpr uint32_t nm_most = 255 - nm_head;

constexpr uint8_t rr_px = 0x01;
constexpr uint8_t rr_nm = 0x08;
constexpr uint8_t nm_continues = 0x01;

constexpr uint32_t mode_folder = 040555;
constexpr uint32_t mode_file = 0100444;

constexpr char er_id[] = "RRIP_1991A";
constexpr char er_descriptor[] =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
constexpr char er_source[] =
    "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE.  SEE PUBLISHER IDENTIFIER IN "
    "PRIMARY VOLUME DESCRIPTOR FOR CONTACT INFORMATION.";
constexpr uint32_t er_bytes = 8 + sizeof er_id - 1 + sizeof er_descriptor - 1 + sizeof er_source - 1;

uint32_t even(uint32_t n) { return n + (n & 1); }

void head(std::vector<uint8_t>& out, char a, char b, uint32_t length) {
  out.push_back(uint8_t(a));
  out.push_back(uint8_t(b));
  out.push_back(uint8_t(length));
  out.push_back(1);  // entry version
}

void both32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[8];
  write_both32(bytes, value);
  out.insert(out.end(), bytes, bytes + 8);
}

void put_rr(std::vector<uint8_t>& out, uint8_t flags) {
  head(out, 'R', 'R', rr_bytes);
  out.push_back(flags);
}

void put_px(std::vector<uint8_t>& out, uint32_t mode, uint32_t links) {
  head(out, 'P', 'X', px_bytes);
  both32(out, mode);
  both32(out, links);
  both32(out, 0);  // owner: root
  both32(out, 0);  // group
}

void put_nm(std::vector<uint8_t>& out, std::string_view bytes, bool continues) {
  head(out, 'N', 'M', nm_head + uint32_t(bytes.size()));
  out.push_back(continues ? nm_continues : 0);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The "CE" entry, its place filled in later.
void put_ce(system_use& entries) {
  std::vector<uint8_t>& out = entries.in_record;
  const uint32_t length = uint32_t(entries.continuation.size());
  entries.ce_at = out.size();
  head(out, 'C', 'E', ce_bytes);
  both32(out, 0);
  both32(out, 0);
  both32(out, length);
}

void put_er(std::vector<uint8_t>& out) {
  head(out, 'E', 'R', er_bytes);
  out.push_back(uint8_t(sizeof er_id - 1));
  out.push_back(uint8_t(sizeof er_descriptor - 1));
  out.push_back(uint8_t(sizeof er_source - 1));
  out.push_back(1);  // extension version
  for (const std::string_view text : {std::string_view(er_id), std::string_view(er_descriptor),
                                      std::string_view(er_source)})
    out.insert(out.end(), text.begin(), text.end());
}

void pad(std::vector<uint8_t>& out) {
  if (out.size() & 1) out.push_back(0);
}

bool nameable(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// How many of a name's bytes stay in the record; all of them when they fit.
uint32_t bytes_in_record(uint32_t name_bytes, uint32_t room) {
  if (even(rr_bytes + px_bytes + nm_head + name_bytes) <= room) return name_bytes;
  // Room for the "CE" too, and an even length.
  const uint32_t left = room - rr_bytes - px_bytes - nm_head - ce_bytes;
  return left - ((rr_bytes + px_bytes + nm_head + left + ce_bytes) & 1);
}

uint32_t continued_bytes(uint32_t rest) {
  const uint32_t entries = (rest + nm_most - 1) / nm_most;
  return rest + entries * nm_head;
}

}  // namespace

system_use root_dot_entries(uint32_t links) {
  system_use out;
  std::vector<uint8_t>& in = out.in_record;
  head(in, 'S', 'P', sp_bytes);
  in.push_back(0xBE);
  in.push_back(0xEF);
  in.push_back(0);  // no bytes skipped before the entries
  put_rr(in, rr_px);
  put_px(in, mode_folder, links);
  put_er(out.continuation);
  put_ce(out);
  pad(in);
  return out;
}

system_use_size root_dot_size() {
  return {even(sp_bytes + rr_bytes + px_bytes + ce_bytes), er_bytes};
}

system_use dot_entries(uint32_t links) {
  system_use out;
  put_rr(out.in_record, rr_px);
  put_px(out.in_record, mode_folder, links);
  pad(out.in_record);
  return out;
}

system_use_size dot_size() { return {even(rr_bytes + px_bytes), 0}; }

system_use child_entries(std::string_view name, bool folder, uint32_t links, uint32_t room) {
  system_use out;
  std::vector<uint8_t>& in = out.in_record;
  const uint32_t mode = folder ? mode_folder : mode_file;
  if (!nameable(name)) {
    put_rr(in, rr_px);
    put_px(in, mode, links);
    pad(in);
    return out;
  }
  put_rr(in, rr_px | rr_nm);
  put_px(in, mode, links);
  const uint32_t kept = bytes_in_record(uint32_t(name.size()), room);
  put_nm(in, name.substr(0, kept), kept < name.size());
  for (std::string_view rest = name.substr(kept); !rest.empty();) {
    const std::string_view piece = rest.substr(0, nm_most);
    rest.remove_prefix(piece.size());
    put_nm(out.continuation, piece, !rest.empty());
  }
  if (!out.continuation.empty()) put_ce(out);
  pad(in);
  return out;
}

system_use_size child_size(std::string_view name, uint32_t room) {
  if (!nameable(name)) return {even(rr_bytes + px_bytes), 0};
  const uint32_t n = uint32_t(name.size());
  const uint32_t kept = bytes_in_record(n, room);
  if (kept == n) return {even(rr_bytes + px_bytes + nm_head + n), 0};
  return {even(rr_bytes + px_bytes + nm_head + kept + ce_bytes), continued_bytes(n - kept)};
}

void place_continuation(system_use& entries, uint32_t block, uint32_t offset) {
  if (entries.continuation.empty()) return;
  write_both32(entries.in_record.data() + entries.ce_at + 4, block);
  write_both32(entries.in_record.data() + entries.ce_at + 12, offset);
}

void read_entries(const uint8_t* bytes, size_t length, entry_reading& reading) {
  reading.continued = false;
  for (size_t at = 0; at + 4 <= length;) {
    const uint8_t* e = bytes + at;
    const size_t size = e[2];
    if (size < 4 || at + size > length) return;
    at += size;
    if (e[0] == 'S' && e[1] == 'T') return;
    if (e[0] == 'C' && e[1] == 'E' && size >= ce_bytes) {
      reading.continued = true;
      reading.ce_block = read_le32(e + 4);
      reading.ce_offset = read_le32(e + 12);
      reading.ce_length = read_le32(e + 20);
    } else if (e[0] == 'N' && e[1] == 'M' && size >= nm_head) {
      // "." and ".." (flags 2 and 4) name no file of their own.
      if (e[4] & ~nm_continues) continue;
      reading.name.append(reinterpret_cast<const char*>(e + nm_head), size - nm_head);
      reading.named = true;
      if (reading.name.size() > most_name_bytes) {
        reading.damaged = true;
        return;
      }
    }
  }
}

bool opens_with_sp(const uint8_t* bytes, size_t length, uint8_t& skip) {
  if (length < sp_bytes || bytes[0] != 'S' || bytes[1] != 'P' || bytes[2] < sp_bytes ||
      bytes[4] != 0xBE || bytes[5] != 0xEF)
    return false;
  skip = bytes[6];
  return true;
}

continuation_packer::place continuation_packer::next(uint32_t bytes) {
  if (used_ + bytes > iso::block_size) {
    ++block_;
    used_ = 0;
  }
  const place p{block_, used_};
  used_ += bytes;
  return p;
}

}  // namespace qr::disc::rr
