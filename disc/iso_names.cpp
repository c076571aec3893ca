#include "disc/iso_names.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "disc/iso_entry.h"
#include "disc/iso_format.h"
#include "foundation/utf8.h"
#include "platform/fs/name_mapping.h"

namespace qr::disc {
namespace {

// Upper case ASCII; each character outside the d-characters (a whole UTF-8 sequence counts
// as one character) becomes one "_".
std::string d_characters(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // The lead byte of a UTF-8 sequence stands for the character; its continuation bytes
      // add nothing.
      if ((c & 0xC0) != 0x80) out += '_';
      continue;
    }
    const char up = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
    const bool keep = (up >= 'A' && up <= 'Z') || (up >= '0' && up <= '9') || up == '_';
    out += keep ? up : '_';
  }
  return out;
}

// Suffix counters up to this one are those of every disc written so far; a name's candidates
// up to it stay as they were.
constexpr uint64_t classic_last_counter = 32765;

// The number of digits of a counter, and the last counter of as many digits.
size_t digits_of(uint64_t counter) { return std::to_string(counter).size(); }
uint64_t last_of_digits(size_t digits) {
  uint64_t last = 0;
  for (size_t i = 0; i < digits && last <= (UINT64_MAX - 9) / 10; ++i) last = last * 10 + 9;
  return last;
}

// A name a folder can give: the plain candidate, else the first of "_1", "_2", ... whose
// candidate no sibling holds. A candidate's name is its form, a stem and an extension that
// depend on the number of digits of the suffix alone, with the counter's digits between them:
// names whose first characters agree share the forms of their suffixed candidates (the stem
// is cut to make room for the suffix), and each form remembers the counter it gave last, so
// that every counter of a form is walked once, whichever name came to it. (A counter kept per
// plain name walked again over every candidate that names of other plain names had taken:
// the square of the names that share their first characters.) `last_counter` is the largest
// suffix that fits the name: 27 digits for ISO names, more for Joliet ones, so more siblings
// than a folder's records can list; only 8.3 names (seven digits, ten million siblings) could
// reach it, and its candidate is then given as it is.
//
// `Candidates` gives name(counter) (counter 0: the plain name), form(counter) and
// form_end(counter), the last counter of the same form.
template <class Text, class Fold, class Candidates>
Text first_free(taken_names<Text, Fold>& taken, const Candidates& candidates,
                uint64_t last_counter) {
  Text name = candidates.name(0);
  if (!taken.has(name)) return name;
  for (uint64_t from = 1; from <= last_counter;) {
    const uint64_t end = std::min(candidates.form_end(from), last_counter);
    const Text form = candidates.form(from);
    for (uint64_t counter = std::max(from, taken.next_suffix(form)); counter <= end; ++counter) {
      name = candidates.name(counter);
      if (!taken.has(name)) {
        taken.set_next_suffix(form, counter);
        return name;
      }
      taken.passed(form, counter, name);
    }
    if (taken.next_suffix(form) <= end) taken.set_next_suffix(form, end + 1);
    if (end == last_counter) break;
    from = end + 1;
  }
  return name;
}

// The last counter whose suffix, "_" and its digits, fits in `units` characters.
uint64_t last_counter_within(size_t units) {
  return units > 1 ? last_of_digits(std::min<size_t>(units - 1, 19)) : 0;
}

std::string suffix_text(uint64_t counter) {
  return counter == 0 ? std::string() : "_" + std::to_string(counter);
}

char16_t joliet_safe(char16_t u) {
  switch (u) {
    case u'*': case u'/': case u':': case u';': case u'?': case u'\\':
      return u'_';
    default:
      return u < 0x20 ? u'_' : u;
  }
}

uint32_t even(uint32_t n) { return n + (n & 1); }

}  // namespace

std::u16string to_utf16(std::string_view text) { return fs::from_utf8(text); }
std::string to_utf8(std::u16string_view text) { return fs::to_utf8(text); }

std::u16string cut_units(std::u16string_view text, size_t units) {
  if (text.size() <= units) return std::u16string(text);
  if (units > 0 && is_high_surrogate(text[units - 1]) && is_low_surrogate(text[units])) --units;
  return std::u16string(text.substr(0, units));
}

split_path split_destination(std::string_view path) {
  split_path out;
  const size_t slash = path.rfind('\\');
  std::string_view file = path;
  if (slash != std::string_view::npos) {
    out.directory = std::string(path.substr(0, slash));
    file = path.substr(slash + 1);
  }
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    out.name = std::string(file);
  } else {
    out.name = std::string(file.substr(0, dot));
    out.extension = std::string(file.substr(dot));
  }
  return out;
}

std::string MakeIsoName(CIsoDirectory& parent, std::string_view name, std::string_view extension,
                        const name_rules& rules) {
  const std::string base = d_characters(name);
  std::string ext;
  if (!extension.empty()) {
    ext = "." + d_characters(extension.substr(1));
    ext.resize(std::min<size_t>(ext.size(), 4));
  }
  const size_t maximum = rules.short_names ? 8 : 28;
  // "#" is no d-character: a form is never a name.
  struct candidates {
    const std::string& base;
    const std::string& ext;
    size_t maximum;
    std::string with(const std::string& suffix) const {
      const size_t keep = maximum > suffix.size() ? maximum - suffix.size() : 0;
      return base.substr(0, keep) + suffix + ext;
    }
    std::string name(uint64_t counter) const { return with(suffix_text(counter)); }
    std::string form(uint64_t counter) const {
      return with("_" + std::string(digits_of(counter), '#'));
    }
    uint64_t form_end(uint64_t counter) const { return last_of_digits(digits_of(counter)); }
  };
  return first_free(parent.iso_names, candidates{base, ext, maximum}, last_counter_within(maximum));
}

namespace {

// The name cut so that suffix and extension still fit in 64 units, then both; characters
// Joliet forbids made "_". A suffix with no room beside the extension is left out, or, with
// `make_room`, the extension is cut to leave it room.
std::u16string joliet_candidate(std::u16string_view name, std::u16string_view extension,
                                std::u16string_view suffix, bool make_room) {
  const std::u16string ext = cut_units(
      extension, iso::joliet_name_units - (make_room ? suffix.size() : size_t(0)));
  const size_t room = iso::joliet_name_units - ext.size();
  const bool suffixed = suffix.size() <= room;
  const std::u16string stem = suffixed ? cut_units(name, room - suffix.size()) : std::u16string();
  // Made at its size: every entry keeps its name, and a grown string would hold up to twice it.
  std::u16string joined;
  joined.reserve(stem.size() + (suffixed ? suffix.size() : 0) + ext.size());
  joined += stem;
  if (suffixed) joined += suffix;
  joined += ext;
  for (char16_t& u : joined) u = joliet_safe(u);
  // Joliet names are UCS-2 text that readers decode: a name's bytes that were not UTF-8 (lone
  // surrogates here), or a pair the cut split, show as U+FFFD.
  replace_lone_surrogates(joined);
  return joined;
}

}  // namespace

std::u16string MakeJolietName(std::string_view name, std::string_view extension) {
  std::u16string joined = joliet_candidate(to_utf16(name), to_utf16(extension), u"", false);
  if (joined == u".") return u"_";
  if (joined == u"..") return u"__";
  return joined;
}

std::u16string MakeJolietName(CIsoDirectory& parent, std::string_view name,
                              std::string_view extension) {
  const std::u16string wide_name = to_utf16(name);
  const std::u16string wide_ext = to_utf16(extension);
  // Past the classic counters a suffix always fits, so that every counter gives a name of
  // its own and any number of names sharing their first 64 units stay apart. U+FFFF, which
  // no name holds, stands for the digits in a form.
  struct candidates {
    std::string_view name8, ext8;
    const std::u16string& name16;
    const std::u16string& ext16;
    std::u16string name(uint64_t counter) const {
      if (counter == 0) return MakeJolietName(name8, ext8);
      return joliet_candidate(name16, ext16, to_utf16(suffix_text(counter)),
                              counter > classic_last_counter);
    }
    std::u16string form(uint64_t counter) const {
      return joliet_candidate(name16, ext16, u"_" + std::u16string(digits_of(counter), u'\uFFFF'),
                              counter > classic_last_counter);
    }
    uint64_t form_end(uint64_t counter) const {
      const uint64_t end = last_of_digits(digits_of(counter));
      return counter <= classic_last_counter ? std::min(end, classic_last_counter) : end;
    }
  };
  return first_free(parent.joliet_names, candidates{name, extension, wide_name, wide_ext},
                    last_counter_within(iso::joliet_name_units));
}

uint32_t iso_record_length(const std::string& iso_name, bool file, const name_rules& rules) {
  const uint32_t name = uint32_t(iso_name.size()) + (file && rules.version_suffix ? 2 : 0);
  return even(uint32_t(iso::dr::fixed_bytes) + name);
}

uint32_t joliet_record_length(const std::u16string& joliet_name, bool file,
                              const name_rules& rules) {
  const uint32_t units = uint32_t(joliet_name.size()) + (file && rules.version_suffix ? 2 : 0);
  return even(uint32_t(iso::dr::fixed_bytes) + 2 * units);
}

uint32_t iso_path_record_length(const std::string& iso_name) {
  return even(uint32_t(iso::pt::name) + uint32_t(iso_name.size()));
}

uint32_t joliet_path_record_length(const std::u16string& joliet_name) {
  return even(uint32_t(iso::pt::name) + 2 * uint32_t(joliet_name.size()));
}

}  // namespace qr::disc
