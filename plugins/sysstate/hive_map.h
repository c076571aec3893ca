#pragma once
// The hive map the registry backup writes beside each saved key ("QOR00003.MAP"): three text
// lines ending in CR LF, "[root]", "subkey=work file" and the name that receives the hive being
// replaced at the next start ("BAK00003"). A restore reads maps back from a set, so a map is
// used only in exactly the form the backup writes: one of the three roots, a single key name,
// and work and replaced names of one number that are names, never paths.

#include <optional>
#include <string>

namespace qr::sysstate {

inline constexpr const char* hive_roots[] = {"HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_USER"};

// "QOR%05u" and "BAK%05u".
std::string hive_work_name(unsigned number);
std::string hive_old_name(unsigned number);
// The map's whole text.
std::string hive_map_text(const std::string& root, const std::string& subkey, unsigned number);

struct hive_map {
  std::string root;
  std::string subkey;
  std::string work_name;  // the saved hive, the map's own name without ".MAP"
  std::string old_name;   // receives the hive it replaces
};

// The map in `text` of the file `map_name`; nothing, with the reason, when it is not in the
// backup's form.
std::optional<hive_map> read_hive_map(const std::string& map_name, const std::string& text,
                                      std::string& reason);

}  // namespace qr::sysstate
