#include "plugins/legacy/legacy_time.h"

namespace qr::legacyset {

stamp_fields qic_stamp_decode(uint32_t stamp) {
  stamp_fields f{};
  f.year = static_cast<int>(stamp >> 25) + 1970;
  uint32_t rest = stamp & 0x1FFFFFFu;
  f.second = static_cast<int>(rest % 60);
  rest /= 60;
  f.minute = static_cast<int>(rest % 60);
  rest /= 60;
  f.hour = static_cast<int>(rest % 24);
  rest /= 24;
  f.day = static_cast<int>(rest % 31) + 1;
  f.month = static_cast<int>(rest / 31) + 1;
  return f;
}

void fields_to_dos(const stamp_fields& f, uint16_t& date, uint16_t& time) {
  const int year = f.year < 1980 ? 1980 : f.year > 2107 ? 2107 : f.year;
  // A stamp's low 25 bits reach a 13th month and beyond; the DOS fields are 4 and 5 bits wide.
  date = static_cast<uint16_t>((year - 1980) << 9 | (f.month & 15) << 5 | (f.day & 31));
  time = static_cast<uint16_t>(f.hour << 11 | f.minute << 5 | f.second / 2);
}

}  // namespace qr::legacyset
