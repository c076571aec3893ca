/*
 * Keeps an ordered list of track pointers and plays the tracks back as one stream. Inserting,
 * removing and moving end in Renumber, so track numbers and start addresses follow the vector's
 * order. Open starts the first track, Read drains the current one and steps to the next, and Close
 * drops it. In image file mode these three go to image_reader_ and leave the tracks alone.
 */
#include "disc/track_list.h"

#include <cctype>

namespace qr::disc {

CTrackList::~CTrackList() { Clear(); }

void CTrackList::Clear() {
  if (owns_tracks_)
    for (CTrack* t : tracks_) delete t;
  tracks_.clear();
  current_ = nullptr;
  cursor_ = 0;
}

bool CTrackList::InsertTrack(CTrack* track, int position) {
  if (!track) return false;
  // The sign is tested before the cast, since a negative position would turn into a huge size_t.
  // With three tracks, position 3 inserts before the last and 4 appends.
  if (position <= 0 || size_t(position) > tracks_.size())
    tracks_.push_back(track);
  else
    tracks_.insert(tracks_.begin() + (position - 1), track);
  Renumber();
  return true;
}

bool CTrackList::RemoveTrack(int n) {
  if (n < 1 || size_t(n) > tracks_.size()) return false;
  CTrack* track = tracks_[size_t(n - 1)];
  tracks_.erase(tracks_.begin() + (n - 1));
  if (owns_tracks_) delete track;
  Renumber();
  return true;
}

bool CTrackList::MoveTrack(int from, int to) {
  const int count = int(tracks_.size());
  if (from < 1 || from > count || to < 1 || to > count) return false;
  CTrack* track = tracks_[size_t(from - 1)];
  tracks_.erase(tracks_.begin() + (from - 1));
  // The erase has already shifted the later tracks, so `to` is the final position: moving 1 to 3
  // in A B C D gives B C D, then B C A D.
  tracks_.insert(tracks_.begin() + (to - 1), track);
  Renumber();
  return true;
}

CTrack* CTrackList::GetTrack(int n) const {
  return n >= 1 && size_t(n) <= tracks_.size() ? tracks_[size_t(n - 1)] : nullptr;
}

void CTrackList::Renumber() {
  uint32_t address = 0;
  uint16_t number = 1;
  for (CTrack* t : tracks_) {
    address = t->SetStartAddress(address);
    t->SetTrackNumber(number++);
  }
}

uint32_t CTrackList::ComputeTotalSize() {
  uint32_t blocks = 0;
  double bytes = 0;
  for (CTrack* t : tracks_) {
    blocks += t->GetLength().Frames();
    // Block sizes may differ between tracks, so bytes are summed per track. The cast comes before
    // the product because 2,300,000 frames of 2048 bytes exceed 32 bits.
    bytes += double(t->GetLength().Frames()) * t->GetBlockSize();
  }
  expected_ = bytes;
  return blocks;
}

bool CTrackList::open_track(size_t index) {
  cursor_ = index;
  current_ = index < tracks_.size() ? tracks_[index] : nullptr;
  return current_ && current_->Open(std::string());
}

bool CTrackList::Open(const std::string&) {
  if (image_file_mode_) return image_reader_.Open(image_file_);
  if (!open_track(0)) {
    current_ = nullptr;
    return false;
  }
  ComputeTotalSize();
  delivered_ = 0;
  return true;
}

size_t CTrackList::Read(uint8_t* buffer, size_t n, bool& stop) {
  if (image_file_mode_) return image_reader_.Read(buffer, n, stop);
  if (!current_) return 0;
  size_t got = current_->Read(buffer, n, stop);
  if (got == 0 && !stop) {
    current_->Close();
    // A following track that cannot be opened ends the stream early, which the reader must
    // not take for a complete disc.
    if (cursor_ + 1 < tracks_.size()) {
      if (!open_track(cursor_ + 1)) {
        stop = true;
        // open_track leaves current_ on the track that failed to open; clearing it makes later
        // reads return 0 and keeps Close away from that track.
        current_ = nullptr;
        return 0;
      }
      got = current_->Read(buffer, n, stop);
    } else {
      current_ = nullptr;
    }
  }
  delivered_ += double(got);
  return got;
}

bool CTrackList::Close() {
  if (image_file_mode_) {
    image_reader_.Close();
  } else if (current_) {
    current_->Close();
    current_ = nullptr;
  }
  delivered_ = 0;
  expected_ = 0;
  return true;
}

bool CTrackList::SetMCN(const std::string& text) {
  // Cleared first, so a refused text also invalidates the number set before it.
  mcn_valid_ = false;
  if (text.size() != 13) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  for (size_t i = 0; i < 13; ++i) mcn_digits_[i] = uint8_t(text[i] - '0');
  mcn_valid_ = true;
  return true;
}

const char* CTrackList::GetMCN() {
  if (!mcn_valid_) return nullptr;
  for (size_t i = 0; i < 13; ++i) mcn_out_[i] = char('0' + mcn_digits_[i]);
  mcn_out_[13] = 0;
  return mcn_out_;
}

int32_t CTrackList::FirstTrackKind() const {
  return tracks_.empty() ? 0 : tracks_.front()->GetDataKind();
}

int32_t CTrackList::LastTrackKind() const {
  return tracks_.empty() ? 0 : tracks_.back()->GetDataKind();
}

}  // namespace qr::disc
