#pragma once
// xml_node: one element of an XML tree. It is a dictionary whose entries hold the element
// name under "<>", the element's text under "=" and each attribute under its own name, with
// links to its parent, its siblings and its first child, and the hash of its trimmed text
// (wtext_hash, name_hash.h) for finding children by text.
//
// A node owns its children: destroying it destroys its whole subtree.

#include <cstdint>
#include <memory>

#include "foundation/dict.h"
#include "foundation/unistr.h"

namespace qr {

// The entry names that hold a node's element name and its text.
inline constexpr const char* xml_name_key = "<>";
inline constexpr const char* xml_text_key = "=";

class xml_node : public dict {
 public:
  xml_node() = default;
  ~xml_node() override;

  // The value under "=", "<>" or the attribute name; each adds an empty entry when missing.
  unistr& text() { return get(xml_text_key)->value(); }
  unistr& element_name() { return get(xml_name_key)->value(); }
  unistr& attr(const char* name) { return get(name)->value(); }

  uint32_t& text_hash() { return text_hash_; }
  uint32_t text_hash() const { return text_hash_; }

  xml_node* parent() const { return parent_; }
  xml_node* first_child() const { return first_child_; }
  xml_node* next_sibling() const { return next_sibling_; }
  xml_node* previous_sibling() const { return previous_sibling_; }

  // Links a node that belongs to no tree after the last child and returns it.
  xml_node* append_child(std::unique_ptr<xml_node> child);
  // Destroys every child in order; the node is left without children.
  void delete_children();

 private:
  xml_node* parent_ = nullptr;
  xml_node* next_sibling_ = nullptr;
  xml_node* previous_sibling_ = nullptr;
  xml_node* first_child_ = nullptr;
  xml_node* last_child_ = nullptr;  // appends need not walk the siblings
  uint32_t text_hash_ = 0;
};

}  // namespace qr
