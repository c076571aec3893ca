/*
 * Splits a label's text into lines and works out where the block and each line in it go. The block
 * is cut to the label before it is aligned, so its offset is never negative.
 */
#include "desktop/controls/text_block.h"

#include <algorithm>

namespace qr::desktop {

// `<=` lets a last pass start at the end of the text, where it finds an empty line and drops it:
// "a\n\nb\n" gives "a" and "b".
std::vector<std::wstring> block_lines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

int offset(int inner, int outer, align how) {
  switch (how) {
    case align::centre:
      return (outer - inner) / 2;
    case align::end:
      return outer - inner;
    case align::start:
      break;
  }
  return 0;
}

}  // namespace

block_place place_block(int block_width, int block_height, int label_width, int label_height,
                        align horizontal, align vertical) {
  block_place place;
  place.width = std::min(block_width, label_width);
  place.height = std::min(block_height, label_height);
  // A block 30 wide centred in a label of 100 starts at 35; one of 120 is cut to 100 and starts at
  // 0.
  place.x = offset(place.width, label_width, horizontal);
  place.y = offset(place.height, label_height, vertical);
  return place;
}

int line_offset(int line_width, int block_width, align horizontal) {
  return offset(line_width, block_width, horizontal);
}

}  // namespace qr::desktop
