#pragma once
// CD-TEXT: the disc's and tracks' texts in the R-W channels of the lead-in. CCdTextEncoder
// turns the items a source offers into packs of 18 bytes
//   0 type (80h-8Fh); 1 track number (binary types: piece number); 2 sequence number;
//   3 block number (bits 6-4) and character position (bits 3-0, at most 15);
//   4-15 payload; 16-17 CRC (sub_code_crc over bytes 0-15, inverted, high byte first)
// ordered by block, with the three size information packs (8Fh) closing each block, and spreads
// the repeated pack sequence over P-W sub-channel entries, four packs to an entry.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "disc/sub_channel.h"

namespace qr::disc {

class CTrackList;

enum cd_text_type : uint8_t {
  cd_text_title = 0x80,
  cd_text_genre = 0x87,
  cd_text_toc = 0x88,
  cd_text_toc2 = 0x89,
  cd_text_upc_isrc = 0x8E,
  cd_text_size_info = 0x8F,
};

inline constexpr size_t cd_text_pack_size = 18;
inline constexpr size_t cd_text_payload = 12;
inline constexpr int cd_text_blocks = 8;

using cd_text_pack = std::array<uint8_t, cd_text_pack_size>;

struct CdTextItem {
  bool binary = false;
  uint8_t type = cd_text_title;
  uint8_t block = 0;
  // A text item holds its characters and the terminating zero; a genre item the code in two
  // bytes and an optional zero-terminated text.
  std::vector<uint8_t> data;

  static CdTextItem Text(uint8_t type, uint8_t block, const std::string& text);
  // The genre code (high byte first) and an optional text with its zero.
  static CdTextItem Genre(uint8_t block, uint16_t code, const std::string& text);
  bool operator==(const CdTextItem& other) const = default;
};

// Where the encoder takes its items from.
class CdTextSource {
 public:
  virtual ~CdTextSource() = default;
  virtual int TrackCount() const = 0;
  // A negative code leaves the block unused.
  virtual int LanguageCode(int block) const = 0;
  // The item of (track, block, type), track 0 being the whole disc; null when there is none.
  virtual const CdTextItem* Item(int track, int block, uint8_t type) const = 0;
};

// What a track list offers: every block in language 0 and no items, so no CD-TEXT is written.
class TrackListTextSource : public CdTextSource {
 public:
  explicit TrackListTextSource(const CTrackList& list) : list_(list) {}
  int TrackCount() const override;
  int LanguageCode(int block) const override {
    (void)block;
    return 0;
  }
  const CdTextItem* Item(int track, int block, uint8_t type) const override {
    (void)track;
    (void)block;
    (void)type;
    return nullptr;
  }

 private:
  const CTrackList& list_;
};

class CCdTextEncoder {
 public:
  explicit CCdTextEncoder(const CdTextSource& source) : source_(source) {}

  // Builds the packs, their size information and CRCs, then the P-W entries. True.
  bool Build();
  const std::vector<cd_text_pack>& Packs() const { return packs_; }
  // The P-W entries for the lead-in (none without packs: the writer then drops CD-TEXT).
  const std::vector<std::unique_ptr<CSubChannelPW>>& GetEntries() const { return entries_; }

 private:
  using size_area = std::array<uint8_t, 36>;
  static bool per_track(uint8_t type);
  static bool binary_type(uint8_t type);

  void add_type_for_block(int block, uint8_t type);
  void add_item(int track, int block, const CdTextItem& item, bool counted = true);
  cd_text_pack& new_pack(uint8_t type, uint8_t byte1, int block, int position, bool counted);
  void add_size_information();
  void build_entries();

  const CdTextSource& source_;
  std::vector<cd_text_pack> packs_;
  size_t current_ = 0;             // index of the last pack made
  size_t used_ = cd_text_payload;  // payload bytes used in it
  int sequence_ = 0;
  std::array<size_area, cd_text_blocks> areas_{};
  std::vector<std::unique_ptr<CSubChannelPW>> entries_;
};

}  // namespace qr::disc
