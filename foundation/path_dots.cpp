#include "foundation/path_names.h"

namespace qr {
namespace {

// The length of the part of a path that ".." never removes: "\\server\share", "C:" or none.
size_t root_length(std::u16string_view text) {
  if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
    size_t at = text.find_first_of(u"\\/", 2);
    if (at == std::u16string_view::npos) return text.size();
    at = text.find_first_of(u"\\/", at + 1);
    return at == std::u16string_view::npos ? text.size() : at;
  }
  return text.size() >= 2 && text[1] == u':' ? 2 : 0;
}

bool sep_at(std::u16string_view text, size_t i) {
  return i < text.size() && is_path_separator(text[i]);
}

bool dot_at(std::u16string_view text, size_t i) { return i < text.size() && text[i] == u'.'; }

}  // namespace

void dots(unistr& target, const unistr& path) {
  const std::u16string text(path.view());
  const size_t root = root_length(text);
  const bool relative = root == 0 && !sep_at(text, 0);
  std::u16string out(text, 0, root);
  size_t i = root;
  while (i < text.size()) {
    if (sep_at(text, i) && dot_at(text, i + 1) && dot_at(text, i + 2) && sep_at(text, i + 3)) {
      // Remove the last step written, never the root.
      while (out.size() > root && is_path_separator(out.back())) out.pop_back();
      const size_t cut = out.find_last_of(u"\\/");
      out.resize(cut == std::u16string::npos || cut < root ? root : cut);
      // The separator after ".." starts the next step; a relative path emptied drops it.
      i += relative && out.empty() ? 4 : 3;
    } else if (sep_at(text, i) && dot_at(text, i + 1) && sep_at(text, i + 2)) {
      i += 2;
      while (dot_at(text, i + 1) && sep_at(text, i + 2)) i += 2;
    } else {
      out.push_back(text[i++]);
    }
  }
  target.assign(std::u16string_view(out));
}

}  // namespace qr
