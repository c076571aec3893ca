#pragma once
// CCueSheet: a disc-at-once cue sheet, its check, the lead-in table of contents derived from
// it, and the sub-channel entry of every block from the lead-in start to the end of the
// lead-out, as a writer in raw mode sends them.
//
// A cue sheet (MMC SEND CUE SHEET) is a list of 8-byte entries:
//   0 control (high nibble) and ADR (low nibble); 1 track number (0 lead-in, AAh lead-out);
//   2 index; 3 data form; 4 serial copy management; 5-7 minutes, seconds, frames (binary).
// ADR 1 entries are positions; ADR 2 pairs carry the catalogue number and ADR 3 pairs a
// track's ISRC.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/msf.h"
#include "disc/sub_channel.h"

namespace qr::disc {

class CTrackList;

using cue_entry = std::array<uint8_t, 8>;

inline constexpr size_t cue_sheet_max_entries = 125;
inline constexpr uint8_t cue_lead_out = 0xAA;
inline constexpr uint8_t toc_point_first = 0xA0;
inline constexpr uint8_t toc_point_last = 0xA1;
inline constexpr uint8_t toc_point_lead_out = 0xA2;
// The lead-in's first block lies this many frames before its ATIP start time's frame count.
inline constexpr int32_t lead_in_frame_offset = 450150;

// Data forms of the cue sheet entries the writer builds.
enum cue_data_form : uint8_t {
  cue_form_audio = 0x00,
  cue_form_audio_generated = 0x01,
  cue_form_mode1 = 0x10,
  cue_form_mode1_generated = 0x14,
  cue_form_xa = 0x20,
  cue_form_xa_generated = 0x24,
  cue_form_mode2 = 0x30,
  cue_form_mode2_generated = 0x34,
};

// The cue sheet of a track list written disc-at-once: catalogue number, lead-in, each track
// (its ISRC, a 2-second pause before the first, index 1 at its start) and the lead-out.
// False when the list has no track or the sheet would exceed cue_sheet_max_entries.
bool build_cue_sheet(const CTrackList& list, std::vector<cue_entry>& sheet);
// The bytes each block of a data form carries from the host (0: the drive makes them).
uint32_t cue_form_block_size(uint8_t form);

class CCueSheet {
 public:
  // Where the check's diagnostics go (the library's trace).
  void SetTrace(std::function<void(const std::string&)> trace) { trace_ = std::move(trace); }
  const std::string& LastMessage() const { return message_; }

  // Prepares the generation for `entries` with entries made from `prototype` (P-Q or P-W).
  // `disc_type` is 00h, 10h or 20h; `lead_in_start` the disc's lead-in start time.
  bool InitDAO(const CSubChannel& prototype, uint8_t disc_type, const cue_entry* entries,
               size_t count, const CMsf& lead_in_start);
  // The entry for the block at `address` (the counters advance by one per call). The entry
  // stays owned by the sheet and changes with the next call.
  const CSubChannel& NextSubChannel(int32_t address);
  // For each of `count` blocks: 2352 bytes of `main` followed by the block's entry into
  // `output`; lead-in blocks of a P-W sheet also carry the CD-TEXT entries in turn.
  void BuildRawBlocks(int32_t& address, const uint8_t* main, uint32_t count, uint8_t* output);
  // The CD-TEXT entries put into the R-W bits of the lead-in (not owned; may be empty).
  void SetLeadInText(const std::vector<std::unique_ptr<CSubChannelPW>>* text) { text_ = text; }

  size_t SubChannelSize() const { return position_ ? position_->GetSize() : 0; }
  const std::vector<std::unique_ptr<CSubChannel>>& Toc() const { return toc_; }
  int32_t AbsoluteCounter() const { return absolute_; }
  bool InLeadIn() const { return current_ < cue_.size() && cue_[current_][1] == 0; }

 private:
  bool fail(const std::string& message);
  // "<text><entry><end>": a diagnostic naming a cue sheet entry by its position.
  static std::string at_entry(const char* text, int entry, const char* end = "\n");
  bool check();
  void build_toc();
  void advance();
  // The start of the ADR 1 entry of (track, index) as an address; -1 when absent.
  int32_t start_of(uint8_t track, uint8_t index) const;
  size_t next_position_after(size_t at) const;
  static int32_t entry_address(const cue_entry& e);
  static bool is_position(const cue_entry& e) { return (e[0] & 0x0F) == 1; }

  std::function<void(const std::string&)> trace_;
  std::string message_;
  const std::vector<std::unique_ptr<CSubChannelPW>>* text_ = nullptr;
  size_t text_next_ = 0;

  std::vector<cue_entry> cue_;  // the entries and one all-zero entry
  int disc_type_ = 0;
  int first_track_ = 0, last_track_ = 0;
  CMsf lead_out_;
  uint8_t first_control_ = 0, last_control_ = 0, lead_out_control_ = 0;
  size_t lead_in_ = 0;
  size_t current_ = 0;
  int32_t relative_ = 0;
  int32_t absolute_ = 0;
  int32_t next_cue_start_ = 0;
  int32_t next_index1_ = 0;
  std::vector<std::unique_ptr<CSubChannel>> toc_;
  size_t toc_index_ = 0;
  int toc_repeat_ = 0;
  std::unique_ptr<CSubChannel> mcn_, isrc_, position_;
  bool has_mcn_ = false, mcn_pending_ = false;
  bool has_isrc_ = false, isrc_pending_ = false;
};

}  // namespace qr::disc
