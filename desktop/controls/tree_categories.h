#pragma once
// What kind of catalogue row is selected in a tree-list: the owner (the media and restore
// views) reads these flags when the tree-list tells it that the selection entered a category.
// The texts are the catalogue's own row texts and are compared exactly.

#include <string_view>

namespace qr::desktop {

// The event the tree-list sends its notify window; the number of the message it stands for.
inline constexpr int WM_TREELIST_SELCATEGORY = 2324;

// Column 1 of a job row, and of the three kinds of backup location.
inline constexpr std::wstring_view category_backup_job = L"Backup Job";        // string 735
inline constexpr std::wstring_view category_backup_folder = L"Backup Folder";  // string 734
inline constexpr std::wstring_view category_tape = L"Tape";                    // string 315
inline constexpr std::wstring_view category_cd_dvd = L"CD/DVD";                // string 325
// Column 0 of the group rows.
inline constexpr std::wstring_view category_tape_backups = L"Tape Backups";          // 733
inline constexpr std::wstring_view category_imported_backups = L"Imported Backups";  // 786
inline constexpr std::wstring_view category_disk_backups = L"Disk Backups";          // 731
inline constexpr std::wstring_view category_cd_dvd_backups = L"CD/DVD Backups";     // 732
inline constexpr std::wstring_view category_media_view = L"Media View";              // 730

struct tree_categories {
  bool job_level = false;
  bool previous_job_level = false;
  bool location_level = false;
  bool tape_backups = false;
  bool imported_backups = false;
  bool disk_backups = false;
  bool cd_dvd_backups = false;
  bool media_view = false;

  // Whether the owner is told: a location or group row, never a job row alone.
  bool notifies() const;
};

// The flags after the selection moved to a row with these texts (none: nothing selected).
// `owner_is_restore_view`: the restore view has no group rows of its own, so column 0 is not
// looked at for it.
tree_categories evaluate_categories(const tree_categories& before, bool has_selection,
                                    std::wstring_view column0, std::wstring_view column1,
                                    bool owner_is_restore_view);

}  // namespace qr::desktop
