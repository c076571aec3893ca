#pragma once
// Whether the text of a stamp in a properties record is a time a file could have had when its
// set was written. The writer puts each stamp down in the full ISO form datetime::iso makes
// ("2026-12-14T09:30:15.123456789+01:00"); the reader's ISO parse takes any digits it finds and
// lets the calendar roll a day 39 or an hour 92 into another date, so a damaged digit would
// be restored as a wrong time without a word. A text is a stamp only in that shape (the date,
// then optionally the time of day, its fraction and the zone's offset), with a date the
// calendar has, a time within a day and a year from 1 up to latest_stamp_year().

#include <string_view>

#include "foundation/datetime.h"

namespace qr::bundle {

// The last year a recorded stamp can fall in: a century after the current year. A file's stamp
// may lie ahead of the clock of the backup that stored it (a clock set wrong, a time set by
// hand or copied from a machine set ahead), but no set read now was written later than now,
// and no clock runs a century ahead: a later year is a damaged digit (2017 read as 2917).
int latest_stamp_year();

bool recorded_stamp_valid(std::string_view text, int latest_year);

// Sets `stamp` from a recorded text that is a stamp and answers true; leaves it unset and
// answers false for any other.
bool read_recorded_stamp(std::string_view text, datetime& stamp, int latest_year);

}  // namespace qr::bundle
