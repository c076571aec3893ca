/*
 * Turns a device's settings record into what its settings pages show, and checks what comes back
 * before storing it. Device rows are counted, named and picked from the engine's list, and the
 * kind of the picked device decides which page applies. For each page a load function copies
 * record fields into a form and a commit function copies them back. The CD/DVD commit does its own
 * checks, while the disk commit relies on the caller having run the two text checks first. Nothing
 * is kept between calls.
 */
#include "desktop/options/device_page_rules.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "desktop/app/options_record.h"
#include "desktop/options/decimal_text.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/volume_info.h"

namespace qr::desktop::options {
namespace {

// device_removable counts as a disk here, although settings_page_of gives it no page.
bool is_disk_kind(int kind) {
  return kind == device_removable || kind == device_disk || kind == device_disk_other;
}

std::string speed_text(double factor) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1fx", factor);
  return text;
}

}  // namespace

// Clamps the engine's count to 0 up to the capacity of the devtype array. The row functions below
// use it as their loop bound, which keeps their indexes inside the arrays.
int listed_device_count(const _QR_DEVICES& devices) {
  const int most = int(std::size(devices.devtype));
  return devices.numdevices < 0 ? 0 : devices.numdevices > most ? most : devices.numdevices;
}

// The index is not checked here: callers must keep it below listed_device_count.
std::string device_row_text(const _QR_DEVICES& devices, int index) {
  const std::string name = field_text(devices.name[index]);
  const std::string volume = field_text(devices.volume[index]);
  return volume.empty() ? name : volume + " (" + name + ")";
}

int selected_device_row(const _QR_DEVICES& devices, int destination_kind, int current_index,
                        int selected_index, const std::string& selected_text) {
  const int count = listed_device_count(devices);
  // A lone device is taken before any comparison, even when neither index nor text matches it.
  if (count == 1) return 0;
  for (int i = 0; i < count; ++i) {
    if (is_disk_kind(destination_kind)) {
      // The lower of the two indexes wins, not the current device: with current 3 and selected 1,
      // row 1 is returned.
      if (i == current_index || i == selected_index) return i;
    } else if (i == selected_index &&
               device_row_text(devices, i).find(selected_text) != std::string::npos) {
      // An empty selected_text is found in every row text, so then the index alone decides.
      return i;
    }
  }
  return -1;
}

int opening_device_row(const _QR_DEVICES& devices, int row, const std::string& destination) {
  const int count = listed_device_count(devices);
  // An existing choice passes through untouched, and an empty list keeps the -1 because there is
  // no row 0 to open on.
  if (row >= 0 || count == 0) return row;
  if (destination.size() >= 2)
    for (int i = 0; i < count; ++i)
      if (strncasecmp(field_text(devices.name[i]).c_str(), destination.c_str(), 2) == 0) return i;
  // Reached when no name matches or the destination is too short to hold a drive. Otherwise the
  // first two characters are compared without regard to case, so "d:\backup" picks a device named
  // "D:".
  return 0;
}

// The order matters: the network test comes before the disk entries are searched, and the first
// matching entry wins.
int listed_device_kind(int devtype, const std::string& text, const std::vector<disk_entry>& disks) {
  if (devtype != device_removable) return devtype;
  if (!text.empty() && text[0] == '\\') return device_disk_other;
  // An empty text gives an empty start, which would be found in every name; the check in the loop
  // sends it to device_disk instead.
  const std::string start = text.substr(0, 2);
  for (const disk_entry& d : disks)
    if (!start.empty() && d.name.find(start) != std::string::npos) return d.kind;
  return device_disk;
}

// device_removable ends in the default branch, so a removable drive has to be resolved through
// listed_device_kind first to get the disk page.
settings_page settings_page_of(int kind) {
  switch (kind) {
    case device_disk:
    case device_disk_other: return settings_page::disk;
    case device_cd:
    case device_dvd:
    case device_cd_dvd: return settings_page::cd_dvd;
    case device_tape:
    case device_changer: return settings_page::tape;
    default: return settings_page::none;
  }
}

bool is_existing_folder(const std::string& windows_path) {
  std::string host;
  if (windows_path.empty() || fs::to_host_path(fs::from_utf8(windows_path), host) != fs::ok)
    return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder passes.
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_valid_refresh_timeout(const std::string& text) {
  int seconds = 0;
  // The length limit applies apart from the value: "0003000" passes with seven characters,
  // "00003000" fails although it is also 3000. Empty text fails in decimal_text.
  return text.size() <= size_t(max_timeout_chars) && decimal_text(text, seconds) &&
         seconds <= max_refresh_timeout;
}

int tape_record_index(int index, int device_count, int current_index) {
  return index < 0 || index >= device_count ? current_index : index;
}

std::vector<speed_entry> write_speed_list(double max_factor, uint32_t max_speed, bool dvd) {
  // Written as a negation so that a NaN factor also yields the "Default" entry.
  if (!(max_factor > 0)) return {{"Default", 0}};
  std::vector<speed_entry> list;
  double factor = max_factor;
  double speed = max_speed;
  // The highest speed is listed before the loop condition is tested, so the list is never empty. A
  // DVD drive with factor 16 and speed 22160 gives 16.0x/22160, 12.0x/16640, 8.0x/11120, 4.0x/5600
  // and 2.0x/2800; the next factor is 1 and ends the loop.
  do {
    list.push_back({speed_text(factor), int(speed)});
    if (factor >= 8) {
      factor -= 4;
      // The amount taken off matches four factors: 4 x 1380 for DVD, 4 x 176.4 for CD.
      speed -= dvd ? 5520 : 705.6;
    } else {
      factor /= 2;
      speed /= 2;
    }
    // The fraction is dropped at each step, so later entries are computed from the whole number
    // already listed.
    speed = double(int64_t(speed));
  } while (factor > 1);
  return list;
}

int selected_speed(const std::vector<speed_entry>& list, double stored_factor) {
  // Factors are compared as text with one decimal, so a stored value that differs only by rounding
  // still finds its row.
  const std::string wanted = speed_text(stored_factor);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].text == wanted) return int(i);
  return 0;
}

cd_dvd_form load_cd_dvd(const DeviceSettings& r, const std::vector<speed_entry>& speeds) {
  cd_dvd_form f;
  f.speed_row = selected_speed(speeds, r.max_speed);
  f.eject = r.eject != 0;
  f.finalise = r.close_disc != 0;
  // Any stored mode other than 0 and 2 is shown as 1, and a later commit writes that 1 back.
  f.erase = r.erase_mode == 0 ? 0 : r.erase_mode == 2 ? 2 : 1;
  f.underrun = r.underrun != 0;
  f.test_write = r.test_write != 0;
  f.temp_folder = field_text(r.temp_folder);
  f.timeout = field_text(r.timeout);
  return f;
}

commit_result commit_cd_dvd(const cd_dvd_form& f, const std::vector<speed_entry>& speeds,
                            DeviceSettings& r) {
  // Both checks come before the first assignment to the record, so a refused form changes nothing.
  // An empty folder is allowed and skips the disk lookup.
  if (!f.temp_folder.empty() &&
      (f.temp_folder.size() > size_t(max_folder_chars) || !is_existing_folder(f.temp_folder)))
    return commit_result::bad_folder;
  if (!is_valid_refresh_timeout(f.timeout)) return commit_result::bad_timeout;
  // A row outside the list, such as any row of an empty list, leaves the stored speed as it was.
  if (f.speed_row >= 0 && size_t(f.speed_row) < speeds.size()) {
    const speed_entry& e = speeds[size_t(f.speed_row)];
    // strtod stops at the "x", so "12.0x" stores 12. "Default" has no number and stores 0, which
    // selected_speed later maps back to the first row.
    r.max_speed = std::strtod(e.text.c_str(), nullptr);
    r.speed = e.speed;
  }
  r.eject = f.eject;
  r.close_disc = f.finalise;
  r.erase_mode = f.erase;
  r.underrun = f.underrun;
  r.test_write = f.test_write;
  set_field(r.temp_folder, f.temp_folder);
  set_field(r.timeout, f.timeout);
  return commit_result::stored;
}

tape_form load_tape(const DeviceSettings& r) {
  // The values are positional and must follow the order of tape_form's fields.
  return {r.auto_format != 0, r.append != 0, r.retension != 0, r.eject != 0};
}

void commit_tape(const tape_form& f, DeviceSettings& r) {
  r.auto_format = f.auto_format;
  r.append = f.append;
  r.retension = f.retension;
  r.eject = f.eject;
}

int free_space_mb(const DeviceSettings& record) {
  const std::string name = field_text(record.name);
  uint64_t caller = 0, total = 0, total_free = 0;
  if (name.empty() ||
      fs::get_disk_free_space(fs::from_utf8(name), caller, total, total_free) != fs::ok)
    return 0;
  // Rounds down: 1,999,999 bytes count as 1. The clamp below keeps very large drives from
  // overflowing int.
  const uint64_t mb = total_free / 1000000;
  return mb > uint64_t(INT32_MAX) ? INT32_MAX : int(mb);
}

disk_limits disk_limits_of(const DeviceSettings& record) {
  disk_limits l;
  if (record.max_chunk_mb > 0) {
    l.chunk_low = 1;
    l.chunk_high = record.max_chunk_mb;
    l.chunk_text = "Max Chunk Size = " + std::to_string(record.max_chunk_mb) + " MB";
  } else {
    // Without a maximum in the record, the range keeps its defaults of 0 to 8000.
    l.chunk_text = "Max Size = Disk free space (Set to 0 for no chunking)";
  }
  l.free_high = free_space_mb(record);
  return l;
}

std::string check_chunk_size(const std::string& text, int max_chunk_mb) {
  int value = 0;
  if (!decimal_text(text, value))
    return "This field cannot be blank.  Please enter a chunk size.";  // 408
  // A maximum of 0 or less means no upper limit here; a value equal to the maximum passes.
  if (max_chunk_mb > 0 && value > max_chunk_mb)
    return "The data chunking size can not exceed " + std::to_string(max_chunk_mb) +  // 715
           "MB\nPlease re-enter a data chunking size.";                               // 716
  return {};
}

std::string check_space_to_leave(const std::string& text, int free_limit_mb) {
  int value = 0;
  if (!decimal_text(text, value))
    return "This field cannot be blank.  Please enter an amount to leave free.";  // 409
  if (value > free_limit_mb)
    return "The amount of disk space to leave free can not exceed " +  // 717
           std::to_string(free_limit_mb) + "MB\nPlease re-enter an amount.";  // 718
  return {};
}

void commit_disk(const std::string& chunk, const std::string& space, DeviceSettings& record) {
  // atoi reports no errors, so the texts must have passed check_chunk_size and
  // check_space_to_leave, whose nine-digit limit also makes the values fit an int.
  record.chunk_mb = std::atoi(chunk.c_str());
  record.free_mb = std::atoi(space.c_str());
}

}  // namespace qr::desktop::options
