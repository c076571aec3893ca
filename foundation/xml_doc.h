#pragma once
// xml_doc: one XML tree, and the handler that builds it from the XML reader's events.
//
// Every parsed tree has an unnamed root above the first element. Whatever the reader reports
// as a construct without an end (processing instruction, comment, declaration) becomes a node
// without children beside the elements around it, so callers look elements up with
// find_element (xml_search.h) rather than by position.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "foundation/byte_source.h"
#include "foundation/xml_handler.h"
#include "foundation/xml_node.h"

namespace qr {

// How much a parse may take in: more input bytes, or more nodes (elements and constructs
// without an end), make the document malformed. Nothing is limited unless a reader says so.
// A reader that acts on what a document holds may also ask for a whole one: a document that
// ends with an element still open (a file cut short) is then malformed too, rather than
// read as far as it goes.
struct xml_limits {
  uint64_t bytes = std::numeric_limits<uint64_t>::max();
  size_t nodes = std::numeric_limits<size_t>::max();
  bool whole = false;
};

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
  // Results as xml_parse; a document that is not read to its end (malformed, beyond the
  // limits, out of memory) is left empty rather than half-built.
  virtual int parse(byte_source& source);

  // The limits of the parses that follow (outside input: a job script).
  void set_limits(const xml_limits& limits) { limits_ = limits; }
  const xml_limits& limits() const { return limits_; }

 private:
  std::unique_ptr<xml_node> root_;
  xml_limits limits_;
};

// Loads the file at `path` (root macros expanded) into a fresh document. result_failed when
// the file does not exist; result_ok when it was read; result_unreadable when it exists but
// could not be opened (the document stays empty); result_malformed when it broke the reader's limits (the
// document stays empty).
int load_xml_file(const unistr& path, xml_doc& document);

// Builds a document's tree: each element start appends a node below the current one, text
// goes to the current node, and an element end trims the text, stores its hash and returns
// to the parent. Constructs without an end (comments, processing instructions, declarations)
// become childless nodes below the current one: what follows them is their sibling, as in
// XML, so that neither a run of comments makes the tree deep nor an end tag closes a comment
// instead of its element.
class xml_tree_builder : public xml_handler {
 public:
  // More elements open at once than this make the document malformed, so that no tree is
  // deeper than this (constructs without an end never have children).
  static constexpr int max_depth = 1024;

  explicit xml_tree_builder(xml_doc& document) : document_(document) {}

  void start() override {}
  void element_start(const unistr& name, const xml_attr* first) override;
  void construct_start(const unistr& name, const xml_attr* first) override;
  void text(const unistr& characters) override;
  void element_end(const unistr& name) override;

  // The elements still open: none once a whole document has been read.
  int open_elements() const { return depth_; }

 private:
  // Appends a node named `name` with the attributes below the current one and returns it.
  xml_node* add_node(const unistr& name, const xml_attr* first);

  // False, having failed the parse, once the document's node limit is reached.
  bool room_for_node();

  xml_doc& document_;
  xml_node* current_ = nullptr;
  int depth_ = 0;  // the elements open below the root
  size_t nodes_ = 0;
};

}  // namespace qr
