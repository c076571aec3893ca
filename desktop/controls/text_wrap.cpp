/*
 * Wraps text greedily, one paragraph (the text between line feeds) at a time. wrap_paragraph
 * gathers words on a line while the joined line still measures within the width, and has
 * fitting_start cut a word that is too wide by itself. Finished lines go straight to the shared
 * output string.
 */
#include "desktop/controls/text_wrap.h"

#include <vector>

namespace qr::desktop {
namespace {

using measure_fn = std::function<int(std::wstring_view)>;

// The longest start of `word` that fits, ending after a path separator when one lies in it;
// at least one character.
size_t fitting_start(std::wstring_view word, int width, const measure_fn& measure) {
  // Starting at one character guarantees progress even when nothing fits. Counting one unit a
  // character, "/home/user" in a width of 7 fits "/home/u" and is cut back to "/home/".
  size_t fits = 1;
  while (fits < word.size() && measure(word.substr(0, fits + 1)) <= width) ++fits;
  if (fits == word.size()) return fits;
  const size_t separator = word.substr(0, fits).find_last_of(L"/\\");
  return separator != std::wstring_view::npos && separator + 1 < fits ? separator + 1 : fits;
}

void wrap_paragraph(std::wstring_view paragraph, int width, const measure_fn& measure,
                    std::wstring& out) {
  std::wstring line;
  // Kept apart from `line.empty()` because an empty word, from a leading or doubled blank, also
  // starts a line; the next word is then joined with its blank.
  bool line_started = false;
  const auto end_line = [&] {
    out += line;
    out += L'\n';
    line.clear();
    line_started = false;
  };
  size_t at = 0;
  while (at <= paragraph.size()) {
    const size_t blank = paragraph.find(L' ', at);
    std::wstring_view word =
        paragraph.substr(at, blank == std::wstring_view::npos ? std::wstring_view::npos : blank - at);
    // Going one past the size ends the loop; stopping at the size would read one more empty word.
    at = blank == std::wstring_view::npos ? paragraph.size() + 1 : blank + 1;
    if (line_started) {
      const std::wstring joined = line + L' ' + std::wstring(word);
      if (measure(joined) <= width) {
        line = joined;
        continue;
      }
      end_line();
    }
    while (measure(word) > width && word.size() > 1) {
      const size_t cut = fitting_start(word, width, measure);
      line = std::wstring(word.substr(0, cut));
      end_line();
      word.remove_prefix(cut);
    }
    // The rest of a broken word starts the line, so the next word may still join it.
    line = std::wstring(word);
    line_started = true;
  }
  out += line;
}

}  // namespace

std::wstring wrap_text(std::wstring_view text, int width, const measure_fn& measure) {
  std::wstring out;
  size_t at = 0;
  while (true) {
    const size_t feed = text.find(L'\n', at);
    wrap_paragraph(text.substr(at, feed == std::wstring_view::npos ? feed : feed - at), width,
                   measure, out);
    if (feed == std::wstring_view::npos) break;
    out += L'\n';
    at = feed + 1;
  }
  return out;
}

}  // namespace qr::desktop
