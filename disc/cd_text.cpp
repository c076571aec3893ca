/*
 * Turns the items of a text source into CD-TEXT packs and then into the sub-channel entries that
 * carry them. Build walks the blocks in use type by type; each item found is cut into payload
 * pieces, and new_pack stores them while counting packs and sequence numbers in the size areas.
 * The size information comes next because it needs the final counts, then the CRCs over finished
 * packs, and the entries last because they copy the pack bytes.
 */
#include "disc/cd_text.h"

#include <algorithm>
#include <cstring>

#include "disc/sub_code_crc.h"
#include "disc/track_list.h"

namespace qr::disc {
namespace {

constexpr size_t area_counts = 4;     // pack counts of types 80h-8Fh
constexpr size_t area_last_seq = 20;  // last sequence number of blocks 0-7
constexpr size_t area_language = 28;  // language codes of blocks 0-7
// A 36-byte size area fills exactly three 12-byte payloads.
constexpr int size_info_packs = 3;

// Any other type becomes 80h, which keeps type - 0x80 a valid index into the 16 pack counts.
uint8_t pack_type(uint8_t type) { return type >= 0x80 && type <= 0x8F ? type : 0x80; }

}  // namespace

CdTextItem CdTextItem::Text(uint8_t type, uint8_t block, const std::string& text) {
  CdTextItem item;
  item.type = type;
  item.block = block;
  item.data.assign(text.begin(), text.end());
  item.data.push_back(0);
  return item;
}

// An empty text leaves just the two code bytes; "Jazz" gives 2 + 4 + 1 = 7 bytes.
CdTextItem CdTextItem::Genre(uint8_t block, uint16_t code, const std::string& text) {
  CdTextItem item;
  item.binary = true;
  item.type = cd_text_genre;
  item.block = block;
  // Sized once and filled in place: the zero after a text is the one the sizing put there.
  item.data.assign(2 + (text.empty() ? 0 : text.size() + 1), 0);
  item.data[0] = uint8_t(code >> 8);
  item.data[1] = uint8_t(code);
  std::copy(text.begin(), text.end(), item.data.begin() + 2);
  return item;
}

int TrackListTextSource::TrackCount() const { return int(list_.TrackCount()); }

bool CCdTextEncoder::binary_type(uint8_t type) {
  return type == cd_text_genre || type == cd_text_toc || type == cd_text_toc2 ||
         type == cd_text_size_info;
}

bool CCdTextEncoder::per_track(uint8_t type) {
  return (type >= 0x80 && type <= 0x85) || type == cd_text_upc_isrc;
}

bool CCdTextEncoder::Build() {
  packs_.clear();
  entries_.clear();
  areas_ = {};
  // Counts as a full pack, so the first text has to open a new one.
  used_ = cd_text_payload;
  for (int block = 0; block < cd_text_blocks; ++block) {
    if (source_.LanguageCode(block) < 0) continue;
    sequence_ = 0;
    for (int type = 0x80; type <= 0x89; ++type) add_type_for_block(block, uint8_t(type));
    add_type_for_block(block, cd_text_upc_isrc);
  }
  add_size_information();
  for (cd_text_pack& pack : packs_) {
    const uint16_t crc = uint16_t(~sub_code_crc(pack.data(), 16));
    pack[16] = uint8_t(crc >> 8);
    pack[17] = uint8_t(crc);
  }
  build_entries();
  return true;
}

// Once one track has an item of its own, tracks without one get the disc's, if there is one. If no
// track has any, the disc's item stands alone.
void CCdTextEncoder::add_type_for_block(int block, uint8_t type) {
  const CdTextItem* disc = source_.Item(0, block, type);
  if (disc) add_item(0, block, *disc);
  if (!per_track(type)) return;
  const int tracks = source_.TrackCount();
  int with_item = 0;
  for (int t = 1; t <= tracks; ++t) with_item += source_.Item(t, block, type) != nullptr;
  if (with_item == 0) return;
  if (type == cd_text_upc_isrc && !disc)
    add_item(0, block, CdTextItem::Text(type, uint8_t(block), ""));
  for (int t = 1; t <= tracks; ++t) {
    const CdTextItem* own = source_.Item(t, block, type);
    if (own || disc) add_item(t, block, own ? *own : *disc);
  }
}

cd_text_pack& CCdTextEncoder::new_pack(uint8_t type, uint8_t byte1, int block, int position,
                                       bool counted) {
  cd_text_pack pack{};
  pack[0] = type;
  pack[1] = byte1;
  pack[2] = uint8_t(sequence_++);
  // Block 2 at position 20 gives 2Fh: the position stops at 15.
  pack[3] = uint8_t((block & 7) << 4 | std::min(position, 15));
  // After every pack of its own and lower blocks, so the list stays ordered by block.
  size_t at = 0;
  while (at < packs_.size() && (packs_[at][3] >> 4 & 7) <= block) ++at;
  packs_.insert(packs_.begin() + long(at), pack);
  // Kept as an index because a later insert may move the packs in memory.
  current_ = at;
  used_ = 0;
  // Size information packs come uncounted, since add_size_information has already added them to
  // the totals.
  if (counted) {
    ++areas_[size_t(block)][area_counts + (type - 0x80)];
    for (size_area& area : areas_)
      area[area_last_seq + size_t(block)] = std::max(area[area_last_seq + size_t(block)], pack[2]);
  }
  return packs_[at];
}

void CCdTextEncoder::add_item(int track, int block, const CdTextItem& item, bool counted) {
  const uint8_t type = pack_type(item.type);
  const std::vector<uint8_t>& data = item.data;
  if (binary_type(type)) {
    // Rounds up, with at least one pack even for empty data: 25 bytes make 3 pieces.
    const size_t pieces =
        std::max<size_t>(1, (data.size() + cd_text_payload - 1) / cd_text_payload);
    for (size_t piece = 0; piece < pieces; ++piece) {
      uint8_t byte1 = uint8_t(piece);
      int position = 0;
      if (type == cd_text_genre) {
        byte1 = 0;
        // The two code bytes are not characters, so piece 1 starts at position 10.
        position = piece ? int(piece * 12 - 2) : 0;
      } else if (type == cd_text_toc) {
        byte1 = uint8_t(piece ? piece * 4 - 3 : 0);
      }
      cd_text_pack& pack = new_pack(type, byte1, block, position, counted);
      const size_t from = piece * cd_text_payload;
      const size_t n = std::min(cd_text_payload, data.size() - std::min(from, data.size()));
      if (n) std::memcpy(&pack[4], data.data() + from, n);
      // Marks the pack full, so no later text is appended to it.
      used_ = cd_text_payload;
    }
    return;
  }
  size_t at = 0;
  bool first = true;
  while (at < data.size()) {
    // A text may start in the room the previous one left, if type and block match. After a 4-byte
    // text, a 10-byte one puts 8 bytes there and 2 in a new pack with position 8. The shared pack
    // keeps the track number of the text that opened it.
    const bool continues = first && !packs_.empty() && used_ < cd_text_payload &&
                           packs_[current_][0] == type && (packs_[current_][3] >> 4 & 7) == block;
    if (!continues) new_pack(type, uint8_t(track), block, int(at), counted);
    first = false;
    const size_t n = std::min(cd_text_payload - used_, data.size() - at);
    std::memcpy(&packs_[current_][4 + used_], data.data() + at, n);
    used_ += n;
    at += n;
  }
}

void CCdTextEncoder::add_size_information() {
  if (packs_.empty()) return;
  bool has_packs[cd_text_blocks] = {};
  for (const cd_text_pack& pack : packs_) has_packs[pack[3] >> 4 & 7] = true;
  const uint8_t tracks = uint8_t(source_.TrackCount());
  // Every area lists the last sequence numbers and languages of all blocks, so all areas are
  // completed before the first is packed.
  for (int block = 0; block < cd_text_blocks; ++block) {
    size_area& area = areas_[size_t(block)];
    area[0] = 0;
    area[1] = 1;
    area[2] = tracks;
    if (!has_packs[block]) continue;
    for (size_area& each : areas_) {
      each[area_language + size_t(block)] = uint8_t(source_.LanguageCode(block));
      each[area_last_seq + size_t(block)] =
          uint8_t(each[area_last_seq + size_t(block)] + size_info_packs);
    }
    area[area_counts + 0x0F] = uint8_t(area[area_counts + 0x0F] + size_info_packs);
  }
  for (int block = 0; block < cd_text_blocks; ++block) {
    if (!has_packs[block]) continue;
    CdTextItem info;
    info.binary = true;
    info.type = cd_text_size_info;
    info.block = uint8_t(block);
    info.data.assign(areas_[size_t(block)].begin(), areas_[size_t(block)].end());
    // If the block's last counted pack was 9, the total is now 12 and these packs take 10, 11 and
    // 12.
    sequence_ = areas_[size_t(block)][area_last_seq + size_t(block)] - (size_info_packs - 1);
    add_item(0, block, info, false);
  }
}

void CCdTextEncoder::build_entries() {
  const size_t p = packs_.size();
  if (p == 0) return;
  // The fewest entries that end on a whole repetition: 8 packs need 2, 6 need 3 (two rounds), 5
  // need 5 (four rounds).
  const size_t count = p % 4 == 0 ? p / 4 : p % 4 == 2 ? p / 2 : p;
  size_t next = 0;
  for (size_t e = 0; e < count; ++e) {
    uint8_t packed[CSubChannelPW::rw_packed_size];
    for (size_t k = 0; k < 4; ++k, next = (next + 1) % p)
      std::memcpy(packed + k * cd_text_pack_size, packs_[next].data(), cd_text_pack_size);
    auto entry = std::make_unique<CSubChannelPW>();
    entry->MergeRW(packed);
    entries_.push_back(std::move(entry));
  }
}

}  // namespace qr::disc
