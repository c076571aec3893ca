#pragma once
// Date stamps of legacy volumes. A QIC-113 stamp holds the years since 1970 in its top 7 bits
// and, in the low 25, ((((month - 1) * 31 + (day - 1)) * 24 + hour) * 60 + minute) * 60 +
// second: twelve months of 31 days each.

#include <cstdint>

namespace qr::legacyset {

struct stamp_fields {
  int year, month, day, hour, minute, second;
};

stamp_fields qic_stamp_decode(uint32_t stamp);
// DOS date and time words of the fields; years before 1980 count as 1980.
void fields_to_dos(const stamp_fields& f, uint16_t& date, uint16_t& time);

}  // namespace qr::legacyset
