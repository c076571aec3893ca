#pragma once
// What a tape open text and a mode text ask for.
//
// Open text: words separated by tabs (blanks around a word and double quotes dropped, at
// most 512 words): the drive name (a matched drive's or a changer's; empty for the first
// drive), the slot list ("2-4,7": 1-based storage slots, single or first-last), then
// "append" (any case) and "set:<n>". Mode text: "w" write, "a" write behind the last set,
// "r" read (a set number may follow), "i" inquiry.

#include <string>
#include <vector>

namespace qr {

// A range of storage slots, 0-based. last 0 stands for a single slot, so a range written to
// end at slot 1 ("3-1") loads its first slot only.
struct slot_range {
  int first = 0;
  int last = 0;
  int current = 0;
};

class slot_list {
 public:
  bool empty() const { return ranges_.empty(); }
  void add(slot_range r) { ranges_.push_back(r); }
  void clear() {
    ranges_.clear();
    at_ = 0;
  }
  const std::vector<slot_range>& ranges() const { return ranges_; }
  // The first slot of the first range; -1 when there is none.
  int start();
  // Steps from the current slot towards the range's last slot (downwards when last is not
  // above first), then to the next range; -1 when no range is left.
  int step();
  int current() const;

 private:
  std::vector<slot_range> ranges_;
  size_t at_ = 0;
};

struct open_request {
  std::string drive;
  slot_list slots;
  bool append = false;
  int set_number = 0;
};

// False when a slot list was given but yields no slot.
bool parse_open_text(const std::string& text, open_request& out);
// The stream mode (mode_read, mode_write, mode_inquiry), 0 when not recognised; "a" sets
// `append`, "r<n>" the set number.
int parse_mode_text(const std::string& text, bool& append, int& set_number);

}  // namespace qr
