/*
 * Models the disc in an emulated writer as a list of tracks with session and format flags, kept as
 * a small text file. Changes live in memory until save is called. Sequential media grow only at
 * the next writable address of an open track, while overwritable media are treated as a single
 * track from address 0. A track whose session number is above the closed-session count belongs to
 * the open session. Writers ask check_write first, then store the data, then call note_written.
 */
#include "platform/scsi/mmc_medium.h"

#include <unistd.h>

#include <cstdio>

namespace qr::scsi {
namespace {

// (79 * 60 + 59) * 75 + 69 = 359994 blocks, less the 150 of the pregap.
constexpr uint32_t cd_capacity = 359844;    // 79:59:69, an 80-minute disc
constexpr uint32_t dvd_capacity = 2295104;  // a single-layer 4.7 GB disc

constexpr std::pair<const char*, mmc_kind> kind_names[] = {
    {"cdr", mmc_kind::cdr},       {"cdrw", mmc_kind::cdrw},     {"cdrom", mmc_kind::cdrom},
    {"dvdrom", mmc_kind::dvdrom}, {"dvdr", mmc_kind::dvdr},     {"dvdrw", mmc_kind::dvdrw},
    {"dvdpr", mmc_kind::dvdpr},   {"dvdprw", mmc_kind::dvdprw}, {"dvdram", mmc_kind::dvdram}};

}  // namespace

// Leaves `kind` unchanged for an unknown name; load then fails.
bool mmc_kind_of(const std::string& name, mmc_kind& kind) {
  for (const auto& [text, k] : kind_names) {
    if (name == text) {
      kind = k;
      return true;
    }
  }
  return false;
}

const char* mmc_kind_name(mmc_kind kind) {
  for (const auto& [text, k] : kind_names)
    if (k == kind) return text;
  return "";
}

bool mmc_medium::is_cd() const {
  return kind_ == mmc_kind::cdr || kind_ == mmc_kind::cdrw || kind_ == mmc_kind::cdrom;
}
bool mmc_medium::erasable() const {
  return kind_ == mmc_kind::cdrw || kind_ == mmc_kind::dvdrw || kind_ == mmc_kind::dvdprw ||
         kind_ == mmc_kind::dvdram;
}
bool mmc_medium::recordable() const {
  return kind_ != mmc_kind::cdrom && kind_ != mmc_kind::dvdrom;
}
// Formatting moves a DVD-RW from the sequential rules to the overwritable ones, so the answer can
// change during the life of one disc.
bool mmc_medium::overwritable() const {
  return kind_ == mmc_kind::dvdprw || kind_ == mmc_kind::dvdram ||
         (kind_ == mmc_kind::dvdrw && formatted_);
}

// Reads the disc state; false means there is no state file or it is not usable. The kind is read
// first because the default capacity depends on it. Tracks are appended, so the object must start
// without any.
bool mmc_medium::load(const device_folder& folder) {
  key_values kv;
  if (!folder.has_file(mmc_medium_state)) return false;
  if (!kv.load(folder, mmc_medium_state) || !mmc_kind_of(kv.text("kind"), kind_))
    return false;
  const int64_t fallback = is_cd() ? cd_capacity : dvd_capacity;
  const int64_t capacity = kv.number("capacity", fallback);
  // Zero, negative values and those of 2^31 or more are replaced by the default for the kind.
  capacity_ = capacity > 0 && capacity < (int64_t(1) << 31) ? uint32_t(capacity) : fallback;
  closed_sessions_ = uint32_t(kv.number("closed_sessions"));
  finalized_ = kv.flag("finalized");
  formatted_ = kv.flag("formatted");
  bg_format_ = uint8_t(kv.number("bg_format") & 3);
  lead_in_ = kv.text("lead_in", "97:26:66");
  const int64_t count = kv.number("tracks");
  for (int64_t i = 1; i <= count && i <= 99; ++i) {
    unsigned session = 0, start = 0, reserved = 0, written = 0, closed = 0;
    const std::string text = kv.text("track" + std::to_string(i));
    // All five fields must be present. A track line missing from the file reads as empty text and
    // fails the load.
    if (std::sscanf(text.c_str(), "%u %u %u %u %u", &session, &start, &reserved, &written,
                    &closed) != 5)
      return false;
    tracks_.push_back({session, start, reserved, written, closed != 0, false});
  }
  return true;
}

bool mmc_medium::save(const device_folder& folder) const {
  key_values kv;
  kv.set("kind", mmc_kind_name(kind_));
  kv.set("capacity", int64_t(capacity_));
  kv.set("closed_sessions", int64_t(closed_sessions_));
  kv.set("finalized", int64_t(finalized_));
  kv.set("formatted", int64_t(formatted_));
  kv.set("bg_format", int64_t(bg_format_));
  kv.set("lead_in", lead_in_);
  kv.set("tracks", int64_t(tracks_.size()));
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const mmc_track& t = tracks_[i];
    char text[80];
    // The order must match the sscanf in load. "1 0 0 500 0" is session 1, start 0, no
    // reservation, 500 blocks written, still open.
    std::snprintf(text, sizeof text, "%u %u %u %u %d", t.session, t.start, t.reserved, t.written,
                  t.closed ? 1 : 0);
    kv.set("track" + std::to_string(i + 1), text);
  }
  return kv.save(folder, mmc_medium_state);
}

// Gives the tracks as a host sees them, which can be one more than are stored: a recordable disc
// also shows an invisible track where the next write would go.
std::vector<mmc_track> mmc_medium::visible_tracks() const {
  if (overwritable()) {
    const uint32_t used = used_blocks();
    return {{1, 0, capacity_, used, false, false}};
  }
  std::vector<mmc_track> list = tracks_;
  // An open last track without a reservation takes the next write itself, so no invisible track is
  // added behind it.
  const bool last_open_growing = !list.empty() && !list.back().closed && list.back().reserved == 0;
  if (recordable() && !finalized_ && !last_open_growing) {
    const uint32_t start = list.empty() ? 0 : list.back().end();
    list.push_back({closed_sessions_ + 1, start, 0, 0, false, true});
  }
  return list;
}

// For overwritable media this is the highest block reached; for the others it is the end of the
// last track.
uint32_t mmc_medium::used_blocks() const {
  if (overwritable()) {
    uint32_t used = 0;
    for (const auto& t : tracks_) used = std::max(used, t.start + t.written);
    return used;
  }
  return tracks_.empty() ? 0 : tracks_.back().end();
}

uint8_t mmc_medium::disc_status() const {
  if (!recordable() || finalized_) return status_complete;
  if (overwritable()) return formatted_ || !tracks_.empty() ? status_appendable : status_empty;
  if (tracks_.empty()) return status_empty;
  // With one closed session, a last track in session 2 makes the disc incomplete; a last track in
  // session 1 makes it appendable.
  return tracks_.back().session > closed_sessions_ ? status_incomplete : status_appendable;
}

uint8_t mmc_medium::last_session_status() const {
  if (!recordable() || finalized_) return status_complete;
  if (!tracks_.empty() && tracks_.back().session > closed_sessions_) return status_incomplete;
  return status_empty;
}

uint32_t mmc_medium::session_count() const {
  const uint32_t recorded = tracks_.empty() ? 0 : tracks_.back().session;
  if (!recordable() || finalized_ || overwritable()) return std::max<uint32_t>(recorded, 1);
  // Counts the session still to be written: after one closed session the answer is 2, even with no
  // track in the second.
  return std::max(recorded, closed_sessions_ + 1);
}

void mmc_medium::lead_in(uint8_t& m, uint8_t& s, uint8_t& f) const {
  // These values stand for any part the stored text does not supply.
  unsigned mm = 97, ss = 26, ff = 66;
  std::sscanf(lead_in_.c_str(), "%u:%u:%u", &mm, &ss, &ff);
  m = uint8_t(mm);
  s = uint8_t(ss);
  f = uint8_t(ff);
}

// Returns 0 when the write may go ahead, otherwise the additional sense code to report.
uint8_t mmc_medium::check_write(uint32_t address, uint32_t count) const {
  if (!recordable() || finalized_) return 0x21;
  // Summed in 64 bits so that a high address cannot wrap round and pass.
  if (uint64_t(address) + count > capacity_) return 0x21;
  if (overwritable()) return 0;
  // Uses the visible tracks, so a write at the start of the invisible one is accepted. With 100
  // blocks reserved and 90 written, 10 more fit and 11 are refused.
  for (const auto& t : visible_tracks()) {
    if (t.closed || t.next_writable() != address) continue;
    if (t.reserved && t.written + count > t.reserved) return 0x21;
    return 0;
  }
  return 0x21;
}

// Records blocks already written. It does not test the address again, so check_write must have
// accepted it.
void mmc_medium::note_written(uint32_t address, uint32_t count) {
  if (overwritable()) {
    tracks_.resize(1);
    // Only the highest end counts: 10 blocks at 50 give 60, and a later write at 0 leaves it at
    // 60.
    tracks_[0].written = std::max(tracks_[0].written, address + count);
    tracks_[0].reserved = 0;
    return;
  }
  for (auto& t : tracks_) {
    if (!t.closed && t.next_writable() == address) {
      t.written += count;
      return;
    }
  }
  // No stored track continues at this address, so the write fell on the invisible track, which now
  // becomes a real one in the open session.
  tracks_.push_back({closed_sessions_ + 1, address, 0, count, false, false});
}

bool mmc_medium::reserve(uint32_t blocks) {
  if (overwritable() || !recordable() || finalized_ || blocks == 0) return false;
  // Nothing can be reserved behind a track that is still growing, because its end is not fixed
  // yet.
  if (!tracks_.empty() && !tracks_.back().closed && tracks_.back().reserved == 0) return false;
  const uint32_t start = tracks_.empty() ? 0 : tracks_.back().end();
  if (uint64_t(start) + blocks > capacity_) return false;
  tracks_.push_back({closed_sessions_ + 1, start, blocks, 0, false, false});
  return true;
}

// Track numbers count from 1. Overwritable media have nothing to close, so the call succeeds there
// without a change.
bool mmc_medium::close_track(uint32_t number) {
  if (overwritable()) return number <= 1;
  if (number >= 1 && number <= tracks_.size()) {
    mmc_track& t = tracks_[number - 1];
    // Fixes the size of a track that had no reservation at what was written.
    if (t.reserved == 0) t.reserved = t.written;
    t.closed = true;
    return true;
  }
  // The empty invisible track after the last one closes as nothing.
  return number == tracks_.size() + 1 && !finalized_;
}

// Closes every track of the open session. However many there are, the session count rises by one,
// and it stays put when there were none. Finalizing takes effect either way.
void mmc_medium::close_session(bool finalize) {
  if (!overwritable()) {
    bool open_session = false;
    for (auto& t : tracks_) {
      if (t.session <= closed_sessions_) continue;
      if (t.reserved == 0) t.reserved = t.written;
      t.closed = true;
      open_session = true;
    }
    if (open_session) ++closed_sessions_;
  }
  if (finalize) finalized_ = true;
}

// Forgets all tracks and flags. The image is emptied only for a whole blank; otherwise its old
// bytes remain, with no track covering them.
void mmc_medium::blank(bool whole, const device_folder& folder) {
  tracks_.clear();
  closed_sessions_ = 0;
  finalized_ = false;
  formatted_ = false;
  bg_format_ = 0;
  if (whole) (void)folder.truncate_medium(mmc_medium_image);
}

// Keeps the track list and lifts finalization, so the disc can take writes again. Setting
// formatted_ is what makes overwritable() true for a DVD-RW.
void mmc_medium::format(bool overwrite) {
  if (overwrite) formatted_ = true;
  finalized_ = false;
}

}  // namespace qr::scsi
