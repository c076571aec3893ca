/*
 * Loads the default options from two registry layers and saves them to the user's layer alone.
 * Both directions walk the option table for the plain fields, then handle the extension list, the
 * mail password and the Windows base value by calls of their own. Loading computes the mail
 * completeness last, from the values just read. Saving carries on after a failed write and reports
 * the failures together.
 */
#include "desktop/app/options_registry.h"

#include <cstdint>
#include <string_view>

#include "desktop/app/option_fields.h"
#include "desktop/app/own_sets_folder.h"
#include "desktop/app/registry_key.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"

namespace qr::desktop {
namespace {

constexpr char settings[] = "Settings\\";
constexpr char filters_group[] = "Filters";
constexpr char email_group[] = "Email";
constexpr char dr_group[] = "DR";
constexpr const char* extension_count = extension_count_name;
constexpr const char* extensions = excluded_extensions_name;
constexpr const char* mail_password = mail_password_name;
constexpr char windows_base_value[] = "WINBASE";

std::string group_key(const char* group) { return std::string(settings) + group; }

// The user's key over the machine's: each read takes the first layer holding the value.
class layered_options {
 public:
  layered_options()
      : user_(reg::hive::current_user, options_key), machine_(reg::hive::local_machine, options_key) {}

  uint32_t number(const char* group, const char* name, uint32_t fallback) const {
    const std::string sub = group_key(group);
    // The machine's value serves as the fallback of the user's read. With Chunk_Size in neither
    // key the result is the built-in 500; with 200 in the machine's key only, it is 200.
    return user_.ReadDword(sub, name, machine_.ReadDword(sub, name, fallback));
  }
  std::string text(const char* group, const char* name, const std::string& fallback) const {
    const std::string sub = group_key(group);
    return user_.ReadString(sub, name, machine_.ReadString(sub, name, fallback));
  }
  // The layer that holds the value, or null.
  const CRegistryKey* holder(const char* group, const char* name) const {
    // For values that belong together: the caller reads them all from the one key returned instead
    // of layer by layer.
    const std::string sub = group_key(group);
    if (user_.HasValue(sub, name)) return &user_;
    if (machine_.HasValue(sub, name)) return &machine_;
    return nullptr;
  }

 private:
  CRegistryKey user_;
  CRegistryKey machine_;
};

// The entries of the stored text, each ended by ";" (text after the last one is none), at
// most `count` of them.
std::vector<std::string> split_extensions(std::string_view stored, size_t count) {
  std::vector<std::string> out;
  // Stored "a;b;c" with a count of 5 gives "a" and "b": "c" has no ";" after it. With a count of 1
  // only "a" is taken.
  for (size_t end = stored.find(';'); end != std::string_view::npos && out.size() < count;
       end = stored.find(';')) {
    out.emplace_back(stored.substr(0, end));
    stored.remove_prefix(end + 1);
  }
  return out;
}

std::vector<std::string> load_extensions(const layered_options& layers) {
  // The key holding the list also supplies the count. Read layer by layer, a user's long list
  // could be cut short by the machine's smaller count.
  const CRegistryKey* key = layers.holder(filters_group, extensions);
  if (!key) return {};
  const std::string sub = group_key(filters_group);
  // Stands in for a missing count, so that the list's own end is the only limit.
  const uint32_t all = UINT32_MAX;
  return split_extensions(key->ReadString(sub, extensions, ""),
                          key->ReadDword(sub, extension_count, all));
}

std::string joined_extensions(const std::vector<std::string>& entries) {
  std::string text;
  // The last entry gets its ";" too, since split_extensions drops text without one: "a" and "b"
  // become "a;b;".
  for (const std::string& e : entries) text += e + ";";
  return text;
}

// The folders a new disk set goes to by default (the backup view's and the wizard's).
bool sets_destination(const option_field& f) {
  using R = OptionsRecord;
  // Restore_Tmp_Loc is the one folder field not named here, so it falls back to the bare drive.
  return f.text == &R::Defa_Bck_Dest_Path || f.text == &R::Defa_Bck_Dest_Path_Disk ||
         f.text == &R::Wiz_Defa_Bck_Dest_Path || f.text == &R::Wiz_Defa_Bck_Dest_Path_Disk;
}

}  // namespace

std::string windows_drive_text() {
  std::u16string folder;
  // The length is tested before the second character is read. "C:\Windows" gives "C:", and so does
  // a folder on a network share, which has no drive letter.
  if (fs::windows_folder(folder) != fs::ok || folder.size() < 2 || folder[1] != u':') return "C:";
  return fs::to_utf8(folder.substr(0, 2));
}

void LoadDefaultOptions(OptionsRecord& options, std::string* windows_base) {
  const layered_options layers;
  const std::string drive = windows_drive_text();
  // On an installed system a member may not write the drive's root: her sets go to a folder of
  // her own.
  const std::string sets = default_sets_folder(drive);
  // Fallbacks come from a fresh record, not from `options`, whose old values would otherwise
  // survive as defaults when a record is loaded again.
  const OptionsRecord defaults;
  for (const option_field& f : option_fields()) {
    // Fields without a group keep what the caller's record held, except Dr_Bck, which is cleared
    // after the loop.
    if (!f.group) continue;
    if (f.number) {
      // The casts carry negative numbers through the unsigned DWORD and back: -1 is stored as
      // 0xFFFFFFFF and read as -1.
      options.*f.number =
          int32_t(layers.number(f.group, f.name, uint32_t(defaults.*f.number)));
    } else {
      const std::string& fallback = !f.drive_default ? defaults.*f.text
                                    : sets_destination(f)  ? sets
                                                           : drive;
      options.*f.text = layers.text(f.group, f.name, fallback);
    }
  }
  options.Dr_Bck = 0;
  options.Excl_Exts = load_extensions(layers);
  options.Email_Passwd = layers.text(email_group, mail_password, "");
  if (windows_base) {
    std::u16string folder;
    const std::string fallback = fs::windows_folder(folder) == fs::ok ? fs::to_utf8(folder) : "";
    *windows_base = layers.text(dr_group, windows_base_value, fallback);
  }
  // Must follow the table walk and the password, as the check reads both.
  options.EmailComplete = CheckEmailSettings(options);
}

bool SaveDefaultOptions(const OptionsRecord& options, const std::string* windows_base,
                        const DeviceSettingsTable* default_devices) {
  const CRegistryKey key(reg::hive::current_user, options_key, true);
  // Without the user's key nothing is written, the device table included.
  if (!key.IsOpen()) return false;
  // Gathered with &=, which does not short-circuit: a failed write turns the result false, yet the
  // remaining values are still written.
  bool all = true;
  for (const option_field& f : option_fields()) {
    if (!f.group) continue;
    const std::string sub = group_key(f.group);
    all &= f.number ? key.WriteDword(sub, f.name, uint32_t(options.*f.number))
                    : key.WriteString(sub, f.name, options.*f.text);
  }
  const std::string filters = group_key(filters_group);
  // The count has no member in the record; it is taken from the list at each save, so the two
  // agree.
  all &= key.WriteDword(filters, extension_count, uint32_t(options.Excl_Exts.size()));
  all &= key.WriteString(filters, extensions, joined_extensions(options.Excl_Exts));
  all &= key.WriteSecretString(group_key(email_group), mail_password, options.Email_Passwd);
  if (windows_base) all &= key.WriteString(group_key(dr_group), windows_base_value, *windows_base);
  if (default_devices)
    all &= SaveDeviceInfo(default_device_info_path(), *default_devices) == write_result::written;
  return all;
}

}  // namespace qr::desktop
