#pragma once
// ini_reader: reads an INI file into sections of raw lines, keeping every line as written
// (comments and blank lines included); ini_text.h splits the lines. Files with a UTF-16
// byte-order mark are read as UTF-16, others as UTF-8 (the narrow encoding of this system);
// a UTF-8 byte-order mark is skipped.
//
// Lines before the first header belong to the unnamed section (name "", header "[]"), which
// exists after every parse. A repeated header, compared with ASCII case folded, continues
// the earlier section.
//
// Sections are found through an index by name, so a file of n sections loads in time linear
// in n. A line longer than max_text_line_units (text_lines.h) stops the parse with
// ini_line_too_long; the lines before it stay.

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/unistr.h"
#include "platform/registry/name_index.h"

namespace qr {

// The error of a file that holds a line longer than a reader takes (the errno value for a
// value too large to be held).
inline constexpr int ini_line_too_long = EOVERFLOW;

class ini_section {
 public:
  ini_section(const unistr& name, const unistr& header) : name_(name), header_(header) {}

  const unistr& name() const { return name_; }
  // The header line as read, "[]" for the unnamed section.
  const unistr& header() const { return header_; }
  int line_count() const { return int(lines_.size()); }
  // The stored line, or null past the end. Non-zero options (ini_text.h) rewrite the stored
  // line in place first, in the order: strip comment, trim, unquote, unescape (escaped quotes
  // not kept).
  unistr* line(int index, int options = 0);
  // Inserts before line `index`; -1 or an index past the end appends.
  void add_line(const unistr& text, int index = -1);

 private:
  unistr name_;
  unistr header_;
  std::vector<std::unique_ptr<unistr>> lines_;
};

class ini_reader {
 public:
  ini_reader() = default;
  virtual ~ini_reader() = default;
  ini_reader(const ini_reader&) = delete;
  ini_reader& operator=(const ini_reader&) = delete;

  // Sets the name; with load_now, loads it and returns that result, else 1.
  virtual int open(const unistr& name, bool load_now);
  virtual void set_name(const unistr& name) { name_ = name; }
  // Reads an open file (null: the open failed) into sections and closes it. 1 when the file
  // was read; 0 otherwise, with error() holding the errno value of the failed open (ENOMEM
  // when memory ran out, ini_line_too_long for an over-long line).
  virtual int parse(FILE* file);
  // Sets the name and reloads: 1 or 0.
  virtual int load(const unistr& path);
  // Opens the stored name (root macros expanded) and parses it: 1 or 0.
  virtual int reload();
  // Deletes every section and its lines.
  virtual void clear();

  int section_count() const { return int(sections_.size()); }
  ini_section* section_at(int index) const;
  // The first section of that name, ASCII case folded; null when none.
  ini_section* find_section(const unistr& name) const;
  // The section with the empty name, created and appended when missing.
  ini_section* unnamed_section();

  const unistr& name() const { return name_; }
  int error() const { return error_; }
  bool is_utf16() const { return utf16_; }

 private:
  bool read_lines(FILE* file);
  void take_line(const unistr& line, ini_section*& current);
  ini_section* add_section(const unistr& name, const unistr& header);

  std::vector<std::unique_ptr<ini_section>> sections_;
  // The sections by name, compared as the registry compares names: ASCII letters folded.
  reg::name_index by_name_;
  unistr name_;
  int error_ = 0;
  bool utf16_ = false;
};

}  // namespace qr
