#pragma once
// xml_doc: one XML tree, and the handler that builds it from the XML reader's events.
//
// Every parsed tree has an unnamed root above the first element. Whatever the reader reports
// as an element start (processing instruction, comment, declaration) becomes a node, and the
// elements after it nest below it, so callers look elements up with find_element
// (xml_search.h) rather than by position.

#include <memory>
#include <vector>

#include "foundation/byte_source.h"
#include "foundation/xml_handler.h"
#include "foundation/xml_node.h"

namespace qr {

class xml_doc {
 public:
  xml_doc() = default;
  virtual ~xml_doc() = default;
  xml_doc(const xml_doc&) = delete;
  xml_doc& operator=(const xml_doc&) = delete;

  xml_node* root() const { return root_.get(); }
  // Deletes the current tree and takes the new one.
  void set_root(std::unique_ptr<xml_node> root) { root_ = std::move(root); }

  // Parses the source (a stream_reader, or any byte source) into this document; callers use
  // a fresh one (elements parsed into a document that holds a tree go below its root).
  // Results as xml_parse; a document that is not read to its end (malformed, out of memory)
  // is left empty rather than half-built.
  virtual int parse(byte_source& source);

 private:
  std::unique_ptr<xml_node> root_;
};

// Loads the file at `path` (root macros expanded) into a fresh document. result_failed when
// the file does not exist; result_ok when it was read; result_unreadable when it exists but
// could not be opened (the document stays empty); result_malformed when it broke the reader's limits (the
// document stays empty).
int load_xml_file(const unistr& path, xml_doc& document);

// Builds a document's tree: each element start appends a node below the current one, text
// goes to the current node, and an element end trims the text, stores its hash and returns
// to the parent. Constructs without an end (comments, processing instructions, declarations)
// become nodes too, and what follows them nests below them.
class xml_tree_builder : public xml_handler {
 public:
  // More elements open at once than this make the document malformed, so that code walking a
  // tree by recursion cannot be driven out of stack by a hostile document. Constructs without
  // an end do not count: a flat file of many comments is well-formed (the tree's own
  // functions walk it without recursion).
  static constexpr int max_depth = 1024;

  explicit xml_tree_builder(xml_doc& document) : document_(document) {}

  void start() override {}
  void element_start(const unistr& name, const xml_attr* first) override;
  void construct_start(const unistr& name, const xml_attr* first) override;
  void text(const unistr& characters) override;
  void element_end(const unistr& name) override;

 private:
  void add_node(const unistr& name, const xml_attr* first, bool element);

  xml_doc& document_;
  xml_node* current_ = nullptr;
  // For each node from the root's child down to the current one: whether it is an element.
  std::vector<bool> chain_;
  int depth_ = 0;  // the elements on the chain
};

}  // namespace qr
