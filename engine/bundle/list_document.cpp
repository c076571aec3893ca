/*
 * Turns a dictionary into a small XML text and back. Writing walks the entries in order and
 * escapes names and values; reading feeds the text to the XML parser, whose callbacks gather one
 * entry at a time and store it in the caller's dictionary.
 */
#include "engine/bundle/list_document.h"

#include <string>

#include "engine/bundle/xml_text.h"
#include "foundation/xml_reader.h"

namespace qr::bundle {
namespace {

constexpr char16_t entry_element[] = u"k";
constexpr char16_t name_attribute[] = u"n";

class list_handler : public xml_handler {
 public:
  explicit list_handler(dict& entries) : entries_(entries) {}
  void start() override {}
  void element_start(const unistr& name, const xml_attr* first) override {
    if (name.view() != entry_element) return;
    // Clears what an earlier entry left, so an entry without the name attribute gathers no text
    // and stores nothing.
    has_name_ = false;
    collected_ = unistr();
    for (const xml_attr* a = first; a != nullptr; a = a->next) {
      if (a->name.view() == name_attribute) {
        name_ = attribute_text(a->value).str();
        has_name_ = true;
      }
    }
  }
  void text(const unistr& characters) override {
    // Appending keeps a value whole when its text comes in several calls.
    if (has_name_) collected_.append(characters);
  }
  void element_end(const unistr& name) override {
    // Only the entry's own end stores it: the list's end must not overwrite the last value.
    if (!has_name_ || name.view() != entry_element) return;
    entries_.set(name_.c_str(), element_text(collected_));
    has_name_ = false;
  }

 private:
  dict& entries_;
  std::string name_;
  bool has_name_ = false;
  unistr collected_;
};

}  // namespace

void list_xml_write(const dict& entries, unistr& out) {
  unistr text("<?xml version=\"1.0\"?>\n<list>\n");
  for (const dict_entry* e = entries.first(); e != nullptr; e = entries.next(e)) {
    text.append(u"<k n=\"");
    text.append(escaped(unistr(e->name())));
    text.append(u"\">");
    text.append(escaped(e->value()));
    text.append(u"</k>\n");
  }
  text.append(u"</list>\n");
  out = text;
}

int list_xml_read(const unistr& text, dict& entries) {
  text_source source(text);
  list_handler handler(entries);
  // Entries are stored as they end, so those read before a failure stay in the dictionary.
  return xml_parse(source, handler);
}

}  // namespace qr::bundle
