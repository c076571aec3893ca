#pragma once
// The job's span-to-medium table: entry n is the number of the medium that holds span n
// (entry 0 is not used). When the job is recorded, the entries from 1 on become the media
// sequence of the job's catalogue row. The table is bounded: a span beyond its last entry
// is not recorded, and the first such span is logged once per job.

#include <array>

namespace qr::dev {

class span_media_table {
 public:
  static constexpr int entries = 500;

  // Clears every entry and the logged mark (a job starts).
  void clear();
  // Entry `span` := medium; false (and logged once) when the span is outside the table.
  bool set(int span, int medium);
  // The medium of `span`, 0 when unknown or outside the table.
  int medium_of(int span) const;

 private:
  std::array<int, entries> media_{};
  bool overflow_logged_ = false;
};

}  // namespace qr::dev
