#pragma once
// The text side of the job log: the prefix stack, argument substitution and turning a text
// into the bytes of the log under a prefix. None of it touches a file or a lock; job_log.cpp
// keeps the one process-wide instance and its lock.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/unistr.h"

namespace qr {

// A prefix as the stack keeps it: ending in ": " unchanged, ending in ":" with a blank added,
// any other non-empty text with ": " added, empty staying empty.
unistr normalize_log_prefix(const unistr& prefix);

// At most `slots` prefixes in their UTF-8 form (the form they are written in).
class log_prefix_stack {
 public:
  explicit log_prefix_stack(size_t slots) : prefixes_(slots) {}

  // Normalizes and pushes the prefix; false (and nothing pushed) when the stack is full.
  bool push(const unistr& prefix);
  // Removes the innermost prefix, if any.
  void pop();
  bool empty() const { return depth_ == 0; }
  int depth() const { return depth_; }
  // The innermost prefix; empty when the stack is.
  const std::string& top() const;

 private:
  std::vector<std::string> prefixes_;
  int depth_ = 0;
};

// The format with each "%s" replaced by the next of the `count` arguments (missing ones are
// empty) in an output of at most `limit` units: an argument that would bring the output to
// `limit` + 1 units or more is written as "%s" and used up all the same; "%%" stays "%%";
// everything else is copied until the output holds `limit` units.
unistr substitute_log_arguments(const unistr& format, const unistr* const* arguments, int count,
                                size_t limit);

// Appends the first `limit` units of `text` to `out` as log bytes: the prefix before the text
// when `line_start` is set, and before every character that follows a line feed unless it is
// another line feed; units of 128 and above as "\x" and four upper-case hexadecimal digits.
// `line_start` is cleared wherever a prefix is written.
void render_log_text(std::u16string_view text, size_t limit, const std::string& prefix,
                     bool& line_start, std::string& out);

}  // namespace qr
