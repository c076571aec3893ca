#pragma once
// Which emulated devices stand on the SCSI buses, by configuration.
//
// The environment variable QR_SCSI_DEVICES, else the text values of the settings key
// SOFTWARE\Quorlith\Quorkeeper\Scsi of the local machine, list them as
//   B:T:L=emu:<folder>      (entries separated by ';' in the environment variable; in the
//                            settings store the value's name is "B:T:L", its text
//                            "emu:<folder>")
// B is an emulated bus, numbered from 0 after the real adapters of the machine; T the
// target (0-15) and L the LUN (0-7). The folder is an absolute path that holds the device's
// settings, state and media. Malformed entries are skipped; a later entry for the same
// address replaces an earlier one.

#include <string>
#include <string_view>
#include <vector>

namespace qr::scsi {

inline constexpr char16_t scsi_settings_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\Scsi";
inline constexpr std::string_view emulated_prefix = "emu:";

struct emulated_entry {
  int bus = 0;
  int target = 0;
  int lun = 0;
  std::string folder;
};

// Adds the entries of a QR_SCSI_DEVICES text.
void parse_device_list(std::string_view text, std::vector<emulated_entry>& entries);
// One entry from its address text and its value text.
bool parse_device_entry(std::string_view address, std::string_view value, emulated_entry& entry);
// The configured entries: the environment variable when set, else the settings store.
std::vector<emulated_entry> configured_emulated_devices();

}  // namespace qr::scsi
