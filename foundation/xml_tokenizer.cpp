#include "foundation/xml_tokenizer.h"

#include "foundation/utf8.h"

namespace qr {
namespace {

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_start(int c) { return is_letter(c) || c == '_'; }
bool is_name_char(int c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}
bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The bytes that follow a lead byte in its character: the UTF-8 rule up to FD (so that a
// four-byte character arrives whole), and five for FE and FF.
size_t trail_bytes(int lead) {
  return lead >= 0xFE ? 5 : size_t(utf8_sequence_length(char(lead)) - 1);
}

}  // namespace

int xml_tokenizer::peek(size_t ahead) {
  while (ahead_.size() - at_ <= ahead) {
    const int c = input_.next();
    if (c < 0) return -1;
    ahead_.push_back(char(c));
  }
  return static_cast<unsigned char>(ahead_[at_ + ahead]);
}

bool xml_tokenizer::looking_at(const char* text) {
  for (size_t i = 0; text[i]; ++i)
    if (peek(i) != static_cast<unsigned char>(text[i])) return false;
  return true;
}

void xml_tokenizer::skip(size_t length) {
  at_ += length;
  // Drop what is consumed now and then, so the look-ahead never holds more than a token.
  if (at_ == ahead_.size()) {
    ahead_.clear();
    at_ = 0;
  } else if (at_ >= 4096 && at_ * 2 >= ahead_.size()) {
    ahead_.erase(0, at_);
    at_ = 0;
  }
}

int xml_tokenizer::take(size_t length, int kind, std::string& token) {
  if (length > max_token) return token_too_long;
  token.clear();
  token.append(ahead_.data() + at_, length);
  skip(length);
  return kind;
}

template <typename Fits>
size_t xml_tokenizer::run_length(size_t from, Fits fits) {
  size_t n = from;
  while (n <= max_token && fits(peek(n))) ++n;
  return n;
}

int xml_tokenizer::next(std::string& token) {
  for (;;) {
    const int c = peek(0);
    if (c < 0) return token_end;
    switch (c) {
      case '"':
        return take(1, token_quote, token);
      case '\'':
        return take(1, token_apostrophe, token);
      case '=':
        return take(1, token_equals, token);
      case '>':
        return take(1, token_close, token);
      case '\f':
        return take(1, token_space, token);
      case '<':
        if (looking_at("<![CDATA[")) return take(9, token_open_cdata, token);
        if (looking_at("<!ATTLIST")) return take(9, token_open_attlist, token);
        if (looking_at("<!DOCTYPE")) return take(9, token_open_doctype, token);
        if (looking_at("<!--")) return take(4, token_open_comment, token);
        if (looking_at("<![")) return take(3, token_open_section, token);
        if (looking_at("<!")) return take(2, token_open_decl, token);
        if (looking_at("<?")) return take(2, token_open_pi, token);
        if (looking_at("</")) return take(2, token_open_end, token);
        return take(1, token_open, token);
      case '/':
        return looking_at("/>") ? take(2, token_close_empty, token) : take(1, token_other, token);
      case '?':
        return looking_at("?>") ? take(2, token_close_pi, token) : take(1, token_other, token);
      case '!':
        return looking_at("!>") ? take(2, token_close_decl, token) : take(1, token_other, token);
      case ']':
        return looking_at("]]>") ? take(3, token_close_section, token)
                                 : take(1, token_other, token);
      case '-':
        return looking_at("-->") ? take(3, token_close_comment, token)
                                 : take(1, token_other, token);
      case '&': {
        const size_t end = run_length(1, is_letter);
        if (end > max_token) return token_too_long;  // as a name it would be as long
        if (end > 1 && peek(end) == ';') return take(end + 1, token_entity, token);
        return take(1, token_other, token);
      }
      default:
        break;
    }
    if (is_blank(c)) return take(run_length(1, is_blank), token_space, token);
    if (is_name_start(c)) return take(run_length(1, is_name_char), token_name, token);
    if (c < 0x80) return take(1, token_other, token);
    if (c < 0xC0) {  // a continuation byte without its lead
      skip(1);
      continue;
    }
    const size_t trail = trail_bytes(c);
    if (peek(trail) < 0) {  // the input ends inside the character: drop what is left
      skip(ahead_.size() - at_);
      continue;
    }
    return take(trail + 1, token_other, token);
  }
}

}  // namespace qr
