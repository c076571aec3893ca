#include "foundation/keylist_reader.h"

#include "foundation/xml_escape.h"

namespace qr {
namespace {

// The reader widens each byte of an attribute value to a unit (80-FF become FF80-FFFF);
// this gives the bytes back and reads them as UTF-8.
unistr bytes_as_utf8(const unistr& widened) {
  std::string bytes;
  for (const char16_t unit : widened.view()) {
    if (unit < 0x80 || unit >= 0xFF80) {
      bytes.push_back(char(unit & 0xFF));
    } else {  // never made by the reader; kept as the character it is
      bytes += unistr(std::u16string_view(&unit, 1)).str();
    }
  }
  return unistr(bytes.c_str());
}

}  // namespace

void keylist_reader::element_start(const unistr& name, const xml_attr* first) {
  if (name.view() != u"key") return;
  seen_key_ = true;
  collected_ = u"";
  for (const xml_attr* a = first; a; a = a->next) {
    if (a->name.view() == u"name") {
      unistr key = bytes_as_utf8(a->value);
      key_name_ = xml_unescape(key).str();
      break;
    }
  }
}

void keylist_reader::text(const unistr& characters) { collected_.append(characters); }

void keylist_reader::element_end(const unistr& /*name*/) {
  collected_.trim(" \t\n\r");
  // Before the first key element the current name is the empty one. Only text sets it then,
  // so that the end of an empty keylist element adds no entry.
  if (!seen_key_ && collected_.empty()) return;
  unistr value(collected_);  // the collected text stays raw: the next end may set it again
  store_.set(key_name_.c_str(), xml_unescape(value));
}

}  // namespace qr
