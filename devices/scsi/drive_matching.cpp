/*
 * Decides which table entry belongs to a drive or changer found on the bus, and builds the entry
 * to use from the two. Master entries describe models, so they are compared loosely; user entries
 * stand for particular devices and are compared by address as well. In either case the identity in
 * the result comes from the hardware, and the settings from the table entry. A drive that no
 * master entry describes is set up from what a probe reports.
 */
#include "devices/scsi/drive_matching.h"

#include "devices/scsi/scsi_bytes.h"

namespace qr {
namespace {

const std::vector<uint8_t> default_mode_select = {0, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 0, 0};

template <typename Entry>
bool describes(const Entry& master, const Entry& hardware) {
  // The vendor must be equal, but the model need only occur within the hardware's: "DAT" describes
  // "XDAT-4". The level is a minimum, so 2 describes a level 3 drive. An empty model or revision,
  // or level 0, fits anything.
  return master.vendor == hardware.vendor &&
         (master.model.empty() || hardware.model.find(master.model) != std::string::npos) &&
         (master.revision.empty() || master.revision == hardware.revision) &&
         (master.scsi_level == 0 || master.scsi_level <= hardware.scsi_level);
}

template <typename Entry>
bool matches(const Entry& user, const Entry& hardware) {
  // Stricter than describes: the model and a level other than 0 must be equal. Only the low 16
  // bits of the address count, so 0x020301 matches 0x010301, and -1 matches wherever the device
  // is.
  return user.vendor == hardware.vendor && user.model == hardware.model &&
         user.remote_id == hardware.remote_id && user.local_address == hardware.local_address &&
         (user.address == -1 || (user.address & 0xFFFF) == (hardware.address & 0xFFFF)) &&
         (user.revision.empty() || user.revision == hardware.revision) &&
         (user.scsi_level == 0 || user.scsi_level == hardware.scsi_level);
}

// The identity a described or matched entry takes from the hardware.
template <typename Entry>
void take_identity(Entry& e, const Entry& hardware) {
  e.vendor = hardware.vendor;
  e.model = hardware.model;
  e.revision = hardware.revision;
  e.remote_id = hardware.remote_id;
  e.local_address = hardware.local_address;
  e.scsi_level = hardware.scsi_level;
  e.address = hardware.address;
}

}  // namespace

bool master_describes(const tape_drive_entry& m, const tape_drive_entry& h) { return describes(m, h); }
bool master_describes(const media_changer_entry& m, const media_changer_entry& h) {
  return describes(m, h);
}
bool user_matches(const tape_drive_entry& u, const tape_drive_entry& h) { return matches(u, h); }
bool user_matches(const media_changer_entry& u, const media_changer_entry& h) {
  return matches(u, h);
}

// The first mode not named as low or high density wins: "Low density", "Default density" gives 1.
// If all have those two names the first is taken, and an empty list gives -1.
int default_config(const std::vector<drive_config>& configs) {
  for (size_t i = 0; i < configs.size(); ++i)
    if (configs[i].name != "Low density" && configs[i].name != "High density") return int(i);
  return configs.empty() ? -1 : 0;
}

std::optional<tape_drive_entry> describe_drive(const drive_table& master,
                                               const tape_drive_entry& hardware,
                                               const mode_sense_probe& probe) {
  tape_drive_entry e;
  e.name = hardware.name;
  take_identity(e, hardware);
  // The first describing entry wins, so in the master table a narrow entry must stand before a
  // broader one that also fits.
  for (const auto& m : master.drives()) {
    if (!master_describes(m, hardware)) continue;
    e.flags = m.flags;
    e.type = m.type;
    e.min_block = m.min_block;
    e.max_block = m.max_block;
    e.best_block = m.best_block;
    e.options = m.options;
    e.configs = m.configs;
    e.current = default_config(e.configs);
    e.block_size = m.best_block;
    return e;
  }
  const std::vector<uint8_t> mode = probe ? probe(hardware.address) : std::vector<uint8_t>{};
  // Without a probe, or with an answer of another length, there is nothing to go by and no entry
  // is made.
  if (mode.size() != 12) return std::nullopt;
  const int length = int(get_ube(&mode[10], 2));
  // A reported length of 1024 gives a drive that prefers fixed blocks, with a minimum of 512 and
  // the other sizes at 1024. Length 0 gives variable blocks only, with all sizes 0.
  e.type = length ? block_fixed_preferred : block_variable_only;
  e.min_block = length ? 512 : 0;
  e.max_block = e.best_block = e.block_size = length;
  e.configs = {{false, "Default density", default_mode_select}};
  e.current = 0;
  return e;
}

media_changer_entry describe_changer(const drive_table& master,
                                     const media_changer_entry& hardware) {
  media_changer_entry e;
  e.name = hardware.name;
  take_identity(e, hardware);
  // Unlike a drive, a changer that no entry describes is still returned, as a standard one without
  // options.
  for (const auto& m : master.changers()) {
    if (!master_describes(m, hardware)) continue;
    e.flags = m.flags;
    e.type = m.type;
    e.options = m.options;
    break;
  }
  return e;
}

tape_drive_entry make_matched_drive(const tape_drive_entry& user, tape_drive_entry& hardware) {
  // The mark goes on the caller's hardware entry, which is why that parameter is not const; the
  // returned entry has its own flags cleared below.
  hardware.flags |= entry_matched;
  tape_drive_entry e = user;
  take_identity(e, hardware);
  // A user entry with no block size set (-1) becomes variable (0).
  if (e.block_size == -1) e.block_size = 0;
  if (user.changer_name.empty()) e.changer_unit = -1;
  e.flags = 0;
  return e;
}

media_changer_entry make_matched_changer(const media_changer_entry& user,
                                         media_changer_entry& hardware) {
  hardware.flags |= entry_matched;
  // Built from a fresh entry rather than a copy of the user's, so the drive element map starts
  // with all addresses unknown.
  media_changer_entry e;
  e.name = user.name;
  take_identity(e, hardware);
  e.type = user.type;
  e.options = user.options;
  return e;
}

// Takes the first changer that shares the drive's remote id, local address and target. If none
// does, the drive keeps the changer name and unit it had.
bool associate_changer(tape_drive_entry& drive, const std::vector<media_changer_entry>& changers) {
  for (const auto& c : changers) {
    if (c.remote_id == drive.remote_id && c.local_address == drive.local_address &&
        target_of(scsi_address(c.address)) == target_of(scsi_address(drive.address))) {
      drive.changer_name = c.name;
      drive.changer_unit = 0;
      return true;
    }
  }
  return false;
}

}  // namespace qr
