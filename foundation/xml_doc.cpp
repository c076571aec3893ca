#include "foundation/xml_doc.h"

#include <algorithm>

#include "foundation/dir_scan.h"
#include "foundation/file_stream.h"
#include "foundation/name_hash.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/stream_reader.h"
#include "foundation/xml_reader.h"

namespace qr {
namespace {

constexpr size_t file_buffer_bytes = 512;

// A source that ends once it has given `limit` bytes and says whether there was more.
class bounded_source : public byte_source {
 public:
  bounded_source(byte_source& inner, uint64_t limit) : inner_(inner), left_(limit) {}
  size_t read(void* buffer, size_t length) override {
    if (left_ == 0) {
      char probe = 0;
      exceeded_ = exceeded_ || inner_.read(&probe, 1) != 0;
      return 0;
    }
    const size_t n = inner_.read(buffer, size_t(std::min<uint64_t>(length, left_)));
    left_ -= n;
    return n;
  }
  bool exceeded() const { return exceeded_; }

 private:
  byte_source& inner_;
  uint64_t left_;
  bool exceeded_ = false;
};

}  // namespace

int xml_doc::parse(byte_source& source) {
  xml_tree_builder builder(*this);
  bounded_source bounded(source, limits_.bytes);
  int result = xml_parse(bounded, builder);
  if (result == result_ok && bounded.exceeded()) result = result_malformed;
  if (result == result_ok && limits_.whole && builder.open_elements() != 0)
    result = result_malformed;
  if (result != result_ok) root_.reset();
  return result;
}

int load_xml_file(const unistr& path, xml_doc& document) {
  const unistr expanded = expand_path(path);
  if (!file_exists(expanded)) return result_failed;
  file_stream file(file_buffer_bytes);
  // An existing file that cannot be opened is an error of its own, never an empty document:
  // a caller would otherwise report what the file lacks rather than that it was not read.
  if (file.open(expanded, "r") != result_ok) return result_unreadable;
  stream_reader reader;
  reader.attach(&file);
  const int result = document.parse(reader);
  file.close();
  return result;
}

bool xml_tree_builder::room_for_node() {
  if (nodes_ < document_.limits().nodes) {
    ++nodes_;
    return true;
  }
  fail();
  return false;
}

void xml_tree_builder::element_start(const unistr& name, const xml_attr* first) {
  if (depth_ == max_depth) {
    fail();
    return;
  }
  if (!room_for_node()) return;
  current_ = add_node(name, first);
  ++depth_;
}

void xml_tree_builder::construct_start(const unistr& name, const xml_attr* first) {
  if (room_for_node()) add_node(name, first);
}

xml_node* xml_tree_builder::add_node(const unistr& name, const xml_attr* first) {
  if (!current_) {
    // The first node: below a new unnamed root (or, for a document that already held a tree,
    // below its root).
    if (!document_.root()) document_.set_root(std::make_unique<xml_node>());
    current_ = document_.root();
    depth_ = 0;
  }
  xml_node* node = current_->append_child(std::make_unique<xml_node>());
  node->set(xml_name_key, name);
  for (const xml_attr* a = first; a; a = a->next) node->set(a->name.ansi(), a->value);
  return node;
}

void xml_tree_builder::text(const unistr& characters) {
  if (!current_) return;
  const dict_entry* name = current_->find(xml_name_key);
  if (name && !name->value().empty()) current_->text().append(characters);
}

void xml_tree_builder::element_end(const unistr& /*name*/) {
  // End tags are not matched with start tags; a stray one at the top stays at the root.
  if (!current_ || current_ == document_.root()) return;
  if (dict_entry* text = current_->find(xml_text_key); text && !text->value().empty()) {
    text->value().trim(" \t\n\r");
    current_->text_hash() = wtext_hash(text->value().c_str());
  }
  current_ = current_->parent();
  --depth_;
}

}  // namespace qr
