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

// Why a parse stopped before the end of its input.
enum class xml_failure {
  none,
  handler,          // the handler called fail()
  token_too_long,   // a name, word or run of blanks longer than max_xml_token (xml_reader.h)
  markup_too_deep,  // more than max_open_markup constructs open at once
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

  // Marks the document as malformed. The reader sets it when the input outgrows its limits,
  // saying which; a handler may set it to stop the parse. Either way no further element or
  // text event follows, and xml_parse answers result_malformed. xml_parse clears it before
  // start(). The first reason given is kept, so that a caller can tell its user the true one.
  void fail(xml_failure why = xml_failure::handler) {
    if (failure_ == xml_failure::none) failure_ = why;
  }
  bool failed() const { return failure_ != xml_failure::none; }
  xml_failure failure() const { return failure_; }
  void clear_failure() { failure_ = xml_failure::none; }

 private:
  xml_failure failure_ = xml_failure::none;
};

}  // namespace qr
