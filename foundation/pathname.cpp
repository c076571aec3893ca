#include "foundation/pathname.h"

namespace qr {

pathname::pathname(const char16_t* text) {
  assign(text ? std::u16string_view(text) : std::u16string_view());
}

bool pathname::assign(const unistr& text) { return assign(text.view()); }

bool pathname::assign(std::u16string_view text) {
  valid_ = true;
  leaf_.clear();
  if (text.size() > max_path) {
    refuse();
    return false;
  }
  text_.assign(text);
  detect_separator();
  return true;
}

void pathname::refuse() {
  valid_ = false;
  text_.clear();
  leaf_.clear();
}

void pathname::detect_separator() {
  if (!text_.empty() && text_[0] == u':')
    kind_ = kind_mac;
  else if (text_.size() >= 2 && text_[1] == u':')
    kind_ = kind_dos;
  else if (text_.size() >= 2 && text_[0] == u'\\' && text_[1] == u'\\')
    kind_ = kind_unc;
  else if (text_.find(u'\\') != std::u16string::npos)
    kind_ = kind_dos;
  else if (text_.find(u'/') != std::u16string::npos)
    kind_ = kind_unix;
  else
    kind_ = kind_dos;
}

void pathname::to_local() {
  if (kind_ == kind_unix) {
    for (char16_t& ch : text_) {
      if (ch == u'\\')
        ch = u'`';
      else if (ch == u'/')
        ch = u'\\';
    }
    const size_t star = text_.find(u'*');
    if (star != std::u16string::npos && star + 1 == text_.size()) {
      if (text_.size() + 2 > max_path) return refuse();
      text_ += u".*";
    }
  } else {
    for (char16_t& ch : text_)
      if (ch == u'/') ch = u'\\';
  }
  kind_ = kind_dos;
}

void pathname::add_trailing_separator() {
  if (!text_.empty() && is_path_separator(text_.back())) return;
  if (text_.size() + 1 > max_path) return refuse();
  text_.push_back(separator());
}

void pathname::strip_trailing_separator() {
  if (!text_.empty() && is_path_separator(text_.back())) text_.pop_back();
}

void pathname::cut_to_dir() {
  const size_t last = text_.find_last_of(u"\\/");
  if (text_.empty() || last == std::u16string::npos || last + 1 == text_.size())
    text_.assign(1, u'.');
  else
    text_.resize(last + 1);
}

const std::u16string& pathname::leaf() {
  const size_t last = text_.find_last_of(u"\\/");
  if (last == std::u16string::npos || last + 1 == text_.size())
    leaf_ = text_;
  else
    leaf_ = text_.substr(last + 1);
  if (leaf_.size() > max_leaf) leaf_.clear();
  return leaf_;
}

}  // namespace qr
