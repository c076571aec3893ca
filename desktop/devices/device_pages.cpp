/*
 * Builds the label and value rows of a device's information pages from the device table.
 * info_pages chooses the pages for a device type, page_title names them, and page_rows fills one
 * from the entry at an index. Nothing is kept between calls, so a page shows the table as it was
 * when its rows were made.
 */
#include "desktop/devices/device_pages.h"

#include <cstdio>

#include "desktop/app/options_record.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/devices/device_rows.h"
#include "desktop/devices/device_texts.h"

namespace qr::desktop::devices {
namespace {

// Exactly 1 means yes; any other value, negative ones included, reads as no.
std::string yes_no(int32_t entry) { return entry == 1 ? text::yes : text::no; }

// The text of the first entry of `first`... that is 1, else `otherwise`.
std::string first_set(const int32_t* entries, int first, std::initializer_list<const char*> texts,
                      const char* otherwise) {
  // The texts stand for consecutive entries. For the disc status, starting at 25, entry 25 at 0
  // and entry 26 at 1 give "Incomplete Disc"; if several are 1, the earliest wins.
  int i = first;
  for (const char* t : texts) {
    if (entries[i] == 1) return t;
    ++i;
  }
  return otherwise;
}

// `cap` is the index into the device's capability entries and the table's order is the order of
// the rows. The control numbers do not follow that order (1694 and 1695 come last), so neither can
// be worked out from the other.
std::vector<info_row> cd_drive_rows(const int32_t* caps) {
  struct entry {
    int control;
    const char* label;
    int cap;
  };
  static const entry entries[] = {{1690, "Reads ISRC:", 0},
                                  {1691, "Reads UPC Code:", 1},
                                  {1692, "Supports CDDA Extraction:", 2},
                                  {1693, "Writes Test Mode:", 3},
                                  {1696, "Writes DVD-R:", 4},
                                  {1697, "Writes DVD-RAM:", 5},
                                  {1698, "Writes DVD-RW:", 6},
                                  {1699, "Writes DVD+R:", 7},
                                  {1700, "Writes DVD+RW:", 8},
                                  {1701, "Writes Raw Mode:", 9},
                                  {1702, "Writes Disc-At-Once:", 10},
                                  {1703, "Writes Track-At-Once:", 11},
                                  {1704, "Writes CD-Text:", 12},
                                  {1705, "Supports Buffer Underrun Protection:", 13},
                                  {1694, "Writes CD-R:", 14},
                                  {1695, "Writes CD-RW:", 15}};
  std::vector<info_row> rows;
  for (const entry& e : entries) rows.push_back({e.control, e.label, yes_no(caps[e.cap])});
  // This entry is shown as a number, not as yes or no.
  rows.push_back({1708, "Max Cache Size:", std::to_string(caps[18]) + text::kilobyte_suffix});
  return rows;
}

std::vector<info_row> cd_media_rows(const int32_t* caps) {
  return {
      {1710, "Disc Status:",
       first_set(caps, 25, {"Empty Disc", "Incomplete Disc", "Complete Disc"}, "Status Unknown")},
      {1711, "Disc Format (CD Only):",
       first_set(caps, 29, {"CD-ROM/CDDA", "CDI", "CD-ROM XA"}, "Format Unknown")},
      {1712, "Disc Media Type:",
       [&] {
         // The general page shows the same type text unchanged; here the bare unknown text is
         // replaced by a longer one.
         const std::string type = cd_media_type(caps);
         return type == text::unknown ? std::string("Media Type Unknown") : type;
       }()},
      {1713, "Last Session Status:",
       first_set(caps, 42,
                 {"Empty Session", "Incomplete Session", "Reserved Session", "Complete Session"},
                 "Session Status Unknown")},
      {1714, "Number of Sessions:", std::to_string(caps[47])},
  };
}

}  // namespace

std::string page_title(info_page page) {
  switch (page) {
    case info_page::cd_general:
    case info_page::tape_general:
      return "General";
    case info_page::cd_drive:
    case info_page::tape_drive:
      return "Drive Information";
    case info_page::cd_media:
    case info_page::tape_media:
      return "Media Information";
  }
  // Reached just for a value outside the enumerators, which gets an empty title.
  return {};
}

// The general page comes first for both kinds. A type that is neither tape nor CD has no pages, so
// callers must cope with an empty list.
std::vector<info_page> info_pages(int devtype) {
  if (devtype == device_tape)
    return {info_page::tape_general, info_page::tape_drive, info_page::tape_media};
  if (is_cd_kind(devtype)) return {info_page::cd_general, info_page::cd_drive, info_page::cd_media};
  return {};
}

// A free figure of -1 and a negative total each mean unknown. Used space needs both figures, so
// one missing figure makes it unknown while the other is still shown.
space_figures space_of(int64_t total, int64_t free, const number_format& format) {
  space_figures s;
  s.free_text = free == -1 ? text::unknown : byte_text(free, format);
  s.capacity_text = total < 0 ? text::unknown : byte_text(total, format);
  const bool used_known = free != -1 && total >= 0;
  s.used_text = used_known ? byte_text(total - free, format) : text::unknown;
  // A total of 0 is a known size but cannot be divided by, so the percentage then keeps its
  // default.
  if (used_known && total > 0) {
    // Multiplying first keeps the fraction from being lost: total 1000 and free 250 give 750 * 100
    // / 1000 = 75, where 750 / 1000 alone would be 0.
    const int64_t percent = (total - free) * 100 / total;
    // More free space than the total gives a negative figure: total 100 and free 120 make -20,
    // shown as 0.
    s.used_percent = percent < 0 ? 0 : percent > 100 ? 100 : int(percent);
  }
  return s;
}

// The page is not compared with the device's type, so the caller should pick it from info_pages
// for that device. Control numbers are unique within a page but not across pages: 1690 is the file
// system on the CD general page and "Reads ISRC:" on the drive page.
std::vector<info_row> page_rows(info_page page, const _QR_DEVICES& devices, int index,
                                const number_format& format) {
  // Must come before the table is read, as the index is used on its arrays right below.
  if (index < 0 || index >= device_count(devices)) return {};
  const int32_t* caps = devices.caps[index];
  const std::string volume = field_text(devices.volume[index]);
  const std::string model = field_text(devices.model[index]);
  const std::string manuf = field_text(devices.manuf[index]);
  const std::string filesys = field_text(devices.filesys[index]);
  switch (page) {
    case info_page::cd_general: {
      const space_figures s = space_of(devices.totspace[index], devices.freespace[index], format);
      return {{1688, "Label:", volume},           {1689, "Type:", cd_media_type(caps)},
              {1690, "File System:", filesys},    {1691, "Used Space:", s.used_text},
              {1692, "Free Space:", s.free_text}, {1693, "Capacity:", s.capacity_text}};
    }
    case info_page::cd_drive:
      return cd_drive_rows(caps);
    case info_page::cd_media:
      return cd_media_rows(caps);
    case info_page::tape_general: {
      // Large enough for the fixed text and three 32-bit numbers of up to 11 characters each: 15 +
      // 33 and the terminator make 49.
      char location[64];
      std::snprintf(location, sizeof location, "ID %d, LUN %d, Bus %d", devices.id[index],
                    devices.lun[index], devices.bus[index]);
      return {{1754, "Model:", model},
              {1755, "Manufacturer:", manuf},
              {1756, "Location:", location},
              {1757, "Media:", volume}};
    }
    case info_page::tape_drive:
      // For tape the `filesys` field supplies the name, whereas the CD general page shows it as
      // the file system.
      return {{1757, "Name:", filesys},
              {1758, "Model:", model},
              {1759, "Manufacturer:", manuf},
              {1760, "SCSI ID:", std::to_string(devices.id[index])},
              {1761, "LUN:", std::to_string(devices.lun[index])},
              {1762, "Bus:", std::to_string(devices.bus[index])}};
    case info_page::tape_media:
      return {{1749, "Tape Name:", volume},
              {1715, "Volume ID:", std::to_string(devices.serial[index])}};
  }
  return {};
}

}  // namespace qr::desktop::devices
