/*
 * Formats debug texts and writes them to one output shared by the whole process, steered by
 * options embedded in the texts. duv_pdbg() wraps duv_vpdbg(), which takes the lock, applies
 * options through parse_options() or configure_from(), tests the message class, formats the text
 * and passes it to write_indented(). Output, class mask and indentation live in a single
 * printer_state and last from call to call, while the classes named by '@' count for one text. The
 * helpers do not lock; they rely on duv_vpdbg() holding the mutex.
 */
#include "plugins/legacy/debug_printer.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/unc_files.h"
#include "plugins/legacy/printer_format.h"

namespace qr::legacyset {

namespace {

constexpr size_t max_ini_line = 511;
constexpr char plain_marker = '|';
constexpr char high_marker = static_cast<char>(0xB3);

struct printer_state {
  std::mutex lock;
  FILE* out = nullptr;
  bool own_file = false;  // `out` was opened here (not standard output or error)
  std::string own_name;
  bool file_output = false;
  uint32_t bmask = 0;
  int indent = 0;
  int spaces_per_level = 1;
  bool hichar = true;
  // Characters written since the last line break, indentation not counted; kept between calls so
  // that a line built from several texts is indented once.
  size_t column = 0;
  bool verbose = false;
  std::string pending_trace;
};

printer_state& printer() {
  static printer_state p;
  return p;
}

// `word` must be lower case, as only the text is folded. A text that ends early stops the
// comparison, because its terminator matches no character of the word.
bool starts_folded(const char* text, const char* word) {
  for (; *word != 0; ++text, ++word)
    if (std::tolower(static_cast<unsigned char>(*text)) != *word) return false;
  return true;
}

// Characters allowed in an output name. The zero test is needed because strchr() also finds the
// terminator, which would let the scan run past the end of the text.
bool value_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         (c != 0 && std::strchr("$#@&-_\\/{}.:", c) != nullptr);
}

// The text with a line's indentation: at the start of a line, the level's spaces, the
// marker and a space.
void write_indented(printer_state& p, const std::string& text) {
  if (p.out == nullptr || !p.file_output) return;
  for (const char c : text) {
    // A line break at column 0 gets no indentation, so empty lines stay empty. With indent 2 and
    // one space per level, other lines start with two spaces, the marker and a space.
    if (p.column == 0 && p.indent > 0 && c != '\n' && c != '\r') {
      for (int i = 0; i < p.indent * p.spaces_per_level; ++i) std::fputc(' ', p.out);
      std::fputc(p.hichar ? high_marker : plain_marker, p.out);
      std::fputc(' ', p.out);
    }
    std::fputc(c, p.out);
    p.column = c == '\n' || c == '\r' ? 0 : p.column + 1;
  }
  std::fflush(p.out);
}

// Writes the printer's own messages without going through duv_pdbg(), which would try to take the
// mutex the caller already holds.
void report(printer_state& p, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text;
  if (printer_format(text, format, args, p.hichar)) write_indented(p, text);
  va_end(args);
}

void close_own_file(printer_state& p) {
  if (p.own_file && p.out != nullptr) std::fclose(p.out);
  p.out = nullptr;
  p.own_file = false;
  p.own_name.clear();
}

void open_output(printer_state& p, const std::string& name) {
  p.file_output = true;
  if (p.out != nullptr) return;  // the first output chosen stays
  p.column = 0;
  if (name == "stdout") {
    p.out = stdout;
  } else if (name == "stderr") {
    p.out = stderr;
  } else if (FILE* f = unc_fopen(unistr(name.c_str()), unistr("ab")); f != nullptr) {
    p.out = f;
    p.own_file = true;
    p.own_name = name;
  }
}

// What a run of options asks of one call.
struct parsed_options {
  bool class_named = false;
  uint32_t classes = 0;
  const char* text = nullptr;  // what follows the closing '!', or null
};

// Parses options up to the end of the text or a '!'.
parsed_options parse_options(printer_state& p, const char* s) {
  parsed_options r;
  bool negate = false;
  auto number = [&s]() {
    uint32_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*s)) != 0) n = n * 10 + static_cast<uint32_t>(*s++ - '0');
    return n;
  };
  // Class 1 is bit 0, class 3 gives 4, class 32 the top bit. Zero, also the result when no digits
  // follow, selects all 32 classes; a number above 32 selects none.
  auto bit_of = [](uint32_t n) { return n == 0 ? ~uint32_t{0} : n <= 32 ? uint32_t{1} << (n - 1) : 0u; };
  while (*s != 0) {
    const bool negated = negate;
    // A '~' reaches only the very next item, even a separator: in "~,hichar" the comma uses it up.
    negate = false;
    if (*s == '!') {
      r.text = s + 1;
      return r;
    }
    if (*s == '~') {
      negate = true;
      ++s;
    } else if (*s == ',' || *s == ';') {
      ++s;
    } else if (*s == '+') {
      ++s;
      const uint32_t n = number();
      if (p.verbose) report(p, "%c!bmask:0x%08lx!%c", '[', p.bmask, ']');
      p.bmask = negated ? p.bmask & ~bit_of(n) : p.bmask | bit_of(n);
      if (p.verbose) report(p, "%c!bmask+%ld:0x%08lx!%c", '[', n, p.bmask, ']');
    } else if (*s == '@') {
      ++s;
      r.class_named = true;
      r.classes |= bit_of(number());
    } else if (*s == '>') {
      ++s;
      ++p.indent;
    } else if (*s == '<') {
      ++s;
      if (p.indent > 0) --p.indent;
    } else if (starts_folded(s, "vdbg")) {
      s += 4;
      p.verbose = !negated;
      // Ends parsing with `text` still null, so duv_vpdbg() prints nothing from this call.
      if (negated) return r;
      report(p, "%c!%s%s%s!%c", '[', "vdbg", p.hichar ? ",hichar" : "", p.file_output ? ",file" : "", ']');
    } else if (starts_folded(s, "hichar")) {
      s += 6;
      p.hichar = !negated;
    } else if (starts_folded(s, "file=") || starts_folded(s, "file:")) {
      s += 5;
      const char* start = s;
      while (value_char(*s)) ++s;
      if (negated) {
        close_own_file(p);
        p.file_output = false;
      } else {
        open_output(p, std::string(start, s));
      }
    } else if (starts_folded(s, "file") && negated) {
      s += 4;
      close_own_file(p);
      p.file_output = false;
    } else if (starts_folded(s, "flush")) {
      s += 5;
      if (p.out != nullptr) std::fflush(p.out);
    } else if (starts_folded(s, "trunc")) {
      s += 5;
      if (p.own_file) {
        std::fclose(p.out);
        // Reopening for writing empties the file. `own_file` follows the result, so a failed
        // reopen leaves a null `out` that later writes skip.
        p.out = unc_fopen(unistr(p.own_name.c_str()), unistr("wb"));
        p.own_file = p.out != nullptr;
        p.column = 0;
        report(p, "%cpdbg(): truncated%c\n", '[', ']');
      }
    } else if (starts_folded(s, "cls")) {
      s += 3;  // the screen outputs are not built
    } else if (starts_folded(s, "mono")) {
      s += 4;
    } else {
      // Unknown characters are passed over one by one, so an option word is still found behind
      // them.
      ++s;
    }
  }
  return r;
}

// "env:NAME!" or "ini:NAME!": options from an environment variable or the first line of a
// file. 0 when the source is not there.
int configure_from(printer_state& p, const char* text) {
  const bool from_env = starts_folded(text, "env:");
  std::string name(text + 4);
  if (!name.empty()) name.pop_back();  // the '!' that closes the option string
  char trace[1200];
  if (from_env) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || value[0] != '!') return 0;
    std::snprintf(trace, sizeof trace, "%cpdbg(): ENV:(%s) VAL:(%s)%c", '[', name.c_str(), value, ']');
    // Kept aside instead of written, because the options parsed below may be what opens the
    // output; duv_vpdbg() writes it afterwards.
    p.pending_trace = trace;
    p.pending_trace.back() = '\n';
    parse_options(p, value + 1);
    return 1;
  }
  FILE* f = unc_fopen(unistr(name.c_str()), unistr("r"));
  if (f == nullptr) return 0;
  std::snprintf(trace, sizeof trace, "%cpdbg(): INI:(%s) VAL:()", '[', name.c_str());
  char line[max_ini_line + 2] = {};
  if (std::fgets(line, sizeof line, f) == nullptr) line[0] = 0;
  std::fclose(f);
  std::string first(line);
  while (!first.empty() && (first.back() == '\n' || first.back() == '\r')) first.pop_back();
  p.pending_trace = trace;
  p.pending_trace.pop_back();
  p.pending_trace += first + "]\n";
  if (!first.empty() && first[0] == '!') parse_options(p, first.c_str() + 1);
  return 2;
}

}  // namespace

int duv_vpdbg(const char* format, va_list args) {
  if (format == nullptr) return 0;
  auto& p = printer();
  std::lock_guard<std::mutex> guard(p.lock);
  const char* text = format;
  parsed_options options;
  if (format[0] == '!') {
    const char* after = format + 1;
    if ((starts_folded(after, "env:") || starts_folded(after, "ini:")) && configure_from(p, after) != 0) {
      const std::string trace = std::move(p.pending_trace);
      p.pending_trace.clear();
      write_indented(p, trace);
      return 1;
    }
    options = parse_options(p, after);
    if (options.text == nullptr || *options.text == 0) return 0;
    text = options.text;
  }
  if (*text == 0 || p.out == nullptr || !p.file_output) return 0;
  // One shared bit is enough: "@1@3" asks for mask 5 and prints when class 1 or class 3 is
  // enabled.
  if (options.class_named && (p.bmask & options.classes) == 0) return 0;
  std::string out;
  va_list copy;
  va_copy(copy, args);
  const bool ok = printer_format(out, text, copy, p.hichar);
  va_end(copy);
  if (!ok) return -1;
  write_indented(p, out);
  return 1;
}

int duv_pdbg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = duv_vpdbg(format, args);
  va_end(args);
  return n;
}

}  // namespace qr::legacyset
