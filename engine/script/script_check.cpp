#include "engine/script/script_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/results.h"
#include "foundation/xml_reader.h"

namespace qr::engine {
namespace {

// The file's bytes as they come, noting whether its first character opens markup.
class descriptor_source : public byte_source {
 public:
  explicit descriptor_source(int fd) : fd_(fd) {}
  size_t read(void* buffer, size_t length) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, length);
      if (n >= 0) {
        if (!seen_markup_) note_start(static_cast<const unsigned char*>(buffer), size_t(n));
        return size_t(n);
      }
      if (errno != EINTR) return 0;
    }
  }
  // Whether the first character that is no blank (after a byte-order mark) opens markup.
  bool starts_with_markup() const { return seen_markup_ && markup_first_; }

 private:
  void note_start(const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n && !seen_markup_; ++i, ++offset_) {
      const unsigned char b = bytes[i];
      // A UTF-8 or UTF-16 byte-order mark, and the zero bytes of UTF-16 text.
      if (b == 0 || (offset_ < 3 && (b == 0xEF || b == 0xBB || b == 0xBF || b == 0xFF ||
                                     b == 0xFE)))
        continue;
      if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
      seen_markup_ = true;
      markup_first_ = b == '<';
    }
  }

  int fd_;
  uint64_t offset_ = 0;
  bool seen_markup_ = false;
  bool markup_first_ = false;
};

// Counts the nodes a tree of the script would hold, and the elements still open, building
// none. Constructs without an end (declarations, comments) are nodes that open nothing.
class node_counter : public xml_handler {
 public:
  void start() override {}
  void element_start(const unistr&, const xml_attr*) override {
    ++open_;
    count_node();
  }
  void construct_start(const unistr&, const xml_attr*) override { count_node(); }
  void element_end(const unistr&) override {
    // A stray end tag at the top closes nothing, as in the tree the job builds.
    if (open_ > 0) --open_;
  }
  size_t nodes() const { return nodes_; }
  size_t open_elements() const { return open_; }

 private:
  void count_node() {
    if (++nodes_ > job_script_limits.nodes) fail();
  }
  size_t nodes_ = 0;
  size_t open_ = 0;
};

}  // namespace

script_verdict check_job_script(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return script_verdict::unreadable;
  if (uint64_t(st.st_size) > job_script_limits.bytes) return script_verdict::too_large;
  descriptor_source source(fd);
  node_counter counter;
  const int parsed = xml_parse(source, counter);
  if (counter.nodes() > job_script_limits.nodes) return script_verdict::too_many_nodes;
  if (counter.failure() == xml_failure::token_too_long) return script_verdict::word_too_long;
  if (counter.failure() == xml_failure::markup_too_deep) return script_verdict::markup_too_deep;
  if (parsed != result_ok || counter.nodes() == 0 || !source.starts_with_markup())
    return script_verdict::not_xml;
  if (counter.open_elements() != 0) return script_verdict::cut_short;
  return script_verdict::ok;
}

std::string script_verdict_text(script_verdict verdict, const std::string& path) {
  switch (verdict) {
    case script_verdict::ok:
      return "";
    case script_verdict::too_large:
      return "The job script " + path + " is larger than " +
             std::to_string(job_script_limits.bytes >> 20) + " MiB; no job script is.";
    case script_verdict::too_many_nodes:
      return "The job script " + path + " holds more than " +
             std::to_string(job_script_limits.nodes) + " XML nodes; no job script does.";
    case script_verdict::word_too_long:
      return "The job script " + path + " holds a name, word or run of blanks of more than " +
             std::to_string(max_xml_token >> 20) +
             " MiB, more than the XML reader takes; no job script does.";
    case script_verdict::markup_too_deep:
      return "The job script " + path + " holds more than " + std::to_string(max_open_markup) +
             " markup constructs open at once, more than the XML reader takes; no job script "
             "does.";
    case script_verdict::not_xml:
      return "The job script " + path + " is not an XML document.";
    case script_verdict::cut_short:
      return "The job script " + path + " ends before its elements are closed: it is not a "
             "whole job script (was it cut short?).";
    case script_verdict::unreadable:
      return "The job script " + path + " cannot be read.";
  }
  return "";
}

}  // namespace qr::engine
