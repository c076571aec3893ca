/*
 * Puts a title into title form by changing just the first letter of its words, and tests a title
 * by comparing it with its own result. Words are split at single blanks, and the length never
 * changes.
 */
#include "desktop/controls/title_case.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qr::desktop {
namespace {

constexpr std::array<std::string_view, 16> joining_words = {
    "a", "an", "and", "as", "at", "but", "by", "for", "from", "in", "of", "on", "or", "the",
    "to", "with"};

bool is_joining(std::string_view word) {
  std::string lower(word);
  // The cast matters: std::tolower is undefined for a negative char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return std::find(joining_words.begin(), joining_words.end(), lower) != joining_words.end();
}

}  // namespace

std::string title_case(std::string_view title) {
  std::string out(title);
  bool first = true;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find(' ', at), out.size());
    const std::string_view word(out.data() + at, end - at);
    // A word that does not begin with a letter leaves `first` set, so "- the end" becomes "- The
    // End".
    if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0]))) {
      const bool small = !first && is_joining(word);
      out[at] = char(small ? std::tolower(static_cast<unsigned char>(out[at]))
                           : std::toupper(static_cast<unsigned char>(out[at])));
      first = false;
    }
    // Steps over the blank, or past the end after the last word.
    at = end + 1;
  }
  return out;
}

bool is_title_case(std::string_view title) { return title_case(title) == title; }

}  // namespace qr::desktop
