#pragma once
// Helpers shared by the readers of the two small XML documents (properties record, list
// document): a byte source over a text, and the plain text of what the XML reader delivers.

#include <cstddef>
#include <string>

#include "foundation/byte_source.h"
#include "foundation/dict.h"
#include "foundation/unistr.h"

namespace qr::bundle {

// Reads a UTF-8 copy of a text.
class text_source : public byte_source {
 public:
  explicit text_source(const unistr& text) : bytes_(text.utf8()) {}
  size_t read(void* buffer, size_t length) override;

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// An attribute value as the reader hands it (each byte of the UTF-8 text as one unit, 80-FF
// sign-extended) decoded to text, with entity references undone.
unistr attribute_text(const unistr& raw);
// Element text with blanks, tabs and line ends trimmed from both ends, then references undone.
unistr element_text(const unistr& collected);

// The text escaped for an element or a double-quoted attribute (xml_escape_value), so that
// any name or value survives a write and a read.
unistr escaped(const unistr& text);

}  // namespace qr::bundle
