#include "engine/bundle/properties_record.h"

#include <cstdint>
#include <string>

#include "engine/bundle/properties_fields.h"
#include "engine/bundle/properties_scan.h"
#include "engine/bundle/xml_text.h"
#include "foundation/bigint_text.h"
#include "foundation/dict.h"
#include "foundation/results.h"
#include "foundation/xml_reader.h"

namespace qr::bundle {
namespace {

std::string decimal(const bigint& value) { return bigint_text(value).format(10); }

class properties_handler : public xml_handler {
 public:
  explicit properties_handler(dict& values) : values_(values) {}
  void start() override {}
  void element_start(const unistr& name, const xml_attr* first) override {
    if (name.view() == u"name" || name.view() == u"alias") {
      current_ = name.str();
      collected_ = unistr();
    } else if (name.view() == u"attributes") {
      for (const xml_attr* a = first; a != nullptr; a = a->next)
        values_.set(attribute_text(a->name).str().c_str(), attribute_text(a->value));
    }
  }
  void text(const unistr& characters) override {
    if (!current_.empty()) collected_.append(characters);
  }
  void element_end(const unistr&) override {
    if (current_.empty()) return;
    values_.set(current_.c_str(), element_text(collected_));
    current_.clear();
  }

 private:
  dict& values_;
  std::string current_;
  unistr collected_;
};

const unistr* value_of(const dict& values, const char* name) {
  const dict_entry* e = values.find(name);
  return e != nullptr ? &e->value() : nullptr;
}

}  // namespace

void properties_write(const file_info& info, unistr& out) {
  unistr text("<?xml version=\"1.0\"?>\n<properties>\n<name>");
  text.append(escaped(unistr(info.name_view())));
  text.append(u"</name>\n");
  if (info.short_name[0] != 0) {
    text.append(u"<alias>");
    text.append(escaped(unistr(info.short_name)));
    text.append(u"</alias>\n");
  }
  std::string attributes = " size=\"" + decimal(info.size) + "\"";
  if (!info.compressed_size.is_zero() && bigint_not_equal(info.compressed_size, info.size))
    attributes += " compressedsize=\"" + decimal(info.compressed_size) + "\"";
  attributes += " aclsize=\"" + std::to_string(info.acl_size) + "\"";
  for (const stamp_field& f : stamp_fields) {
    datetime stamp = info.*f.stamp;
    if (stamp.is_set()) attributes += std::string("\n ") + f.name + "=\"" + stamp.iso(0) + "\"";
  }
  for (const attribute_bit& a : attribute_bits)
    if (info.attributes & a.bit) attributes += std::string("\n ") + a.name + "=\"1\"";
  text.append(u"<attributes");
  text.append(unistr(attributes.c_str()));
  text.append(u"></attributes>\n");
  out = text;
}

int properties_read(const unistr& text, file_info& info) {
  if (properties_scan(text.view(), info)) return result_ok;
  return properties_read_xml(text, info);
}

int properties_read_xml(const unistr& text, file_info& info) {
  info.clear();
  dict values;
  text_source source(text);
  properties_handler handler(values);
  const int result = xml_parse(source, handler);

  if (const unistr* v = value_of(values, "name")) info.set_name(v->view());
  if (const unistr* v = value_of(values, "alias")) info.set_short_name(v->view());
  if (const unistr* v = value_of(values, "size")) info.size.from_text(v->view(), 10);
  info.compressed_size = info.size;
  if (const unistr* v = value_of(values, "compressedsize"); v != nullptr && !v->empty())
    info.compressed_size.from_text(v->view(), 10);
  if (const unistr* v = value_of(values, "aclsize")) {
    bigint acl;
    info.acl_size = acl.from_text(v->view(), 10).low32();
  }
  for (const stamp_field& f : stamp_fields)
    if (const unistr* v = value_of(values, f.name); v != nullptr && !v->empty())
      (info.*f.stamp).parse_iso(v->str().c_str());
  for (const attribute_bit& a : attribute_bits)
    if (const unistr* v = value_of(values, a.name); v != nullptr && !v->empty() && (*v)[0] == u'1')
      info.attributes |= a.bit;
  return result;
}

}  // namespace qr::bundle
