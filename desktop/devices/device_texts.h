#pragma once
// The texts of the device view, its property pages and the Erase Disc dialog, kept exactly
// as users know them.

#include "desktop/options/device_page_rules.h"

namespace qr::desktop::devices {

namespace text {
inline constexpr char available_devices[] = "Available Devices";
inline constexpr char column_device[] = "Device";                       // 578
inline constexpr char column_type[] = "Type (Media)";                   // 579
inline constexpr char column_size[] = "Size";                           // 580
inline constexpr char column_free[] = "Free";                           // 581
inline constexpr char column_file_system[] = "File System";             // 582
inline constexpr char properties_caption[] = "%s Properties";           // 583
inline constexpr char unknown[] = "Unknown";                            // 584
inline constexpr char removable[] = "Removable";                        // 585
inline constexpr char hard_drive[] = "Hard Drive";                      // 587
inline constexpr char tape_device[] = "Tape Device";                    // 589
inline constexpr char tape_loader[] = "Tape Loader Device";             // 591
inline constexpr char network_drive[] = "Mapped Network Drive";         // 601
// The Devices page shows the same text for an empty list.
inline constexpr auto& no_devices = options::no_devices_text;           // 427
inline constexpr char refresh_tip[] = "Refresh device information";     // 605
inline constexpr char properties_tip[] = "Edit the device properties";  // 606
inline constexpr char no_disc_information[] =
    "Cannot find disc information.  Please re-select a device.";             // 808
inline constexpr char cannot_open_drive[] = "Error - couldn't open drive.";  // 794
// Erase and Eject while the engine runs a job: the job may be writing to that very drive.
inline constexpr char job_uses_drives[] =
    "A job is running and may be using this drive.  Please try again when it has ended.";
inline constexpr char yes[] = "Yes";            // 682
inline constexpr char no[] = "No";              // 683
inline constexpr char kilobyte_suffix[] = "k";  // 684

// The Erase Disc dialog.
inline constexpr char erase_caption[] = "Erase Disc";
inline constexpr char checking_drive[] = "Checking drive...";
inline constexpr char insert_disc[] = "Please insert the disc to be erased";     // 61449
inline constexpr char not_erased[] = "The disc could not be erased/formatted.";  // 101
inline constexpr char no_disc_status[] = "Couldn't access disc status";          // 61450
inline constexpr char erase_failed[] = "The erase operation failed.";            // 61452
inline constexpr char cd_r_not_erasable[] = "CD-R discs are not erasable";
inline constexpr char dvd_rom_not_erasable[] = "DVD-ROM discs are not erasable";
inline constexpr char dvd_r_not_erasable[] = "DVD-R discs are not erasable";
inline constexpr char dvd_plus_r_not_erasable[] = "DVD+R discs are not erasable";
inline constexpr char media_not_erasable[] = "The media in the drive is not erasable";
}  // namespace text

}  // namespace qr::desktop::devices
