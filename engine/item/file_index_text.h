#pragma once
// The two texts a backup writes for every file it stores: its index line in the set and the
// size-and-time text of its catalogue row. Both are written piece by piece: they are made once
// per file on the scan's thread, which sets the pace of a backup of many small files, and
// printf's reading of the format cost more than the rest of the line.
//
// The bytes are those of the formats
//   <file name="%s" path="%s" fsize="%lld" ftime="%lu" fattr="%d" doffset="%lu" icon="%d"
//   seq="%d" nonselect="%d" filetype="%d">
//   <file size="%lld" time="%lu"> </file>
// (one line each), which readers of the set and the catalogue take by position.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::engine {

// The numbers of an index line, in the order they are written.
struct index_numbers {
  int64_t fsize = 0;
  uint32_t ftime = 0;
  int fattr = 0;
  uint32_t doffset = 0;
  int icon = 0;
  int seq = 0;
  int nonselect = 0;
  int filetype = 0;
};

// Names and paths go in as they are: they are escaped on the way in.
std::string file_index_line(std::string_view name, std::string_view path, const index_numbers& n);
std::string size_and_time_text(int64_t fsize, uint32_t ftime);

}  // namespace qr::engine
