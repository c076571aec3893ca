#pragma once
// The tokenizer of the XML reader: turns the character feed into tokens of 22 kinds, taking
// the longest token possible at each point. Used only by the XML reader.
//
// A token may be long (a run of blanks, a long name) but never longer than max_token bytes:
// a longer one makes the tokenizer answer token_too_long, so that a crafted document cannot
// make the reader hold unbounded memory.

#include <cstddef>
#include <string>

#include "foundation/xml_input.h"
#include "foundation/xml_reader.h"

namespace qr {

enum xml_token : int {
  token_too_long = -1,
  token_end = 0,
  token_name = 1,           // a letter or "_", then letters, digits, "_", "-", "." and ":"
  token_space = 2,          // a run of blanks and tabs (line ends arrive as blanks), or a form feed
  token_quote = 3,          // "
  token_apostrophe = 4,     // '
  token_equals = 5,         // =
  token_entity = 6,         // "&", one or more letters, ";"
  token_other = 7,          // any other byte below 0x80, or a multi-byte character
  token_open = 8,           // <
  token_open_pi = 9,        // <?
  token_open_end = 10,      // </
  token_open_decl = 11,     // <!
  token_open_section = 12,  // <![
  token_open_attlist = 13,  // <!ATTLIST
  token_open_doctype = 14,  // <!DOCTYPE
  token_open_cdata = 15,    // <![CDATA[
  token_open_comment = 16,  // <!--
  token_close = 17,         // >
  token_close_empty = 18,   // />
  token_close_pi = 19,      // ?>
  token_close_decl = 20,    // !>
  token_close_section = 21,  // ]]>
  token_close_comment = 22,  // -->
};

class xml_tokenizer {
 public:
  static constexpr size_t max_token = max_xml_token;

  explicit xml_tokenizer(xml_input& input) : input_(input) {}

  // The next token's kind with its bytes in `token`; token_end when the input is used up,
  // token_too_long when the next token would exceed max_token.
  int next(std::string& token);

 private:
  // The byte `ahead` places past the current one, or -1 past the end of the input.
  int peek(size_t ahead);
  bool looking_at(const char* text);
  int take(size_t length, int kind, std::string& token);
  void skip(size_t length);
  // The length of the run from the current byte on whose bytes satisfy `fits`, past the
  // first `from` bytes; max_token + 1 when it is longer than max_token.
  template <typename Fits>
  size_t run_length(size_t from, Fits fits);

  xml_input& input_;
  std::string ahead_;  // bytes read from the input but not yet made into tokens
  size_t at_ = 0;      // the current byte within ahead_
};

}  // namespace qr
