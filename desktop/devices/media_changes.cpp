/*
 * Carries out the Media View's changes through catalogue calls and turns their codes into a
 * change_result. A code of 1 is success for adding, deleting and moving; other codes become a
 * failure text, except that add_medium answers volume_taken with another number. move_location
 * finds or adds the target first and moves the backups second, so a refused move leaves a newly
 * added medium in the catalogue.
 */
#include "desktop/devices/media_changes.h"

#include <cstring>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"
#include "desktop/backup/backup_devices.h"

namespace qr::desktop::devices {
namespace {

constexpr int catalog_done = 1;
constexpr int volume_taken = -1601;
constexpr int add_attempts = 100;

// `what` is a verb phrase that completes the sentence, such as "delete the medium".
change_result refused(const std::string& what, int code) {
  change_result r;
  r.failure = "The program database refused to " + what + " (code " + std::to_string(code) +
              ").  The media list is shown as the database holds it.";
  if (code == catalog::code::refused)
    r.failure += "\nIt holds backups of another user: only an administrator may change them.";
  return r;
}

change_result done(uint32_t vol_id = 0) {
  change_result r;
  r.ok = true;
  r.vol_id = vol_id;
  return r;
}

bool volume_exists(uint32_t vol_id) {
  Media probe{};
  probe.VOL_ID = vol_id;
  return GetMediaVolumeUI(probe) == 1;
}

// Cuts text that does not fit and always ends it with a NUL: "abcdef" in a field of 4 becomes
// "abc". Bytes after the NUL keep their old values.
template <size_t N>
void copy_text(char (&field)[N], const std::string& text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

uint32_t next_free_volume(std::time_t now) {
  uint32_t id = uint32_t(now);
  if (id == 0) id = 1;
  // With 1000 and 1001 in use, a start at 1000 gives 1002. Past the highest 32-bit number the
  // count wraps to 0, which is skipped for 1.
  while (volume_exists(id)) {
    ++id;
    if (id == 0) id = 1;
  }
  return id;
}

change_result add_medium(const std::string& path, int kind, std::time_t now) {
  Media record{};
  copy_text(record.FILE_PTH, path);
  record.INIT_DATE = int32_t(now);
  record.TYPE = kind;
  if (!is_disk_kind(kind)) {
    copy_text(record.OWNER, " ");
    record.FORMAT = 0;
  }
  int code = 0;
  // A number can be taken where the look above cannot see it: by a deleted volume that waits
  // for the table's pack, or by the engine between our look and our add. Then go on past it.
  std::time_t from = now;
  // The limit keeps a long run of taken numbers from holding up the user interface; after the last
  // attempt the failure text carries the volume_taken code.
  for (int attempt = 0; attempt < add_attempts; ++attempt) {
    record.VOL_ID = next_free_volume(from);
    code = AddMediaRecordUI(record);
    if (code == catalog_done) return done(record.VOL_ID);
    if (code != volume_taken) break;
    // Searching from `now` again would find the same number, since the look reports it as free. If
    // 1000 was refused as taken, the next search starts at 1001.
    from = std::time_t(record.VOL_ID) + 1;
  }
  return refused("add the medium \"" + path + "\"", code);
}

change_result delete_medium(uint32_t vol_id) {
  const int code = DelMediaRecordUI(vol_id);
  return code == catalog_done ? done(vol_id) : refused("delete the medium", code);
}

change_result delete_family(media_family family) {
  const int code = DeleteMediaTypeUI(family_types(family));
  return code == catalog_done ? done() : refused("delete the media of the group", code);
}

change_result delete_imports() {
  const int code = DeleteImportsUI();
  return code == catalog_done ? done() : refused("delete the imported backups", code);
}

move_result move_location(const std::string& old_path, int old_kind, bool has_backups,
                          const std::string& new_path, int new_kind, std::time_t now) {
  move_result r;
  if (DoesVolumeExistUI(new_path.c_str(), new_kind) == 1) {
    Media target{};
    copy_text(target.FILE_PTH, new_path);
    // The backups are not touched until the target's number is known. The 0 in the failure text is
    // a filler, not a code from the catalogue.
    if (GetMediaVolumeUI(target) != 1) {
      static_cast<change_result&>(r) = refused("find the medium \"" + new_path + "\"", 0);
      return r;
    }
    r.vol_id = target.VOL_ID;
  } else {
    const change_result added = add_medium(new_path, new_kind, now);
    if (!added.ok) {
      static_cast<change_result&>(r) = added;
      return r;
    }
    r.vol_id = added.vol_id;
    r.added = true;
  }
  // A location without backups has nothing to move (and the catalogue says so with -1).
  if (has_backups) {
    const int code = ChangeMediaNameUI(old_path.c_str(), new_path.c_str(), old_kind, false);
    if (code != catalog_done) {
      // Assigning the refusal overwrites the base part of the result, vol_id included, so the
      // target's number is kept aside and put back for the caller.
      const uint32_t target = r.vol_id;
      const bool added = r.added;
      static_cast<change_result&>(r) =
          refused("move the backups of \"" + old_path + "\" to \"" + new_path + "\"", code);
      r.vol_id = target;
      r.added = added;
      return r;
    }
  }
  r.ok = true;
  return r;
}

}  // namespace qr::desktop::devices
