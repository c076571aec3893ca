#include "foundation/xml_reader.h"

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/results.h"
#include "foundation/xml_input.h"
#include "foundation/xml_tokenizer.h"

namespace qr {
namespace {

// Empties a string; one already empty keeps its buffer (markup without names or text, such
// as a run of comments, then costs no allocation per token).
void make_empty(unistr& text) {
  if (!text.empty()) text = u"";
}

// Turns tokens into handler events. Its state belongs to one parse.
class xml_parser {
 public:
  explicit xml_parser(xml_handler& handler) : handler_(handler) {}

  void token(int kind, const std::string& bytes);

 private:
  enum class state { element_name, attribute_name, attribute_value, text };

  int innermost() const { return open_count_ ? open_[open_count_ - 1] : 0; }
  void begin_markup(int kind);
  void end_markup();
  void complete_attribute();
  void take_word(int kind, const std::string& bytes);

  xml_handler& handler_;
  std::array<int, max_open_markup> open_{};  // kinds of the open markup constructs
  int open_count_ = 0;
  bool closing_ = false;  // the current markup began with "</"
  state state_ = state::element_name;
  bool quoted_ = false;
  // The value of the current attribute has begun: a word or a closing quote was seen after
  // "=". An empty quoted value has begun too, so the blank after it ends it rather than being skipped
  // as leading space (which made the next attribute's text that value).
  bool value_begun_ = false;
  unistr element_name_, attribute_name_, attribute_value_, text_;
  std::vector<std::unique_ptr<xml_attr>> attributes_;
};

void xml_parser::begin_markup(int kind) {
  if (state_ == state::text && !text_.empty()) handler_.text(text_);
  if (open_count_ == max_open_markup) {
    handler_.fail(xml_failure::markup_too_deep);
    return;
  }
  open_[open_count_++] = kind;
  make_empty(element_name_);
  make_empty(attribute_name_);
  make_empty(attribute_value_);
  make_empty(text_);
  attributes_.clear();
  quoted_ = false;
  state_ = state::element_name;
  closing_ = kind == token_open_end;
}

void xml_parser::complete_attribute() {
  if (!attribute_name_.empty()) {
    auto attribute = std::make_unique<xml_attr>();
    attribute->name = attribute_name_;
    attribute->value = attribute_value_;
    if (!attributes_.empty()) attributes_.back()->next = attribute.get();
    attributes_.push_back(std::move(attribute));
  }
  make_empty(attribute_name_);
  make_empty(attribute_value_);
}

void xml_parser::end_markup() {
  // A tag ("<" or "</") is an element; anything else that ends here is a construct without an
  // end of its own.
  const int kind = open_[--open_count_];
  const bool tag = kind == token_open || kind == token_open_end;
  complete_attribute();
  const xml_attr* first = attributes_.empty() ? nullptr : attributes_.front().get();
  if (closing_)
    handler_.element_end(element_name_);
  else if (tag)
    handler_.element_start(element_name_, first);
  else
    handler_.construct_start(element_name_, first);
  state_ = state::text;
  make_empty(text_);
}

void xml_parser::take_word(int kind, const std::string& bytes) {
  const bool space = kind == token_space;
  switch (state_) {
    case state::element_name:
      if (space) return;
      element_name_.assign(bytes.c_str());
      state_ = state::attribute_name;
      return;
    case state::attribute_name:
      if (space) return;
      if (kind == token_equals) {
        make_empty(attribute_value_);
        value_begun_ = false;
        state_ = state::attribute_value;
        return;
      }
      attribute_name_.append(bytes.c_str());
      return;
    case state::attribute_value:
      if (space && !value_begun_) return;
      if (space && !quoted_) {
        complete_attribute();
        state_ = state::attribute_name;
        return;
      }
      attribute_value_.append(bytes.c_str());
      value_begun_ = true;
      return;
    case state::text:
      text_.append(unistr(bytes.c_str()));
      return;
  }
}

void xml_parser::token(int kind, const std::string& bytes) {
  switch (kind) {
    case token_open:
    case token_open_pi:
    case token_open_end:
    case token_open_decl:
    case token_open_section:
    case token_open_attlist:
    case token_open_doctype:
    case token_open_cdata:
    case token_open_comment:
      begin_markup(kind);
      return;
    case token_close:
      if (innermost() == token_open || innermost() == token_open_end) end_markup();
      return;
    case token_close_empty:
      if (innermost() == token_open) {
        end_markup();
        begin_markup(token_open_end);
        if (!handler_.failed()) end_markup();
      }
      return;
    case token_close_pi:
      if (innermost() == token_open_pi) end_markup();
      return;
    case token_close_decl:
      if (innermost() == token_open_decl) end_markup();
      return;
    case token_close_section:
      if (innermost() == token_open_cdata || innermost() == token_open_section) end_markup();
      return;
    case token_close_comment:
      if (innermost() == token_open_comment) end_markup();
      return;
    case token_quote:
      quoted_ = !quoted_;
      // A closing quote has begun the value even when nothing stood between the quotes;
      // blanks just inside an opening quote are still skipped, as ever.
      if (state_ == state::attribute_value && !quoted_) value_begun_ = true;
      return;
    default:
      take_word(kind, bytes);
      return;
  }
}

}  // namespace

int xml_parse(byte_source& source, xml_handler& handler) {
  handler.clear_failure();
  int result = result_ok;
  try {
    xml_input input(source);
    xml_tokenizer tokenizer(input);
    xml_parser parser(handler);
    handler.start();
    std::string bytes;
    while (!handler.failed()) {
      const int kind = tokenizer.next(bytes);
      if (kind == token_end) break;
      if (kind == token_too_long) {
        handler.fail(xml_failure::token_too_long);
        break;
      }
      parser.token(kind, bytes);
    }
  } catch (const std::bad_alloc&) {
    result = result_failed;
  }
  handler.end();
  if (result == result_ok && handler.failed()) result = result_malformed;
  return result;
}

}  // namespace qr
