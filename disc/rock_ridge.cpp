/*
 * Builds, measures and reads back the System Use entries of ISO 9660 directory records. Writing
 * takes two passes that have to agree: the size functions give a layout its byte counts, the entry
 * functions give the bytes, and place_continuation then fills in where the continuation area
 * landed. Records of files and folders share plan_record, which splits their entries between
 * record and continuation area. read_entries works the other way and gathers an item's name and
 * properties into an entry_reading, whose kept part the writing functions accept again.
 */
#include "disc/rock_ridge.h"

#include <algorithm>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"

namespace qr::disc::rr {
namespace {

// These are lengths of whole entries, counting the four bytes that head() writes. nm_head is an
// "NM" without its name: those four and a flags byte.
constexpr uint32_t sp_bytes = 7;
constexpr uint32_t rr_bytes = 5;
constexpr uint32_t px_bytes = 36;         // RRIP 1.10: mode, links, owner and group
constexpr uint32_t px_serial_bytes = 44;  // RRIP 1.12: and the file serial number
constexpr uint32_t nm_head = 5;
constexpr uint32_t ce_bytes = 28;
// One "NM" entry's name bytes at most: its length field is one byte.
constexpr uint32_t nm_most = 255 - nm_head;

// Bits of the "RR" flags byte, each announcing a kind of entry the item carries. nm_continues is a
// bit of the "NM" flags byte instead.
constexpr uint8_t rr_px = 0x01;
constexpr uint8_t rr_pn = 0x02;
constexpr uint8_t rr_sl = 0x04;
constexpr uint8_t rr_nm = 0x08;
constexpr uint8_t rr_tf = 0x80;
constexpr uint8_t nm_continues = 0x01;

constexpr char er_id[] = "RRIP_1991A";
constexpr char er_descriptor[] =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
constexpr char er_source[] =
    "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE.  SEE PUBLISHER IDENTIFIER IN "
    "PRIMARY VOLUME DESCRIPTOR FOR CONTACT INFORMATION.";
// Each `- 1` drops a literal's terminating zero. The sum is 8 + 10 + 84 + 135 = 237, which still
// fits the one-byte length field; a longer text could overflow it.
constexpr uint32_t er_bytes = 8 + sizeof er_id - 1 + sizeof er_descriptor - 1 + sizeof er_source - 1;

uint32_t even(uint32_t n) { return n + (n & 1); }

bool signature(const uint8_t* e, char a, char b) {
  return e[0] == uint8_t(a) && e[1] == uint8_t(b);
}

// `length` counts these four bytes too and is cut to one byte, so a caller must not pass more than
// 255.
void head(std::vector<uint8_t>& out, char a, char b, uint32_t length) {
  out.push_back(uint8_t(a));
  out.push_back(uint8_t(b));
  out.push_back(uint8_t(length));
  out.push_back(1);  // entry version
}

// A value takes eight bytes, little-endian and then big-endian, which is why the fields of "PX"
// and "CE" lie at offsets 4, 12, 20 and so on.
void both32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[8];
  write_both32(bytes, value);
  out.insert(out.end(), bytes, bytes + 8);
}

void put_rr(std::vector<uint8_t>& out, uint8_t flags) {
  head(out, 'R', 'R', rr_bytes);
  out.push_back(flags);
}

// A file of several names keeps its serial number: readers join names by it.
bool with_serial(const kept_entries* kept) { return kept && kept->has_serial && kept->links > 1; }

uint32_t px_size(const kept_entries* kept) {
  return with_serial(kept) ? px_serial_bytes : px_bytes;
}

void put_px(std::vector<uint8_t>& out, uint32_t mode, uint32_t links, const kept_entries* kept,
            bool serial = false) {
  head(out, 'P', 'X', serial ? px_serial_bytes : px_bytes);
  both32(out, mode);
  both32(out, links);
  both32(out, kept ? kept->owner : 0);  // root's, unless an earlier session said otherwise
  both32(out, kept ? kept->group : 0);
  // `kept` is dereferenced without a test here, so `serial` may be true only with a kept item.
  if (serial) both32(out, kept->serial);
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

// Calls `f(entry, size)` for each whole kept entry; only the first "TF" when `times_only`.
template <class F>
void each_kept(const kept_entries* kept, bool times_only, F f) {
  if (!kept) return;
  const std::vector<uint8_t>& e = kept->entries;
  // Stops at the first entry whose length is below 4 or runs past the end. Without the lower limit
  // a length of 0 would keep `at` in place and loop forever.
  for (size_t at = 0; at + 4 <= e.size() && e[at + 2] >= 4 && at + e[at + 2] <= e.size();
       at += e[at + 2]) {
    if (times_only && !signature(&e[at], 'T', 'F')) continue;
    f(&e[at], uint32_t(e[at + 2]));
    if (times_only) return;
  }
}

// Gives the "RR" bits for the same selection that each_kept makes with this `times_only`, so that
// the flags announce what is written.
uint8_t kept_flags(const kept_entries* kept, bool times_only) {
  if (!kept) return 0;
  return times_only ? kept->flags & rr_tf : kept->flags;
}

uint32_t mode_of(const kept_entries* kept, bool folder) {
  return kept ? kept->mode : folder ? default_folder_mode : default_file_mode;
}

// Where a record's entries go. The fixed ones ("RR", "PX", then kept ones) stay in the
// record, in their order, while they and a "CE" fit; the name's first bytes fill what is left
// behind them; everything else goes on in the continuation area. A record stays even in
// length.
struct record_plan {
  size_t fixed_in_record = 0;
  bool nm_in_record = false;
  uint32_t name_in_record = 0;  // bytes of the name in the record's "NM"
  bool continued = false;
};

// Walks the fixed sizes twice: once for the total, to see whether everything fits without a "CE",
// and again to fill the record with a "CE" reserved. For example, with room 100, fixed sizes 5 and
// 36 and a name of 60 bytes, 41 + 5 + 60 = 106 is too much. The second walk keeps both fixed
// entries, and 100 - 41 - 5 - 28 = 26 name bytes stay in the record; the other 34 go on in the
// continuation area.
template <class EachFixed>
record_plan plan_record(const EachFixed& each_fixed, uint32_t name_bytes, bool named,
                        uint32_t room) {
  uint32_t fixed_total = 0;
  size_t count = 0;
  each_fixed([&](uint32_t size) {
    fixed_total += size;
    ++count;
  });
  record_plan p;
  if (even(fixed_total + (named ? nm_head + name_bytes : 0)) <= room &&
      (!named || name_bytes <= nm_most)) {
    p.fixed_in_record = count;
    p.nm_in_record = named;
    p.name_in_record = named ? name_bytes : 0;
    return p;
  }
  p.continued = true;
  uint32_t used = 0;
  bool stopped = false;
  each_fixed([&](uint32_t size) {
    // Once one entry does not fit, the later ones go to the continuation area as well, even if
    // smaller. This keeps their order and lets a plain count describe the split.
    if (stopped || even(used + size + ce_bytes) > room) {
      stopped = true;
      return;
    }
    used += size;
    ++p.fixed_in_record;
  });
  // The 1 asks for room for at least one name byte. After a stop the name goes on wholly in the
  // continuation area, behind the fixed entries that moved there.
  if (named && !stopped && used + nm_head + 1 + ce_bytes <= room) {
    // An even record: one byte of the name fewer when the sum would be odd.
    uint32_t left = room - used - nm_head - ce_bytes;
    // With room 101 and 41 bytes used, 27 name bytes would make the record 101 long; dropping one
    // gives 100. This can leave 0, and then the record gets no "NM".
    left -= (used + nm_head + left + ce_bytes) & 1;
    left = std::min({left, name_bytes, nm_most});
    if (left > 0) {
      p.nm_in_record = true;
      p.name_in_record = left;
    }
  }
  return p;
}

// Each piece of up to 250 bytes needs its own head: 600 bytes make 3 entries and 615 bytes in all.
uint32_t continued_name_bytes(uint32_t rest) {
  const uint32_t entries = (rest + nm_most - 1) / nm_most;
  return rest + entries * nm_head;
}

// The fixed entries of a file or folder record, by size.
auto child_fixed(const kept_entries* kept) {
  // The order of these calls has to match the order in which child_entries places the entries,
  // because plan_record counts them by position. The result holds only the pointer, so `kept` must
  // outlive it.
  return [kept](const auto& f) {
    f(rr_bytes);
    f(px_size(kept));
    each_kept(kept, false, [&](const uint8_t*, uint32_t size) { f(size); });
  };
}

}  // namespace

bool kept_entries::zisofs() const {
  bool found = false;
  each_kept(this, false,
            [&](const uint8_t* e, uint32_t) { found = found || signature(e, 'Z', 'F'); });
  return found;
}

// The entry is copied to a separate vector first because each_kept hands out pointers into
// `entries`. Mode, owner, group, links and serial stay as they were.
void kept_entries::keep_times_only() {
  std::vector<uint8_t> times;
  each_kept(this, true, [&](const uint8_t* e, uint32_t size) { times.assign(e, e + size); });
  entries.swap(times);
  flags &= rr_tf;
}

std::unique_ptr<kept_entries> host_access(uint32_t mode, uint32_t owner, uint32_t group,
                                          bool folder) {
  constexpr uint32_t reads = 0555;
  // Only read and search bits survive. A root-owned file of mode 0644 becomes 0444, the default,
  // and gives null; one of mode 0600 becomes 0400 and needs an entry of its own.
  const uint32_t recorded = (folder ? kind_folder : kind_file) | (mode & reads);
  if (owner == 0 && group == 0 && recorded == (folder ? default_folder_mode : default_file_mode))
    return nullptr;
  auto kept = std::make_unique<kept_entries>();
  kept->mode = recorded;
  kept->owner = owner;
  kept->group = group;
  return kept;
}

bool known_kind(uint32_t mode) {
  switch (mode & kind_mask) {
    case kind_file:
    case kind_folder:
    case kind_link:
    case kind_fifo:
    case kind_character_device:
    case kind_block_device:
    case kind_socket:
      return true;
    default:
      return false;
  }
}

// The record is built without a room limit: 7 + 5 + 36 + 28 = 76 bytes and the kept times. The 237
// bytes of "ER" would not fit beside them in a 255-byte record, so they go to the continuation
// area.
system_use root_dot_entries(uint32_t links, const kept_entries* kept) {
  system_use out;
  std::vector<uint8_t>& in = out.in_record;
  head(in, 'S', 'P', sp_bytes);
  in.push_back(0xBE);
  in.push_back(0xEF);
  in.push_back(0);  // no bytes skipped before the entries
  put_rr(in, rr_px | kept_flags(kept, true));
  put_px(in, mode_of(kept, true), links, kept);
  each_kept(kept, true, [&](const uint8_t* e, uint32_t size) { in.insert(in.end(), e, e + size); });
  put_er(out.continuation);
  // put_ce records the continuation's length, so the "ER" has to be in place before this call.
  put_ce(out);
  pad(in);
  return out;
}

// Has to change together with root_dot_entries: it adds up the same entries by hand and rounds up
// as pad() does.
system_use_size root_dot_size(const kept_entries* kept) {
  uint32_t times = 0;
  each_kept(kept, true, [&](const uint8_t*, uint32_t size) { times += size; });
  return {even(sp_bytes + rr_bytes + px_bytes + times + ce_bytes), er_bytes};
}

// The "PX" here is the short one, without a serial number, whatever `kept` holds; dot_size counts
// on that. Without times the record gets 5 + 36 = 41 bytes, padded to 42.
system_use dot_entries(uint32_t links, const kept_entries* kept) {
  system_use out;
  put_rr(out.in_record, rr_px | kept_flags(kept, true));
  put_px(out.in_record, mode_of(kept, true), links, kept);
  each_kept(kept, true, [&](const uint8_t* e, uint32_t size) {
    out.in_record.insert(out.in_record.end(), e, e + size);
  });
  pad(out.in_record);
  return out;
}

system_use_size dot_size(const kept_entries* kept) {
  uint32_t times = 0;
  each_kept(kept, true, [&](const uint8_t*, uint32_t size) { times += size; });
  return {even(rr_bytes + px_bytes + times), 0};
}

// Asks plan_record for the split and then follows it: the fixed entries in order, the name's
// pieces, the "CE" and the padding. Reading the record and then its continuation area therefore
// meets the name's pieces in their right order.
system_use child_entries(std::string_view name, bool folder, uint32_t links, uint32_t room,
                         const kept_entries* kept) {
  system_use out;
  const bool named = nameable(name);
  const record_plan plan = plan_record(child_fixed(kept), uint32_t(name.size()), named, room);
  // The fixed entries, each to the record or to the continuation area.
  size_t index = 0;
  // The index counts calls, so each fixed entry needs exactly one call, in the order of
  // child_fixed.
  auto place = [&](const uint8_t* e, uint32_t size) {
    std::vector<uint8_t>& to = index++ < plan.fixed_in_record ? out.in_record : out.continuation;
    to.insert(to.end(), e, e + size);
  };
  std::vector<uint8_t> rr_px_entries;
  put_rr(rr_px_entries, uint8_t(rr_px | (named ? rr_nm : 0) | kept_flags(kept, false)));
  // A file's other names in the earlier session are its names here too.
  const bool linked = !folder && kept && kept->links > 1;
  put_px(rr_px_entries, mode_of(kept, folder), linked ? kept->links : links, kept,
         linked && with_serial(kept));
  place(rr_px_entries.data(), rr_bytes);
  place(rr_px_entries.data() + rr_bytes, px_size(kept));
  each_kept(kept, false, place);
  if (named) {
    const std::string_view first = name.substr(0, plan.name_in_record);
    // Without an "NM" in the record, name_in_record is 0, `first` is empty and the loop below
    // writes the whole name. The continue flag is set on each piece but the name's last, wherever
    // that piece lies.
    if (plan.nm_in_record) put_nm(out.in_record, first, first.size() < name.size());
    for (std::string_view rest = name.substr(first.size()); !rest.empty();) {
      const std::string_view piece = rest.substr(0, nm_most);
      rest.remove_prefix(piece.size());
      put_nm(out.continuation, piece, !rest.empty());
    }
  }
  // Comes after everything else because the "CE" stores the final length of the continuation area
  // and has to be the record's last entry.
  if (plan.continued) put_ce(out);
  pad(out.in_record);
  return out;
}

// Runs the same plan_record over the same fixed sizes as child_entries, but only adds up bytes. In
// the example at plan_record this gives 41 + 5 + 26 + 28 = 100 in the record and 34 + 5 = 39 in
// the continuation area.
system_use_size child_size(std::string_view name, uint32_t room, const kept_entries* kept) {
  const bool named = nameable(name);
  const uint32_t n = uint32_t(name.size());
  const auto fixed = child_fixed(kept);
  const record_plan plan = plan_record(fixed, n, named, room);
  system_use_size size;
  size_t index = 0;
  fixed([&](uint32_t bytes) {
    (index++ < plan.fixed_in_record ? size.in_record : size.continuation) += bytes;
  });
  if (plan.nm_in_record) size.in_record += nm_head + plan.name_in_record;
  if (named && plan.name_in_record < n)
    size.continuation += continued_name_bytes(n - plan.name_in_record);
  if (plan.continued) size.in_record += ce_bytes;
  size.in_record = even(size.in_record);
  return size;
}

// Needs ce_at as put_ce left it, so nothing may be inserted before the "CE" in between. The length
// at offset 20 is already there; without a continuation area there is no "CE" to fill in.
void place_continuation(system_use& entries, uint32_t block, uint32_t offset) {
  if (entries.continuation.empty()) return;
  write_both32(entries.in_record.data() + entries.ce_at + 4, block);
  write_both32(entries.in_record.data() + entries.ce_at + 12, offset);
}

namespace {

void keep(kept_entries& kept, const uint8_t* e, size_t size, uint8_t flag) {
  kept.entries.insert(kept.entries.end(), e, e + size);
  kept.flags |= flag;
}

void note_unknown(std::string& unknown, const uint8_t* e) {
  const bool letters = e[0] >= 'A' && e[0] <= 'Z' && e[1] >= 'A' && e[1] <= 'Z';
  const std::string sig = letters ? std::string(reinterpret_cast<const char*>(e), 2) : "??";
  // A plain search is enough: signatures are two characters with a space between them, so a match
  // cannot straddle two of them.
  if (unknown.find(sig) != std::string::npos) return;
  if (!unknown.empty()) unknown += ' ';
  unknown += sig;
}

}  // namespace

// Only `continued` is reset; the name and the kept entries add up. After a "CE" the caller can
// therefore pass the continuation's bytes with the same `reading`, and a name split over both
// comes out joined.
void read_entries(const uint8_t* bytes, size_t length, entry_reading& reading) {
  reading.continued = false;
  for (size_t at = 0; at + 4 <= length;) {
    const uint8_t* e = bytes + at;
    const size_t size = e[2];
    // A length below 4 also ends the reading at zero padding, and keeps the loop from standing
    // still.
    if (size < 4 || at + size > length) return;
    // Moved on before the entry is examined, so that the `continue` below reaches the next entry.
    at += size;
    if (signature(e, 'S', 'T')) return;
    if (signature(e, 'C', 'E') && size >= ce_bytes) {
      // The "CE" is only noted, and entries behind it are still read. A later "CE" in the same
      // bytes replaces this one.
      reading.continued = true;
      reading.ce_block = read_le32(e + 4);
      reading.ce_offset = read_le32(e + 12);
      reading.ce_length = read_le32(e + 20);
    } else if (signature(e, 'N', 'M') && size >= nm_head) {
      // "." and ".." (flags 2 and 4) name no file of their own.
      if (e[4] & ~nm_continues) continue;
      reading.name.append(reinterpret_cast<const char*>(e + nm_head), size - nm_head);
      reading.named = true;
      // Tested after the append; as an entry adds at most 250 bytes, the name can exceed the limit
      // only by that much before reading stops.
      if (reading.name.size() > most_name_bytes) {
        reading.damaged = true;
        return;
      }
    } else if (signature(e, 'P', 'X') && size >= px_bytes) {
      reading.has_mode = true;
      // Only the little-endian half of each eight-byte field is read.
      reading.kept.mode = read_le32(e + 4);
      reading.kept.links = read_le32(e + 12);
      reading.kept.owner = read_le32(e + 20);
      reading.kept.group = read_le32(e + 28);
      // The entry's length alone tells the two forms apart: 36 bytes end after the group, 44 add
      // the serial number.
      reading.kept.has_serial = size >= px_serial_bytes;
      if (reading.kept.has_serial) reading.kept.serial = read_le32(e + 36);
    } else if (signature(e, 'P', 'N') && size >= 20) {
      keep(reading.kept, e, size, rr_pn);
    } else if (signature(e, 'S', 'L') && size >= 5) {
      keep(reading.kept, e, size, rr_sl);
    } else if (signature(e, 'T', 'F') && size >= 5) {
      keep(reading.kept, e, size, rr_tf);
    } else if (signature(e, 'Z', 'F') && size >= 16) {
      // "ZF" has no bit among the "RR" flags, so it adds none.
      keep(reading.kept, e, size, 0);
    } else if (signature(e, 'C', 'L') && size >= 12) {
      reading.child_link = true;
      reading.child_block = read_le32(e + 4);
    } else if (signature(e, 'R', 'E')) {
      reading.relocated = true;
    } else if (!(signature(e, 'R', 'R') || signature(e, 'P', 'L') || signature(e, 'P', 'D') ||
                 signature(e, 'S', 'P') || signature(e, 'E', 'R') || signature(e, 'E', 'S'))) {
      // An entry with a known signature but too short for its branch above also ends up here, such
      // as an "NM" of 4 bytes.
      note_unknown(reading.unknown, e);
    }
  }
}

// Accepts "SP" only at the very first byte, with the check bytes that root_dot_entries writes.
// `skip` is left untouched when the result is false.
bool opens_with_sp(const uint8_t* bytes, size_t length, uint8_t& skip) {
  if (length < sp_bytes || bytes[0] != 'S' || bytes[1] != 'P' || bytes[2] < sp_bytes ||
      bytes[4] != 0xBE || bytes[5] != 0xEF)
    return false;
  skip = bytes[6];
  return true;
}

// An area that would cross the end of the current block starts the next one, and the gap stays
// unused. With blocks of 2048 bytes, 200 bytes after 1900 used go to offset 0 of the next block,
// while 148 still fit. An area must not be larger than a block, as this does not split it.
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
