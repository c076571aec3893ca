#pragma once
// What the XML reader (xml_reader.h) reports to: element starts with their attributes, runs
// of text and element ends, between a start and an end call.

#include "foundation/unistr.h"

namespace qr {

// One parsed attribute. The list belongs to the reader and is valid only during the
// element_start call that receives it.
struct xml_attr {
  unistr name;
  unistr value;
  xml_attr* next = nullptr;
};

class xml_handler {
 public:
  virtual ~xml_handler() = default;

  // Called before the parse lock is taken.
  virtual void start() = 0;
  // Called after the parse lock is released, also after a failed parse.
  virtual void end() {}
  virtual void element_start(const unistr& /*name*/, const xml_attr* /*first*/) {}
  // A processing instruction, comment, "<!" construct or "<![" / CDATA section, which has no
  // end of its own. By default it arrives as an element start like any other.
  virtual void construct_start(const unistr& name, const xml_attr* first) {
    element_start(name, first);
  }
  virtual void text(const unistr& /*characters*/) {}
  virtual void element_end(const unistr& /*name*/) {}

  // Marks the document as malformed. The reader sets it when the input outgrows its limits;
  // a handler may set it to stop the parse. Either way no further element or text event
  // follows, and xml_parse answers result_malformed. xml_parse clears it before start().
  void fail() { failed_ = true; }
  bool failed() const { return failed_; }
  void clear_failure() { failed_ = false; }

 private:
  bool failed_ = false;
};

}  // namespace qr
