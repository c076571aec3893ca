#pragma once
// How a label lays out its text: the text's lines (split at line feeds, empty lines dropped)
// form one block, as wide as the widest line and as high as the tallest line times the number
// of lines; the block is placed in the label by the label's alignment and cut to its size.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

enum class align { start, centre, end };  // left/top, centre, right/bottom

std::vector<std::wstring> block_lines(std::wstring_view text);

struct block_size {
  int width = 0;
  int height = 0;     // the whole block
  int line_height = 0;  // every line's slot
};
// `measure` gives a line's width and height in the label's font.
template <class Measure>
block_size measure_block(const std::vector<std::wstring>& lines, Measure measure) {
  block_size size;
  for (const std::wstring& line : lines) {
    const auto [w, h] = measure(line);
    if (w > size.width) size.width = w;
    if (h > size.line_height) size.line_height = h;
  }
  size.height = size.line_height * int(lines.size());
  return size;
}

// The block's place in a label of `label_width` x `label_height`: its top-left corner and its
// size after cutting.
struct block_place {
  int x = 0, y = 0, width = 0, height = 0;
};
block_place place_block(int block_width, int block_height, int label_width, int label_height,
                        align horizontal, align vertical);

// Where a line of `line_width` starts inside a block of `block_width`.
int line_offset(int line_width, int block_width, align horizontal);

}  // namespace qr::desktop
