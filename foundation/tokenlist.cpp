#include "foundation/tokenlist.h"


namespace qr {

tokenlist::tokenlist(const char* delimiters, const char* quotes)
    : delimiters_(delimiters ? delimiters : " \t\n\r"), quotes_(quotes ? quotes : "\"'") {}

tokenlist::tokenlist(const tokenlist& other)
    : unistr(), delimiters_(other.delimiters_), quotes_(other.quotes_) {
  split(other);
  rebuild();
}

tokenlist::~tokenlist() = default;

void tokenlist::clear() {
  words_.clear();
  narrow_words_.clear();
  wide_words_.clear();
  out_of_date_ = false;
}

void tokenlist::set_text(const unistr& text, const char* delimiters) {
  const unistr copy(text);  // text may be this list itself
  clear();
  unistr::assign(copy);
  split(copy, delimiters);
  rebuild();
}

unistr& tokenlist::assign(const unistr& other) {
  if (&other != this) set_text(other);
  return *this;
}

int tokenlist::split(const unistr& text_in, const char* delimiters) {
  const unistr text(text_in);
  if (delimiters) delimiters_ = delimiters;
  clear();

  const std::u16string_view delims = delimiters_.view();
  const std::u16string_view quotes = quotes_.view();
  // One toggle per quote character, indexed by its place in the quote set, so that quote
  // characters of any value are safe.
  std::vector<bool> toggles(quotes.size(), false);
  auto quoted = [&] {
    for (bool t : toggles)
      if (t) return true;
    return false;
  };
  auto is_delimiter = [&](char16_t u) { return delims.find(u) != delims.npos; };

  const std::u16string_view s = text.view();
  size_t i = 0;
  while (i < s.size()) {
    std::u16string word;
    while (i < s.size()) {
      const char16_t u = s[i];
      if (is_delimiter(u) && !quoted()) break;
      if (u == u'\\' && i + 1 < s.size() && quotes.find(s[i + 1]) != quotes.npos) {
        word.push_back(u);
        word.push_back(s[i + 1]);
        i += 2;
        continue;
      }
      const size_t q = quotes.find(u);
      if (q != quotes.npos) toggles[q] = !toggles[q];
      word.push_back(u);
      ++i;
    }
    push_back(unistr(std::u16string_view(word)));
    while (i < s.size() && is_delimiter(s[i])) ++i;
  }
  return count();
}

void tokenlist::push_back(const unistr& word) {
  words_.push_back({word, word.str()});
  out_of_date_ = true;
}

void tokenlist::rebuild_arrays() {
  narrow_words_.clear();
  wide_words_.clear();
  for (const word_entry& w : words_) {
    narrow_words_.push_back(w.narrow.c_str());
    wide_words_.push_back(w.text.c_str());
  }
  narrow_words_.push_back(nullptr);
  wide_words_.push_back(nullptr);
  out_of_date_ = false;
}

void tokenlist::rebuild() {
  if (out_of_date_ || words_.empty()) rebuild_arrays();

  const std::u16string_view delims = delimiters_.view();
  const std::u16string_view quotes = quotes_.view();
  const char16_t separator = delims.empty() ? u' ' : delims[0];
  const char16_t quote = quotes.empty() ? u'"' : quotes[0];
  std::u16string text;
  for (size_t i = 0; i < words_.size(); ++i) {
    if (i) text.push_back(separator);
    const std::u16string_view w = words_[i].text.view();
    const bool enclose = w.find_first_of(delims) != w.npos || w.find_first_of(quotes) != w.npos;
    if (enclose) text.push_back(quote);
    text.append(w);
    if (enclose) text.push_back(quote);
  }
  unistr::assign(std::u16string_view(text));
}

const char16_t* tokenlist::joined() {
  rebuild();
  return c_str();
}

const unistr& tokenlist::word(int index) const {
  static const unistr none;
  return index >= 0 && index < count() ? words_[size_t(index)].text : none;
}

const char* const* tokenlist::argv() {
  if (out_of_date_ || narrow_words_.empty()) rebuild();
  return narrow_words_.data();
}

const char16_t* const* tokenlist::wargv() {
  if (out_of_date_ || wide_words_.empty()) rebuild();
  return wide_words_.data();
}

}  // namespace qr
