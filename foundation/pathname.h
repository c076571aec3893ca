#pragma once
// pathname: a path being worked on, with the separator style it was written in. The path
// functions of path_names.h build one on the stack for each call.
//
// Its text and leaf are bounded (max_path and max_leaf units): a path as long as the system
// takes (4,095 bytes), a leaf as long as a name. Nothing longer is ever taken: assigning a
// longer text, or growing the text past the bound, leaves the object invalid and empty, and
// callers then refuse the path.

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/unistr.h"

namespace qr {

class pathname {
 public:
  static constexpr size_t max_path = 4095;
  static constexpr size_t max_leaf = 255;

  // Separator kinds.
  static constexpr char16_t kind_unknown = u'?', kind_dos = u'\\', kind_unix = u'/',
                            kind_mac = u':', kind_unc = u'$';

  pathname() = default;
  explicit pathname(const char16_t* text);
  // Takes the text and detects its kind; false (and invalid) when it is too long.
  bool assign(const unistr& text);
  bool assign(std::u16string_view text);

  // Sets the kind from the text: ':' when it begins with ':'; '\' when its second character
  // is ':'; '$' when it begins with two backslashes; else '\' when it holds a '\', '/' when it
  // holds a '/', else '\'.
  void detect_separator();
  // The local (DOS) form: for Unix paths '/' becomes '\', '\' becomes '`' and a trailing lone
  // '*' becomes "*.*"; for the others '/' becomes '\'. The kind becomes '\'.
  void to_local();
  char16_t separator() const { return kind_ == kind_unix ? u'/' : u'\\'; }
  void add_trailing_separator();
  void strip_trailing_separator();
  // Keeps the text up to and including its last separator; "." when the text is empty, ends
  // with a separator or holds none.
  void cut_to_dir();
  // The text after the last separator; the whole text when it ends with one or holds none.
  // Empty when that is longer than max_leaf.
  const std::u16string& leaf();

  char16_t kind() const { return kind_; }
  const std::u16string& text() const { return text_; }
  bool valid() const { return valid_; }

 private:
  void refuse();

  char16_t kind_ = kind_unknown;
  std::u16string text_;
  std::u16string leaf_;
  bool valid_ = true;
};

inline bool is_path_separator(char16_t ch) { return ch == u'\\' || ch == u'/'; }

}  // namespace qr
