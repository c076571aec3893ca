#include "foundation/ini_reader.h"

#include <cerrno>
#include <new>
#include <string>

#include "foundation/ini_text.h"
#include "foundation/text_lines.h"
#include "foundation/unc_files.h"

namespace qr {
namespace {

// Lines are read in pieces of this many units and joined.
constexpr int piece_units = 1024;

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
  for (const auto& section : sections_)
    if (section->name().compare(name, true) == 0) return section.get();
  return nullptr;
}

ini_section* ini_reader::unnamed_section() {
  if (ini_section* section = find_section(unistr())) return section;
  sections_.push_back(std::make_unique<ini_section>(unistr(), unistr("[]")));
  return sections_.back().get();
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
  sections_.push_back(std::make_unique<ini_section>(name, line));
  current = sections_.back().get();
}

void ini_reader::read_lines(FILE* file) {
  ini_section* current = unnamed_section();
  char16_t piece[piece_units];
  bool first = true;
  for (;;) {
    std::u16string line;
    while (read_text_line(piece, piece_units, file)) {
      line += piece;
      if (!line.empty() && line.back() == u'\n') break;
    }
    if (line.empty()) break;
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
    read_lines(file);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    result = 0;
  }
  close_text_file(file);
  return result;
}

}  // namespace qr
