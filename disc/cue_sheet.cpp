/*
 * Turns a track list into a cue sheet and, for raw writing, a cue sheet into the sub-channel data
 * of each block. InitDAO checks the sheet and builds the table of contents from it; BuildRawBlocks
 * then asks NextSubChannel for one entry per block. The place in the sheet and the running times
 * live in the object and move on with each call, so blocks must be asked for in order, without
 * gaps, from the lead-in start given to InitDAO. Sheet times start 150 frames ahead of block
 * address 0.
 */
#include "disc/cue_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disc/mcn_isrc.h"
#include "disc/track_list.h"

namespace qr::disc {
namespace {

constexpr int toc_repeats = 3;            // each TOC entry serves three blocks in turn
constexpr int32_t mcn_period = 90;        // the MCN falls on every 90th block...
constexpr int32_t isrc_phase = 50;        // ...and a track's ISRC 50 blocks later
constexpr int32_t lead_out_steady = 150;  // P stays on for the lead-out's first 2 seconds,
constexpr int32_t lead_out_flash = 19;    // then flashes 19 blocks on, 19 off

// The first byte holds the control bits above and the entry's kind below: 1 position, 2 catalog
// number, 3 ISRC.
uint8_t adr(const cue_entry& e) { return e[0] & 0x0F; }

// The audio flags count for data kind 0 alone; the other kinds give 0x4. A data track that may be
// copied yields 0x4 | 0x2 = 0x6.
uint8_t control_of(const CTrack& track) {
  uint8_t control = track.GetDataKind() == 0
                        ? uint8_t((track.FourChannel() ? 0x8 : 0) | (track.PreEmphasis() ? 0x1 : 0))
                        : 0x4;
  return uint8_t(control | (track.CopyPermitted() ? 0x2 : 0));
}

// The data form of a track's blocks, or of the lead-in and lead-out the drive makes for it.
uint8_t form_of(const CTrack& track, bool generated) {
  switch (track.GetDataKind()) {
    case 0:
      return generated ? cue_form_audio_generated : cue_form_audio;
    case 2:
    case 7:
      return generated ? cue_form_mode1_generated : cue_form_mode1;
    case 3:
      return generated ? cue_form_mode2_generated : cue_form_mode2;
    default:
      return generated ? cue_form_xa_generated : cue_form_xa;
  }
}

cue_entry position(uint8_t control, uint8_t track, uint8_t index, uint8_t form, uint32_t frames) {
  const CMsf time(frames);
  return {uint8_t(control << 4 | 1),
          track,
          index,
          form,
          0,
          uint8_t(time.Minutes()),
          uint8_t(time.Seconds()),
          uint8_t(time.FrameOfSecond())};
}

}  // namespace

// CCueSheet::check relies on this order: catalog number pair, lead-in, tracks, lead-out. Track
// starts must be final before the call. The result is false for an empty list and for a sheet over
// the limit, which is still filled.
bool build_cue_sheet(const CTrackList& list, std::vector<cue_entry>& sheet) {
  sheet.clear();
  if (list.TrackCount() == 0) return false;
  const CTrack& first = *list.GetTrack(1);
  const CTrack& last = *list.GetTrack(int(list.TrackCount()));
  const uint8_t first_control = control_of(first);
  if (list.McnValid()) {
    cue_entry a{uint8_t(first_control << 4 | 2)}, b{uint8_t(first_control << 4 | 2)};
    for (int i = 0; i < 7; ++i) a[size_t(1 + i)] = uint8_t('0' + list.McnDigit(i));
    for (int i = 0; i < 6; ++i) b[size_t(1 + i)] = uint8_t('0' + list.McnDigit(7 + i));
    sheet.push_back(a);
    sheet.push_back(b);
  }
  sheet.push_back(position(first_control, 0, 0, form_of(first, true), 0));
  for (CTrack* track : list.GetTracks()) {
    const uint8_t control = control_of(*track);
    const uint8_t number = uint8_t(track->GetTrackNumber());
    // The pair goes ahead of the track's position entries, because advance() looks for it when the
    // track begins; the 12 characters are split 6 and 6.
    if (track->IsrcValid()) {
      const std::string isrc = track->GetISRC();
      cue_entry a{uint8_t(control << 4 | 3), number}, b{uint8_t(control << 4 | 3), number};
      for (size_t i = 0; i < 6; ++i) {
        a[2 + i] = uint8_t(isrc[i]);
        b[2 + i] = uint8_t(isrc[6 + i]);
      }
      sheet.push_back(a);
      sheet.push_back(b);
    }
    const uint32_t start = track->GetStart().Frames() + CMsf::pregap_frames;
    // The first track alone gets an index 0. With its start at frame 0, index 0 lies at 00:00:00
    // and index 1 at 00:02:00.
    if (track == &first)
      sheet.push_back(
          position(control, number, 0, form_of(*track, false), start - CMsf::pregap_frames));
    sheet.push_back(position(control, number, 1, form_of(*track, false), start));
  }
  sheet.push_back(position(control_of(last), cue_lead_out, 1, form_of(last, true),
                           last.GetEnd().Frames() + CMsf::pregap_frames));
  return sheet.size() <= cue_sheet_max_entries;
}

uint32_t cue_form_block_size(uint8_t form) {
  switch (form & 0x3F) {
    case cue_form_audio:
    case 0x11:  // mode 1, raw
    case 0x31:  // mode 2, raw
      return 2352;
    case cue_form_mode1:
    case cue_form_xa:
      return 2048;
    case cue_form_mode2:
      return 2336;
    default:
      return 0;
  }
}

bool CCueSheet::fail(const std::string& message) {
  message_ = message;
  if (trace_) trace_(message_);
  return false;
}

std::string CCueSheet::at_entry(const char* text, int entry, const char* end) {
  return text + std::to_string(entry) + end;
}

int32_t CCueSheet::entry_address(const cue_entry& e) {
  // 00:00:00 gives -150 and 00:02:00 gives 0.
  return int32_t(CMsf(e[5], e[6], e[7]).Frames()) - CMsf::pregap_frames;
}

// One pass both checks the sheet and collects what build_toc and advance() need. The blank entry
// InitDAO appends is left out of `count`.
bool CCueSheet::check() {
  const size_t count = cue_.size() - 1;
  bool lead_in_found = false;
  bool index1_seen = false;
  int last_index = -1;
  for (size_t i = 0; i < count; ++i) {
    const cue_entry& e = cue_[i];
    const int at = int(i);
    switch (adr(e)) {
      case 1: {
        if (e[5] >= 100 || e[6] >= 60 || e[7] > 74)
          return fail(at_entry("Illegal time field value at cue sheet entry: ", at));
        const uint8_t track = e[1];
        if (track == 0) {
          if (!(i == 0 || (i == 2 && has_mcn_)))
            return fail(at_entry("Illegal track number at cue sheet entry: ", at));
          lead_in_ = i;
          lead_in_found = true;
        } else if (track == cue_lead_out) {
          if (i != count - 1)
            return fail(at_entry("Illegal track number at cue sheet entry: ", at));
          // No track follows the last one to check it, so its missing index 1 shows up here.
          if (first_track_ && !index1_seen)
            return fail(at_entry("Illegal track number at cue sheet entry: ", at));
          lead_out_ = CMsf(e[5], e[6], e[7]);
          lead_out_control_ = e[0] >> 4;
        } else if (track > 99) {
          return fail(at_entry("Illegal track number at cue sheet entry: ", at));
        } else {
          // The table of contents has one entry per track from the first to the last: the
          // tracks must follow each other one by one, each with its index 1 once, and the
          // indexes of a track must increase.
          if (first_track_ == 0) {
            first_track_ = track;
            first_control_ = e[0] >> 4;
          } else if (track != last_track_) {
            // A new track must have the next number, and the one before must have had its index 1:
            // tracks 1, 2, 4 fail at 4.
            if (track != last_track_ + 1 || !index1_seen)
              return fail(at_entry("Illegal track number at cue sheet entry: ", at));
            index1_seen = false;
            last_index = -1;
          }
          // Indexes must rise strictly, which also rules out a second index 1; last_index is -1 at
          // a track's start so that index 0 passes.
          if (int(e[2]) <= last_index)
            return fail(at_entry("Illegal index at cue sheet entry: ", at));
          last_index = e[2];
          index1_seen = index1_seen || e[2] == 1;
          last_track_ = track;
          last_control_ = e[0] >> 4;
        }
        break;
      }
      case 2: {
        if (i != 0) return fail("Catalog number must be first cue sheet entry.\n");
        if (count < 2 || adr(cue_[1]) != 2) return fail("Missing second catalog number entry.\n");
        uint8_t digits[13];
        for (size_t k = 0; k < 7; ++k) digits[k] = cue_[0][1 + k];
        for (size_t k = 0; k < 6; ++k) digits[7 + k] = cue_[1][1 + k];
        mcn_->SetMCN(digits);
        has_mcn_ = true;
        ++i;
        break;
      }
      case 3:
        if (i + 1 >= count || adr(cue_[i + 1]) != 3)
          return fail("Missing second ISRC code entry.\n");
        ++i;
        break;
      default:
        return fail(at_entry("Illegal adr field at cue sheet entry: ", at, ".\n"));
    }
  }
  if (!lead_in_found) return fail("Cue sheet contains no lead-in entry.\n");
  if (lead_out_.Frames() == 0) return fail("Cue sheet contains no lead-out entry.\n");
  if (first_track_ == 0) return fail("Cue sheet contains no data track.\n");
  return true;
}

// Makes one entry for each track's index 1, then the first-track, last-track and lead-out points:
// two tracks give five entries, which NextSubChannel sends three times each, so they repeat every
// 15 blocks of the lead-in.
void CCueSheet::build_toc() {
  const CSubChannel& proto = *position_;
  toc_.clear();
  const auto add = [&](uint8_t control, uint8_t point) -> CSubChannel& {
    toc_.push_back(proto.Create(sub_kind_toc));
    CSubChannel& entry = *toc_.back();
    entry.SetControl(control);
    entry.SetPoint(point);
    return entry;
  };
  for (size_t i = 0; i + 1 < cue_.size() && cue_[i][1] != cue_lead_out; ++i) {
    const cue_entry& e = cue_[i];
    if (adr(e) != 1 || e[1] < 1 || e[1] > 99 || e[2] != 1) continue;
    CSubChannel& entry = add(e[0] >> 4, e[1]);
    entry.SetPMin(e[5]);
    entry.SetPSec(e[6]);
    entry.SetPFrame(e[7]);
  }
  add(first_control_, toc_point_first).SetPMin(first_track_);
  toc_.back()->SetPSec(disc_type_);
  add(last_control_, toc_point_last).SetPMin(last_track_);
  CSubChannel& lead_out = add(lead_out_control_, toc_point_lead_out);
  lead_out.SetPMin(lead_out_.Minutes());
  lead_out.SetPSec(lead_out_.Seconds());
  lead_out.SetPFrame(lead_out_.FrameOfSecond());
}

// Resets the earlier state, so one object can serve several writes. An empty sheet is accepted and
// leaves no table of contents. `lead_in_start` must match the address of the first block built,
// since absolute_ counts on from here by itself.
bool CCueSheet::InitDAO(const CSubChannel& prototype, uint8_t disc_type, const cue_entry* entries,
                        size_t count, const CMsf& lead_in_start) {
  message_.clear();
  switch (disc_type) {
    case 0x00:
      disc_type_ = 0;
      break;
    case 0x10:
      disc_type_ = 10;
      break;
    case 0x20:
      disc_type_ = 20;
      break;
    default:
      return fail("Illegal disc type.\n");
  }
  cue_.clear();
  toc_.clear();
  first_track_ = last_track_ = 0;
  lead_out_ = CMsf();
  first_control_ = last_control_ = lead_out_control_ = 0;
  has_mcn_ = mcn_pending_ = has_isrc_ = isrc_pending_ = false;
  text_next_ = 0;
  current_ = lead_in_ = 0;
  absolute_ = relative_ = next_cue_start_ = next_index1_ = 0;
  position_ = prototype.Create(sub_kind_position);
  mcn_ = prototype.Create(sub_kind_mcn);
  isrc_ = prototype.Create(sub_kind_isrc);
  if (count == 0) return true;
  cue_.assign(entries, entries + count);
  // A blank last entry lets the searches look one entry ahead without leaving the sheet.
  cue_.push_back(cue_entry{});
  if (!check()) return false;
  build_toc();
  absolute_ = int32_t(lead_in_start.Frames()) - lead_in_frame_offset;
  relative_ = 0;
  toc_index_ = 0;
  toc_repeat_ = 0;
  current_ = lead_in_;
  next_cue_start_ = entry_address(cue_[next_position_after(lead_in_)]);
  next_index1_ = start_of(uint8_t(first_track_), 1);
  return true;
}

// With no position entry left this gives the index of the blank last entry, which advance() takes
// as the end.
size_t CCueSheet::next_position_after(size_t at) const {
  size_t next = at + 1;
  while (next + 1 < cue_.size() && !is_position(cue_[next])) ++next;
  return next;
}

int32_t CCueSheet::start_of(uint8_t track, uint8_t index) const {
  for (size_t i = 0; i + 1 < cue_.size(); ++i) {
    const cue_entry& e = cue_[i];
    if (is_position(e) && e[1] == track && (e[2] == index || track == cue_lead_out))
      return entry_address(e);
  }
  return -1;
}

void CCueSheet::advance() {
  const size_t next = next_position_after(current_);
  if (next + 1 >= cue_.size()) return;
  const cue_entry& e = cue_[next];
  if (e[1] != cue_[current_][1]) {
    has_isrc_ = false;
    for (size_t j = current_ + 1; j + 1 < cue_.size(); ++j) {
      // The first ISRC pair ahead decides: if track 2 starts and the pair found belongs to track
      // 3, track 2 has none.
      if (adr(cue_[j]) != 3) continue;
      if (cue_[j][1] == e[1] && adr(cue_[j + 1]) == 3) {
        char text[isrc_length + 1] = {};
        for (size_t k = 0; k < 6; ++k) {
          text[k] = char(cue_[j][2 + k]);
          text[6 + k] = char(cue_[j + 1][2 + k]);
        }
        isrc_->SetISRC(text);
        has_isrc_ = true;
      }
      break;
    }
    isrc_pending_ = false;
  }
  // A pause starts at minus its length: index 0 at -150 with index 1 at 0 gives -150, which counts
  // up to 0 at the track's start.
  relative_ = e[2] != 0 ? 0 : entry_address(e) - start_of(e[1], 1);
  current_ = next;
  const uint8_t control = e[0] >> 4;
  position_->SetControl(control);
  position_->SetTrackNumber(e[1]);
  position_->SetIndex(e[2]);
  if (has_mcn_) mcn_->SetControl(control);
  if (has_isrc_) isrc_->SetControl(control);
  if (e[1] == cue_lead_out) return;
  next_cue_start_ = entry_address(cue_[next_position_after(current_)]);
  // Left alone at index 0, so that during a pause it still names the index 1 to come.
  if (e[2] == 1)
    next_index1_ = e[1] == last_track_ ? start_of(cue_lead_out, 1) : start_of(uint8_t(e[1] + 1), 1);
}

// The entry returned is changed by later calls, so the caller must copy it before the next one.
// `address` serves to find the index boundaries; the times come from the object's own counters.
const CSubChannel& CCueSheet::NextSubChannel(int32_t address) {
  const bool boundary = !cue_.empty() && address == next_cue_start_;
  if (boundary) advance();
  CSubChannel* entry = position_.get();
  if (InLeadIn() && !toc_.empty()) {
    entry = toc_[toc_index_].get();
    entry->SetRelativeTime(uint32_t(relative_));
    entry->SetP(false);
    if (++toc_repeat_ == toc_repeats) {
      toc_repeat_ = 0;
      toc_index_ = (toc_index_ + 1) % toc_.size();
    }
  } else {
    // The second modulo brings negative addresses into range: -150 gives -60, then 30, so the
    // catalog number first falls due at -90.
    const int32_t phase = (absolute_ % mcn_period + mcn_period) % mcn_period;
    const uint32_t absolute_time = uint32_t(absolute_ + CMsf::pregap_frames);
    // A block on an index boundary has to carry the position, so a code due there waits for the
    // next block: a catalog number due at 0, where the first track starts, goes out at 1.
    const auto take = [&](bool has, bool due, bool& pending, CSubChannel* special) {
      if (entry != position_.get() || !has || !(due || pending)) return;
      pending = boundary;
      if (boundary) return;
      entry = special;
      entry->SetAFrame(CMsf(absolute_time).FrameOfSecond());
    };
    take(has_mcn_, phase == 0, mcn_pending_, mcn_.get());
    take(has_isrc_, phase == isrc_phase, isrc_pending_, isrc_.get());
    if (entry == position_.get()) {
      // relative_ is negative in a pause, so the time shown counts down to the track's start.
      entry->SetRelativeTime(uint32_t(std::abs(relative_)));
      entry->SetZero();
      entry->SetAbsoluteTime(absolute_time);
    }
    const bool lead_out = !cue_.empty() && cue_[current_][1] == cue_lead_out;
    // P is on for the 150 blocks before an index 1 and on its first block. By then advance() has
    // moved next_index1_ on, so relative_ == 0 covers that block.
    bool p = relative_ == 0 ||
             (absolute_ >= next_index1_ - CMsf::pregap_frames && absolute_ <= next_index1_);
    // In the lead-out P is on through block 168, off for 169 to 187, and on again from 188.
    if (lead_out)
      p = relative_ < lead_out_steady ||
          (relative_ - lead_out_steady) % (2 * lead_out_flash) < lead_out_flash;
    entry->SetP(p);
  }
  ++absolute_;
  ++relative_;
  // The checksum covers the fields set above and therefore comes last.
  entry->ComputeCRC();
  return *entry;
}

void CCueSheet::BuildRawBlocks(int32_t& address, const uint8_t* main, uint32_t count,
                               uint8_t* output) {
  const size_t sub = SubChannelSize();
  const size_t raw = 2352 + sub;
  for (uint32_t b = 0; b < count; ++b, ++address) {
    const CSubChannel& entry = NextSubChannel(address);
    uint8_t* out = output + b * raw;
    std::memcpy(out, main + size_t(b) * 2352, 2352);
    std::memcpy(out + 2352, entry.GetData(), sub);
    // CD-TEXT uses the six low bits of each sub-channel byte, so P and Q in the top two stay as
    // built. It needs the P-W form, and its entries start over when they run out before the
    // lead-in does.
    if (InLeadIn() && text_ && !text_->empty() && sub == CSubChannelPW::size) {
      const uint8_t* rw = (*text_)[text_next_++ % text_->size()]->GetData();
      for (size_t i = 0; i < sub; ++i) out[2352 + i] |= rw[i] & 0x3F;
    }
  }
}

}  // namespace qr::disc
