#include "devices/scsi/tape_tables.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "devices/scsi/drive_layer_files.h"
#include "devices/scsi/drive_matching.h"
#include "devices/scsi/regparm.h"
#include "devices/scsi/scsi_changer.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/user_state_folder.h"

namespace qr {
namespace {

constexpr char master_file[] = "tapedrv.xml";
constexpr char user_file[] = "drives.xml";

// "Local/" (the server part of a local bus), the vendor and the address.
std::string device_name(const device_node& node) {
  char address[32];
  std::snprintf(address, sizeof address, "[%02d.%02d.%02d]", adapter_of(node.address),
                target_of(node.address), lun_of(node.address));
  return "Local/" + node.vendor + address;
}

template <typename Entry>
Entry hardware_entry_of(const device_node& node) {
  Entry e;
  e.name = device_name(node);
  e.vendor = node.vendor.substr(0, 9);
  e.model = node.product.substr(0, 17);
  e.revision = node.revision.substr(0, 5);
  e.scsi_level = node.inquiry[2] & 0x07;
  e.address = int32_t(node.address);
  e.local_address = adapter_of(node.address);
  return e;
}

// Loads the first of `paths` that gives a drive into `table`: its position, or -1 when none
// does. `whole` tells whether that file was read whole; a file refused on the way is named in
// `refusals`.
int load_first(drive_table& table, const std::vector<std::string>& paths,
               std::string& refusals, bool* whole = nullptr) {
  for (size_t i = 0; i < paths.size(); ++i) {
    table.clear();
    const table_load read = table.load_file(paths[i]);
    if (read == table_load::refused) refusals += table.refusal_text() + "\n";
    if (table.drives().empty()) continue;
    if (whole) *whole = read == table_load::read;
    return int(i);
  }
  return -1;
}

std::string windows_folder_of(const std::filesystem::path& host) {
  std::u16string windows;
  if (host.empty() || fs::to_windows_path(host.string(), windows) != fs::ok) return {};
  return fs::to_utf8(windows) + "\\";
}

// The unit of the changer whose drive element reports the drive's target and LUN; -1 none.
int unit_reporting(const media_changer_entry& changer, const tape_drive_entry& drive) {
  media_changer_entry copy = changer;
  scsi_changer c;
  if (c.attach(&copy) != 0) return -1;
  const auto& drives = c.element_list(element_drive);
  for (const auto& e : drives) {
    if (e.id_valid && e.lun_valid && !e.not_this_bus &&
        e.target_id == target_of(scsi_address(drive.address)) &&
        e.lun == lun_of(scsi_address(drive.address)))
      return e.address - drives.front().address;
  }
  return -1;
}

// The changer of a drive: one on the drive's own target, else one whose drive element names
// the drive.
void find_changer(tape_drive_entry& drive, const std::vector<media_changer_entry>& changers) {
  if (associate_changer(drive, changers)) return;
  for (const auto& c : changers) {
    if (c.remote_id != drive.remote_id || c.local_address != drive.local_address) continue;
    const int unit = unit_reporting(c, drive);
    if (unit >= 0) {
      drive.changer_name = c.name;
      drive.changer_unit = unit;
      return;
    }
  }
}

}  // namespace

std::string table_path(const std::string& value, const std::string& file) {
  if (!value.empty() && value.back() == '\\') return value + file;
  if (value.find(':') != std::string::npos || value.find('\\') != std::string::npos) return value;
  return "~x/" + value;
}

void tape_tables::load_master() {
  if (master_loaded_) return;
  master_loaded_ = true;
  std::vector<std::string> paths;
  if (const auto value = environment_switch("qtc_master")) paths.push_back(table_path(*value, master_file));
  for (const char* root : {"~x/", "~/", "~s/"}) paths.push_back(std::string(root) + master_file);
  load_first(master_, paths, refusals_);
  master_.set_type(master_table);
}

std::string own_tables_folder() {
  if (acting_as_root()) return "~x/";
  return windows_folder_of(fs::user_state_folder_name());
}

std::string make_own_tables_folder() {
  if (acting_as_root()) return "~x/";
  std::filesystem::path host;
  return fs::user_state_folder(host) ? windows_folder_of(host) : std::string();
}

void tape_tables::load_user() {
  user_ = drive_table(user_table);
  const auto value = environment_switch("qtc_user");
  // The places this process may write come first: the one the environment names, and for a
  // user other than root that user's own table. Root writes the machine's tables too.
  std::vector<std::string> paths;
  if (value) paths.push_back(table_path(*value, user_file));
  const bool root = acting_as_root();
  if (const std::string own = own_tables_folder(); !root && !own.empty())
    paths.push_back(own + user_file);
  const size_t own_places = root ? SIZE_MAX : paths.size();
  for (const char* place : {"~x/", "~/"}) paths.push_back(std::string(place) + user_file);
  const int found = load_first(user_, paths, refusals_, &user_saveable_);
  if (found < 0) {
    // No file gave a drive: the first place's table is taken as it is (its changers, when it
    // holds some, or nothing when there is no file), and a damaged or refused one is never
    // written over.
    const table_load read = user_.load_file(paths.front());
    user_saveable_ = own_places > 0 && (read == table_load::read || read == table_load::missing);
    if (read != table_load::read && read != table_load::missing) user_.clear();
  } else {
    // The machine's table is root's: another user's program uses it, and never writes it.
    user_saveable_ = user_saveable_ && size_t(found) < own_places;
  }
  user_.set_type(user_table);
}

int tape_tables::scan_hardware(scsi_bus& bus) {
  hardware_ = drive_table(hardware_table_type);
  const int drives = bus.list_devices(list_tapes);
  for (const auto& node : bus.devices()) hardware_.add_drive(hardware_entry_of<tape_drive_entry>(node));
  if (drives == 0) return 0;
  bus.list_devices(list_changers);
  for (const auto& node : bus.devices())
    hardware_.add_changer(hardware_entry_of<media_changer_entry>(node));
  return drives;
}

int tape_tables::load(scsi_bus& bus) {
  refusals_.clear();
  if (scan_hardware(bus) == 0) return 0;
  load_master();
  load_user();
  // The device list goes on without a refused table; whoever runs the service learns why.
  if (!refusals_.empty()) std::fputs(refusals_.c_str(), stderr);
  matched_ = drive_table(matched_table);
  unknown_ = drive_table(unknown_table);
  for (const auto& u : user_.drives())
    for (auto& h : hardware_.drives())
      if (user_matches(u, h)) matched_.add_drive(make_matched_drive(u, h));
  for (const auto& u : user_.changers())
    for (auto& h : hardware_.changers())
      if (user_matches(u, h)) matched_.add_changer(make_matched_changer(u, h));

  bool user_changed = false;
  for (auto& h : hardware_.changers()) {
    unknown_.add_changer(describe_changer(master_, h));
    if (h.flags & entry_matched) continue;
    const media_changer_entry described = describe_changer(master_, h);
    user_.add_changer(described);
    matched_.add_changer(make_matched_changer(described, h));
    user_changed = true;
  }
  const mode_sense_probe probe = [&bus](int32_t address) {
    const scsi_address kept = bus.address();
    bus.set_address(scsi_address(address));
    uint8_t mode[12] = {};
    uint32_t got = 0;
    const int r = bus.mode_sense(0, mode, sizeof mode, &got);
    bus.set_address(kept);
    return r == scsi_good ? std::vector<uint8_t>(mode, mode + std::min<uint32_t>(got, 12))
                          : std::vector<uint8_t>{};
  };
  const std::vector<media_changer_entry>& changers =
      matched_.changers().empty() ? hardware_.changers() : matched_.changers();
  for (auto& h : hardware_.drives()) {
    auto described = describe_drive(master_, h, probe);
    if (!described) continue;
    find_changer(*described, changers);
    unknown_.add_drive(*described);
    if (h.flags & entry_matched) continue;
    user_.add_drive(*described);
    matched_.add_drive(make_matched_drive(*described, h));
    user_changed = true;
  }
  if (user_changed && user_saveable_) {
    // A user's own state folder is made only when there is something to keep in it.
    if (!acting_as_root()) make_own_tables_folder();
    user_.save();
  }
  return matched_.drives().empty() ? 0 : 1;
}

}  // namespace qr
