#pragma once
// The components of a destination path inside an image, separated by '\'; empty components
// (doubled or leading separators) are skipped.

#include <string>
#include <string_view>
#include <vector>

namespace qr::disc {

class path_tokenizer {
 public:
  // Returns the number of non-empty components.
  size_t Tokenize(std::string_view text);
  // Component i, or empty text beyond the count.
  std::string GetToken(size_t i) const;
  size_t Count() const { return tokens_.size(); }

 private:
  std::vector<std::string> tokens_;
};

}  // namespace qr::disc
