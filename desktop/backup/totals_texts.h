#pragma once
// The texts of the backup view's "File Selection Totals" box and of the "Calculating
// Statistics..." dialog, and the estimate of how many media a selection fills. Figures are
// 64-bit throughout: a file count above 2^31 is printed whole.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::desktop {

inline constexpr char totals_box_label[] = "&Display file selection totals";
inline constexpr char totals_group_label[] = "File Selection Totals";
inline constexpr char estimated_files_text[] = "Estimated Files:  ";     // string 414
inline constexpr char estimated_size_text[] = "Estimated Size:  ";      // string 415
inline constexpr char estimated_media_text[] = "Estimated # of Media:  ";  // string 416
inline constexpr char media_size_label[] = "Enter Media Size:";
inline constexpr char media_size_unit[] = "MB";
inline constexpr char stats_dialog_title[] = "Calculating Statistics...";
inline constexpr char stats_added_text[] = "Added:";      // string 305
inline constexpr char stats_removed_text[] = "Removed:";  // string 306
inline constexpr char stats_files_label[] = "Files:";
inline constexpr char stats_size_label[] = "Size:";
inline constexpr char system_state_note_text[] = "NOTE: System State totals not included.";

// The media size field's number: a text that is not a whole number (blanks around it aside)
// counts as 0, which shows no estimate.
int64_t media_size_number(std::string_view text);

// How many media of `media_size` (the field's number: below 1000 a size in MB, from 1000 on
// whole GB, 4700 giving 4 GB) the total fills: at least 1, rounded up; 0 when the size is 0
// or negative (no estimate).
int64_t media_needed(int64_t total_bytes, int64_t media_size);

// "Estimated Files:  <files>", "Estimated Size:  <size text>" and "Estimated # of Media:  <n>"
// (the caption alone when there is no estimate).
std::string files_total_text(int64_t files);
std::string size_total_text(int64_t bytes);
std::string media_total_text(int64_t total_bytes, std::string_view media_size_field);

// The dialog's figures: the size text and the file count of the running figures, both shown
// as zero while either is negative (exclusions are taken off before their folders are added).
std::string running_size_text(int64_t files, int64_t bytes);
std::string running_files_text(int64_t files, int64_t bytes);

}  // namespace qr::desktop
