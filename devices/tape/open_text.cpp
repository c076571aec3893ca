/*
 * Turns an open text and a mode text into the drive, slots, flags and set number that a stream
 * works with. The open text is cut at tabs, its first two words are taken by position, and the
 * slot word becomes ranges in the request's slot list. That list is walked with start() and then
 * step(), which keep their place in the list until -1 ends the walk.
 */
#include "devices/tape/open_text.h"

#include <strings.h>

#include <cctype>

#include "devices/tape/tape_codes.h"

namespace qr {
namespace {

constexpr size_t most_words = 512;

// Empty words are kept because the first two are told apart by position: a text starting with a
// tab names no drive but can still give slots. Text beyond the word limit is dropped.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t from = 0;
  while (words.size() < most_words) {
    const size_t tab = text.find('\t', from);
    std::string w = text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
    std::string clean;
    for (char c : w)
      if (c != '"') clean += c;
    const size_t a = clean.find_first_not_of(' ');
    const size_t b = clean.find_last_not_of(' ');
    words.push_back(a == std::string::npos ? std::string() : clean.substr(a, b - a + 1));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  return words;
}

// The value of the decimal digits in `text`, other characters skipped.
int digits_value(const std::string& text) {
  long v = 0;
  for (char c : text) {
    // Once v has nine digits the rest are ignored, so the result is at most 999999999 and fits an
    // int.
    if (c >= '0' && c <= '9' && v < 100000000) v = v * 10 + (c - '0');
  }
  return int(v);
}

bool parse_slots(const std::string& text, slot_list& slots) {
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos
                                                                         : comma - from);
    const size_t dash = item.find('-');
    const int first = digits_value(item.substr(0, dash));
    const int last = dash == std::string::npos ? 0 : digits_value(item.substr(dash + 1));
    // "2-4,7" gives {1,3,1} and {6,0,6}; an item whose first number is 0 or missing is skipped.
    if (first > 0) slots.add({first - 1, last > 0 ? last - 1 : 0, first - 1});
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return !slots.empty();
}

}  // namespace

int slot_list::start() {
  at_ = 0;
  if (ranges_.empty()) return -1;
  ranges_[0].current = ranges_[0].first;
  return ranges_[0].current;
}

int slot_list::step() {
  while (at_ < ranges_.size()) {
    slot_range& r = ranges_[at_];
    if (r.last != 0) {
      const bool up = r.last > r.first;
      r.current += up ? 1 : -1;
      // "4-2" goes 3, 2, 1 and then leaves the range; equal ends, as in "2-2", fail here at once,
      // so that slot comes up once.
      if (up ? r.current <= r.last : r.current >= r.last) return r.current;
    }
    if (++at_ == ranges_.size()) break;
    ranges_[at_].current = ranges_[at_].first;
    return ranges_[at_].current;
  }
  return -1;
}

int slot_list::current() const {
  return at_ < ranges_.size() ? ranges_[at_].current : -1;
}

bool parse_open_text(const std::string& text, open_request& out) {
  out = open_request{};
  const std::vector<std::string> words = split_words(text);
  int n = 0;
  for (const std::string& w : words) {
    if (n == 0) {
      out.drive = w;
    } else if (n == 1) {
      if (!w.empty() && !parse_slots(w, out.slots)) return false;
    } else if (w.rfind("set:", 0) == 0) {
      out.set_number = digits_value(w.substr(4));
    } else if (strcasecmp(w.c_str(), "append") == 0) {
      out.append = true;
    }
    ++n;
  }
  return true;
}

// Only the first letter decides the mode. `append` and `set_number` are written only when the text
// asks for them, so the caller sets their defaults.
int parse_mode_text(const std::string& text, bool& append, int& set_number) {
  if (text.empty()) return 0;
  switch (text[0]) {
    case 'w':
      return mode_write;
    case 'a':
      append = true;
      return mode_write;
    case 'r':
      if (text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[1])))
        set_number = digits_value(text.substr(1));
      return mode_read;
    case 'i':
      return mode_inquiry;
    default:
      return 0;
  }
}

}  // namespace qr
