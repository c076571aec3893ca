#pragma once
// The Media.ID file in the root folder of a removable disk: four text lines (CR LF ends, as
// text files are written here) that name the medium for the next job and the catalogue.
//
//   Quorlith
//   LABEL            the medium's label (the job's media label)
//   SEQUENCE         the media sequence of the set on this medium, decimal
//   VOLUME           the medium's catalogue volume id, lower-case hexadecimal
//
// A file counts as one when its first line begins with "quorlith" in any case.

#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/unistr.h"

namespace qr::dev {

inline constexpr char media_id_brand[] = "Quorlith";
inline constexpr size_t media_id_brand_length = 8;
// Labels are kept to what the catalogue's location field holds.
inline constexpr size_t max_media_label = 99;

struct media_id {
  std::string label;
  int sequence = 0;
  uint32_t volume_id = 0;
};

// "E:\Media.ID" for drive letter E.
unistr media_id_path(char16_t letter);
// The four lines as written (LF ends; the text-mode stream writes CR LF).
std::string media_id_text(const media_id& id);
// true when the file exists and is a Media.ID file; lines it lacks leave their fields 0.
bool read_media_id(const unistr& path, media_id& out);
// The same from a file opened by the caller (read from where it stands).
bool read_media_id(FILE* f, media_id& out);
// 0, or -1 when the file cannot be written whole.
int write_media_id(const unistr& path, const media_id& id);

}  // namespace qr::dev
