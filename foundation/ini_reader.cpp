#include "foundation/ini_reader.h"

#include <cerrno>
#include <new>
#include <string>

#include "foundation/ini_text.h"
#include "foundation/text_lines.h"
#include "foundation/unc_files.h"
#include "foundation/wtext.h"

namespace qr {
namespace {

// The key of a section name in the index: compared as find_section compares, with ASCII
// letters folded, up to the first NUL.
std::u16string name_key(const unistr& name) {
  std::u16string key(name.c_str());
  for (char16_t& unit : key) unit = ascii_lower(unit);
  return key;
}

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
  FILE* file = unc_fopen(name_, "r");
  const int open_error = errno;
  const int result = parse(file);
  if (!file) error_ = open_error ? open_error : ENOENT;
  return result;
}

ini_section* ini_reader::section_at(int index) const {
  return index >= 0 && index < section_count() ? sections_[size_t(index)].get() : nullptr;
}

ini_section* ini_reader::find_section(const unistr& name) const {
  const auto it = by_name_.find(name_key(name));
  return it == by_name_.end() ? nullptr : it->second;
}

ini_section* ini_reader::unnamed_section() {
  if (ini_section* section = find_section(unistr())) return section;
  return add_section(unistr(), unistr("[]"));
}

ini_section* ini_reader::add_section(const unistr& name, const unistr& header) {
  auto section = std::make_unique<ini_section>(name, header);
  ini_section* added = section.get();
  by_name_.emplace(name_key(name), added);
  try {
    sections_.push_back(std::move(section));
  } catch (...) {
    by_name_.erase(name_key(name));
    throw;
  }
  return added;
}

void ini_reader::clear() {
  by_name_.clear();
  sections_.clear();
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
