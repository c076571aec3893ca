/*
 * Splits a path at each '\' into owned copies of its components, which stay readable by index
 * until the next Tokenize replaces them.
 */
#include "disc/path_tokenizer.h"

namespace qr::disc {

size_t path_tokenizer::Tokenize(std::string_view text) {
  tokens_.clear();
  size_t start = 0;
  // The last component ends at text.size(), which makes start size + 1 and ends the loop; empty
  // text takes one pass and adds nothing.
  while (start <= text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) tokens_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens_.size();
}

std::string path_tokenizer::GetToken(size_t i) const {
  return i < tokens_.size() ? tokens_[i] : std::string();
}

}  // namespace qr::disc
