/*
 * Recognises ANSI labels in the first three blocks of a tape and decodes them into an ansi_labels.
 * The first block decides between ASCII and EBCDIC for all three. Each block that is long enough
 * is then copied or translated into an 80-byte buffer, and read_label sorts it by its first four
 * characters. The ebcdic flag must be settled before that, because read_label picks some field
 * positions by it.
 */
#include "devices/legacy/ansi_labels.h"

#include <strings.h>

#include <cstring>

#include "devices/legacy/ebcdic.h"
#include "foundation/datetime.h"

namespace qr::legacy {
namespace {

std::string text_field(const char* label, size_t at, size_t width) {
  size_t n = width;
  while (n && (label[at + n - 1] == ' ' || label[at + n - 1] == 0)) --n;
  return std::string(label + at, n);
}

// Characters other than digits are passed over, so "  800" gives 800 and a blank field gives 0.
// The five-digit fields read here fit easily in an int32_t.
int32_t number_field(const char* label, size_t at, size_t width) {
  int32_t value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (label[i] >= '0' && label[i] <= '9') value = value * 10 + (label[i] - '0');
  }
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void read_label(const char* label, ansi_labels& labels) {
  if (std::memcmp(label, "VOL1", 4) == 0) {
    labels.volume = true;
    labels.volume_id = text_field(label, 4, 6);
    labels.owner = labels.ebcdic ? text_field(label, 41, 10) : text_field(label, 37, 14);
  } else if (std::memcmp(label, "HDR1", 4) == 0) {
    labels.header = true;
    labels.file_id = text_field(label, 4, 17);
    labels.creation = ansi_date(label + 41);
    labels.expiration = ansi_date(label + 47);
  } else if (std::memcmp(label, "HDR2", 4) == 0) {
    // Format D on an EBCDIC tape is stored as V; other codes pass unchanged.
    labels.record_format = label[4] == 'D' && labels.ebcdic ? 'V' : label[4];
    labels.block_length = number_field(label, 5, 5);
    labels.record_length = number_field(label, 10, 5);
  }
}

}  // namespace

// Needs six readable characters but no terminator. For example "024060" has century digit 0, year
// 24 and day 60, which gives 29 February 2024.
int64_t ansi_date(const char* field) {
  const char century = field[0];
  if (century != ' ' && !is_digit(century)) return 0;
  for (int i = 1; i < 6; ++i) {
    if (!is_digit(field[i])) return 0;
  }
  const int years = (field[1] - '0') * 10 + (field[2] - '0');
  const int day = (field[3] - '0') * 100 + (field[4] - '0') * 10 + (field[5] - '0');
  if (day == 0) return 0;
  const int year = century == ' ' ? 1900 + years : 2000 + 100 * (century - '0') + years;
  datetime stamp;
  stamp.set(year, 1, day, 0, 0, 0);  // days past January roll over into the later months
  return stamp.time_value();
}

bool read_ansi_labels(const uint8_t* const blocks[3], const uint32_t lengths[3],
                      ansi_labels& labels) {
  labels = ansi_labels{};
  if (lengths[0] < ansi_label_size || lengths[1] < ansi_label_size) return false;
  char first[ansi_label_size];
  std::memcpy(first, blocks[0], sizeof first);
  if (strncasecmp(first, "VOL", 3) != 0) {
    ebcdic_to_ascii(blocks[0], reinterpret_cast<uint8_t*>(first), sizeof first);
    if (strncasecmp(first, "VOL", 3) != 0) return false;
    labels.ebcdic = true;
  }
  for (int i = 0; i < 3; ++i) {
    // The third block may be short or absent, since HDR2 is not needed for success.
    if (lengths[i] < ansi_label_size) continue;
    char label[ansi_label_size];
    if (labels.ebcdic) {
      ebcdic_to_ascii(blocks[i], reinterpret_cast<uint8_t*>(label), sizeof label);
    } else {
      std::memcpy(label, blocks[i], sizeof label);
    }
    read_label(label, labels);
  }
  return labels.volume && labels.header;
}

}  // namespace qr::legacy
