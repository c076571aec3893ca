#pragma once
// The media sequence list of a job row (memo MEDSEQINFO): which medium holds each position of
// a set that spans media. Entries follow each other without separators, each the position in
// decimal, ",", the medium number in decimal and ";": a set on media 5, 6 and 9 holds
// "1,5;2,6;3,9;". Entries are only ever added; a position listed twice keeps its first entry.

#include <string>
#include <string_view>

namespace qr::catalog {

// The entry for `position` on medium `medium`.
std::string media_sequence_entry(int position, int medium);

// The medium of the first entry for `position`, read entry by entry (so that position 1 is
// never taken from the entry of position 11). False when no well-formed entry has the
// position; an entry that is not two decimal numbers in range is passed over.
bool find_medium(std::string_view list, int position, int& medium);

}  // namespace qr::catalog
