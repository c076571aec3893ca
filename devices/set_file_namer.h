#pragma once
// Set file names and URL splitting. A backup set on disk is a run of set files: the first
// carries the name the job gives ("set.qk7"), every later span adds its number before the
// extension ("set_002.qk7", "set_010.qk7", "set_1000.qk7"). set_file_namer keeps the base URL
// and the span counters of one set; the local media device advances it at each span change.
//
// Legacy bases (".duv", ".n0i") name one file for every span. They are read as they are,
// but never written: writing would reuse one name and delete the span just written.

#include "foundation/unistr.h"

namespace qr::dev {

inline constexpr char16_t set_file_extension[] = u".qk7";

enum legacy_kind : int { legacy_none = 0, legacy_duv = 1, legacy_n0i = 2 };

class set_file_namer {
 public:
  // Replaces the base; the counters stay.
  void set_base(const unistr& url) { base_ = url; }
  const unistr& base() const { return base_; }
  // Span number + 1; the media sequence follows it; one more set file used.
  void next_span();
  // The URL of the current set file (see the rules above); kept as the last name built.
  unistr name();
  bool is_empty() const { return base_.empty(); }
  // The text before the base's first ':' is "tape".
  bool is_tape() const;
  int legacy_kind() const;

  int span_number() const { return span_number_; }
  int media_sequence() const { return media_sequence_; }
  int media_count() const { return media_count_; }

 private:
  unistr base_;
  unistr name_;
  int span_number_ = 1;
  int media_sequence_ = 1;
  int media_count_ = 1;
};

// The text begins with '_' and three ASCII digits.
bool has_span_suffix(const char16_t* text);
// The span number of a set file name ("set_003.qk7" gives 3, an extension optional); 0 when
// the name carries none.
int span_suffix_number(const unistr& path);

// "remote://host:1" gives "remote://" and "host:1"; a text without "//" after its first ':'
// gives empty texts.
unistr url_scheme(const unistr& url);
unistr url_rest(const unistr& url);
// The text without `prefix` when it begins with it (case-sensitive), else the whole text.
unistr strip_prefix(const char* prefix, const unistr& text);
// The text begins with `prefix` (case-sensitive).
bool has_prefix(const unistr& text, const char* prefix);

}  // namespace qr::dev
