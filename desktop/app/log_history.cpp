/*
 * Turns the job history file into rows for the logs view and orders them. Reading takes fixed-size
 * records one after another, drops the deleted ones, and derives each row's file name, shown name
 * and time from the record's own texts. Sorting is separate: a header click yields a new sort
 * state, which the caller then passes on with the rows.
 */
#include "desktop/app/log_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "catalog/catalog_records.h"
#include "foundation/job_log_names.h"
#include "platform/fs/guarded_open.h"
#include "platform/xbase/ascii.h"

namespace qr::desktop {
namespace {

constexpr size_t record_size = sizeof(Backup);

template <size_t N>
std::string field_text(const char (&field)[N]) {
  // A text that fills its whole field has no terminating zero, so the length is bounded by the
  // field's size.
  return std::string(field, strnlen(field, N));
}

// The part of a set URL after its scheme ("disk://D:\sets\a.qk7" shows "D:\sets\a.qk7").
std::string set_of_url(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon + 3 > url.size()) return url;
  return url.substr(colon + 3);
}

std::time_t time_of_log_name(const std::string& name) {
  if (!acceptable_log_name(name)) return 0;
  const std::string digits = name.substr(0, name.size() - 4);
  // Fifteen hexadecimal digits are 60 bits, which fit a signed 64-bit time, and the conversion
  // cannot throw for range. "6571a2c0.txt" gives 1701946048.
  if (digits.size() > 15) return 0;
  return static_cast<std::time_t>(std::stoull(digits, nullptr, 16));
}

}  // namespace

std::vector<log_entry> read_log_history(const std::string& host_path, bool& opened,
                                        std::string* problem) {
  std::vector<log_entry> entries;
  // Anyone of the group may put a pipe at the name in the shared logs folder: it is refused at
  // once rather than waited on, and the view says what stands there.
  fs::guard_result why;
  const int fd = fs::open_regular_file(host_path, O_RDONLY, why);
  FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  opened = file != nullptr;
  if (!file) {
    // The descriptor is closed here only when no stream took it over; otherwise fclose closes
    // both.
    if (fd >= 0) ::close(fd);
    // A missing file leaves the problem text untouched; only `opened` tells of it.
    if (problem && why.verdict != fs::guard_verdict::missing)
      *problem = fs::guard_message(why, host_path);
    return entries;
  }
  Backup record;
  // A cut-off last record makes fread return 0, which ends the loop without a row.
  while (std::fread(&record, record_size, 1, file) == 1) {
    if (record.LOG_DEL_IND != 0) continue;
    log_entry entry;
    entry.activity = record.ACTIVITY;
    entry.log_path = field_text(record.LOG_PTH);
    entry.log_name = log_file_name(entry.log_path);
    entry.name = record.ACTIVITY == 0 ? field_text(record.SCRIPT)
                                      : set_of_url(field_text(record.BKPSET_PTH));
    entry.time = time_of_log_name(entry.log_name);
    entries.push_back(std::move(entry));
  }
  std::fclose(file);
  // Read oldest first, shown newest first: turned round once, not moved row by row.
  std::reverse(entries.begin(), entries.end());
  return entries;
}

std::string operation_text(int32_t activity) {
  switch (activity) {
    case 0: return "Backup";
    case 1: return "Restore";
    case 2: return "Import";
    default: return {};
  }
}

bool acceptable_log_name(std::string_view name) { return is_job_log_name(name); }

std::string log_file_name(std::string_view log_path) { return qr::log_file_name(log_path); }

log_sort header_clicked(log_sort sort, int column, bool left_button) {
  // The clicked column is compared with the old one, so this must come before the column is
  // replaced.
  if (left_button) sort.ascending = column == sort.column ? !sort.ascending : true;
  sort.column = column;
  return sort;
}

void sort_log_entries(std::vector<log_entry>& entries, const log_sort& sort) {
  if (sort.column < 0 || sort.column > 3) return;
  const auto text = [&](const log_entry& e) -> std::string {
    switch (sort.column) {
      case 0: return xbase::ascii_upper(operation_text(e.activity));
      case 1: return xbase::ascii_upper(e.name);
      default: return xbase::ascii_upper(e.log_name);
    }
  };
  // Descending order swaps the operands instead of negating the result: equal rows then still
  // compare as false both ways, as the sort requires, and keep their order.
  std::stable_sort(entries.begin(), entries.end(), [&](const log_entry& a, const log_entry& b) {
    if (sort.column == 2) return sort.ascending ? a.time < b.time : b.time < a.time;
    return sort.ascending ? text(a) < text(b) : text(b) < text(a);
  });
}

}  // namespace qr::desktop
