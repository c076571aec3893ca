#include "foundation/ini_reader.h"

#include <cerrno>
#include <new>
#include <string>

#include "foundation/ini_text.h"
#include "foundation/text_lines.h"
#include "foundation/unc_files.h"

namespace qr {
namespace {

// The name of the section at a position, for the index.
struct section_name {
  const std::vector<std::unique_ptr<ini_section>>& sections;
  // As wtext_icmp compares: up to the first NUL.
  std::u16string_view operator()(size_t i) const { return sections[i]->name().c_str(); }
};

}  // namespace

unistr* ini_section::line(int index, int options) {
  if (index < 0 || index >= line_count()) return nullptr;
  unistr& text = *lines_[size_t(index)];
  if (options & ini_strip_comments) ini_strip_comment(text);
  if (options & ini_trim_value) text.trim(" \t");
  if (options & ini_unquote_value) ini_unquote(text);
  if (options & ini_unescape_value) ini_unescape(text, false);
  return &text;
}

void ini_section::add_line(const unistr& text, int index) {
  auto line = std::make_unique<unistr>(text);
  if (index < 0 || index >= line_count())
    lines_.push_back(std::move(line));
  else
    lines_.insert(lines_.begin() + index, std::move(line));
}

int ini_reader::open(const unistr& name, bool load_now) {
  set_name(name);
  return load_now ? reload() : 1;
}

int ini_reader::load(const unistr& path) {
  set_name(path);
  return reload();
}

int ini_reader::reload() {
  errno = 0;
  // Only a regular file: a pipe in its place would hold the reader until someone writes to it.
  FILE* file = unc_fopen(name_, "rf");
  const int open_error = errno;
  const int result = parse(file);
  if (!file) error_ = open_error ? open_error : ENOENT;
  return result;
}

ini_section* ini_reader::section_at(int index) const {
  return index >= 0 && index < section_count() ? sections_[size_t(index)].get() : nullptr;
}

ini_section* ini_reader::find_section(const unistr& name) const {
  // As wtext_icmp compares: up to the first NUL.
  const std::u16string_view wanted(name.c_str());
  const size_t at = by_name_.find(wanted, sections_.size(), section_name{sections_});
  return at == reg::name_index::npos ? nullptr : sections_[at].get();
}

ini_section* ini_reader::unnamed_section() {
  if (ini_section* section = find_section(unistr())) return section;
  return add_section(unistr(), unistr("[]"));
}

ini_section* ini_reader::add_section(const unistr& name, const unistr& header) {
  sections_.push_back(std::make_unique<ini_section>(name, header));
  by_name_.add_last(sections_.size(), section_name{sections_});
  return sections_.back().get();
}

void ini_reader::clear() {
  sections_.clear();
  by_name_.rebuild(0, section_name{sections_});
}

void ini_reader::take_line(const unistr& line, ini_section*& current) {
  if (!is_section_header(line)) {
    current->add_line(line);
    return;
  }
  unistr name(line);
  name.trim(" ");
  if (!name.empty() && name[0] == u'[') name.erase(0, 1);
  unistr after_bracket;  // ignored
  split_at(name, ']', name, after_bracket);
  name.trim(" ");
  if (ini_section* known = find_section(name)) {
    current = known;
    return;
  }
  current = add_section(name, line);
}

// False when a line is longer than a reader takes.
bool ini_reader::read_lines(FILE* file) {
  ini_section* current = unnamed_section();
  std::u16string line;
  bool first = true;
  for (;;) {
    const whole_line got = read_whole_text_line(file, line);
    if (got == whole_line::too_long) return false;
    if (got == whole_line::end) return true;
    if (line.back() == u'\n') line.pop_back();
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (first && !line.empty() && line.front() == u'\xFEFF') line.erase(0, 1);
    first = false;
    take_line(unistr(line), current);
  }
}

int ini_reader::parse(FILE* file) {
  clear();
  error_ = 0;
  utf16_ = false;
  if (!file) {
    error_ = errno ? errno : ENOENT;
    unnamed_section();
    return 0;
  }
  int result = 1;
  try {
    utf16_ = has_bom(file) != 0;
    if (!read_lines(file)) {
      error_ = ini_line_too_long;
      result = 0;
    }
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    result = 0;
  }
  close_text_file(file);
  return result;
}

}  // namespace qr
