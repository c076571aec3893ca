#pragma once
// What the six read-only pages of a device's property sheet show: for a CD/DVD recorder its
// General, Drive Information and Media Information pages, for a tape drive the same three.
// Each page is a list of rows (control id, label, value) read from one entry of the engine's
// device list; nothing is written.

#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/devices/number_texts.h"

namespace qr::desktop::devices {

enum class info_page { cd_general, cd_drive, cd_media, tape_general, tape_drive, tape_media };

struct info_row {
  int control = 0;
  std::string label;
  std::string value;
};

// The page's title ("General", "Drive Information", "Media Information").
std::string page_title(info_page page);
// The pages of a device kind, in sheet order: the CD/DVD or the tape three; none for others.
std::vector<info_page> info_pages(int devtype);

// The rows of `page` for device `index` (rows with empty values when the index is outside
// the list). Byte counts use `format`.
std::vector<info_row> page_rows(info_page page, const _QR_DEVICES& devices, int index,
                                const number_format& format);

// The General page's space figures. Used space and the pie are unknown when either figure is
// -1 (no disc, or the engine could not read it).
struct space_figures {
  std::string free_text, used_text, capacity_text;
  int used_percent = 0;  // 0 to 100, 0 when nothing is known
};
space_figures space_of(int64_t total, int64_t free, const number_format& format);

}  // namespace qr::desktop::devices
