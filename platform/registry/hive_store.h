#pragma once
// Where each hive lives and how it is read and changed.
//
// Each hive is one text file (hive_format.h). With QR_REGISTRY_ROOT set, all four live in that
// folder (each test gets its own). Otherwise the machine-wide hives (local machine, classes
// root, users) live in the program folder's "registry" ($QR_HOME/registry when QR_HOME names
// the program folder, else /var/lib/quorkeeper/registry) and the current user's in
// $XDG_CONFIG_HOME/quorkeeper/registry (default ~/.config/quorkeeper/registry).
//
// The machine-wide hives steer the service, which runs as root: their folder is used only
// while it belongs to root (or to the process's own user) and neither group nor others may
// write it. The program folder is open to the users' group, so a "registry" a member made
// there is refused (access_denied), never read or written.
//
// The current user is the calling thread's: a job thread that took on a client's identity
// reaches that user's hive, in ~/.config/quorkeeper/registry of the user's home folder (with
// QR_REGISTRY_ROOT, in its folder "users/<uid>"), never the hive of the process's own user. The
// current user's hive file is readable by its owner only, since it may hold the user's secrets; the
// machine-wide ones are readable by everyone, as the Windows registry let every user read
// the local-machine keys.
//
// Secrets (a mail password, keys) never go into a hive file that others may read. Each hive
// has a side file beside it ("HKEY_LOCAL_MACHINE.secrets.reg"), in the same format, always
// readable by its owner only (mode 0600, from the moment it is created), changed under the hive's
// own lock in the same way. A key's secret values sit in the side file under the key's path; keys
// themselves live in the hive file. A reader who may not read the side file simply sees no
// secrets.
//
// A change takes the hive's lock file (an exclusive flock on "<hive>.owner-lock", its
// owner's 0600), reads the file afresh, applies the change, writes the whole hive to
// "<hive>.new", syncs it and renames it over the hive, then syncs the folder. A reader never
// takes the lock: it always sees either the old or the new file whole. A writer killed
// part-way leaves the old file and a stray ".new" that the next writer overwrites.
//
// Reads go through a per-process snapshot of each hive that is parsed again only when the
// file has been replaced by someone else: what this process stores becomes its snapshot.
// All functions are thread-safe.
//
// A hive file with lines that cannot be read (written by hand, or by something else) is read
// without them (hive_format.h): every other key and value stays reachable and changes go on
// being stored. The first change stores the hive without those lines, so the damaged file is
// first copied whole beside itself ("HKEY_CURRENT_USER.reg.damaged"); nothing it held is
// lost. mend_hive does the same at once, for a program that tells its user. A file that is no
// hive at all (its first line is not the format line) is still left as it is: bad_database.

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/hive_format.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/reg_codes.h"

namespace qr::reg {

enum class hive { local_machine, current_user, classes_root, users };

// The hive file's path and its name (e.g. "HKEY_LOCAL_MACHINE").
std::string hive_file_path(hive h);
const char* hive_name(hive h);
// The path of the hive's side file of secrets.
std::string secrets_file_path(hive h);

// The current content of a hive (an empty tree when the file does not exist yet).
result read_hive(hive h, std::shared_ptr<const key_node>& root);

// Applies `change` to a fresh copy of the hive under its lock and stores the result when the
// change returns ok and says the tree changed.
using hive_change = std::function<result(key_node& root, bool& changed)>;
result update_hive(hive h, const hive_change& change);

// The hive's secrets as this process may see them: an empty tree when the side file does not
// exist or may not be read by this user.
result read_secrets(hive h, std::shared_ptr<const key_node>& root);

// Which trees a change to a hive and its secrets altered, and which to store first. A value
// moving between the two is stored where it arrives before it is removed where it was, so a
// writer killed between the two files leaves the value in both places, never in neither
// (readers take the hive file's value first).
struct hive_writes {
  bool settings = false;
  bool secrets = false;
  bool settings_first = false;
};

// Applies `change` to fresh copies of the hive and its secrets under the hive's lock and
// stores what it altered when it returns ok. access_denied when the side file exists but this
// user may not read it (its secrets could not be kept).
using hive_secrets_change =
    std::function<result(key_node& settings, key_node& secrets, hive_writes& writes)>;
result update_hive_and_secrets(hive h, const hive_secrets_change& change);

// What replaces the hive and its secrets: a null tree leaves that file as it is.
struct hive_replacement {
  std::shared_ptr<const key_node> settings, secrets;
  bool settings_first = false;
};
// Under the hive's lock: `replace` gets the current content of the hive and of its secrets
// (the process's snapshots, never to be changed) and says what to store in their place when
// it returns ok. Each file is written once, the stored tree becoming the process's snapshot:
// a change made of many (a program storing its settings as it ends) costs one write.
using hive_secrets_replace = std::function<result(
    const std::shared_ptr<const key_node>& settings,
    const std::shared_ptr<const key_node>& secrets, hive_replacement& replacement)>;
result replace_hive_and_secrets(hive h, const hive_secrets_replace& replace);

// What mend_hive found: the hive's file, the lines its reading left out (none: nothing was
// done) and the name its old bytes were kept under.
struct hive_mend {
  std::string path;
  hive_damage damage;
  std::string set_aside;
};

// Under the hive's lock: when the hive file has lines that cannot be read, copies it aside
// and stores what could be read of it in its place, and says so in `report`.
result mend_hive(hive h, hive_mend& report);

// Runs `locked` while holding the hive's lock, which every change of the hive takes.
result with_hive_locked(hive h, const std::function<result()>& locked);
// The folder that holds the hive's files.
std::string hive_folder(hive h);
// The program folder, whose "registry" holds the machine-wide hives outside tests:
// $QR_HOME, else /var/lib/quorkeeper.
std::string program_folder();
// Why the machine-wide hives' folder may not be used (see above), naming it; "" when it may
// or does not exist yet.
std::string machine_folder_problem();

// Whole files of hive text beside the hives (saved keys, pending replacements): read, and
// written atomically with `mode` as the hives are.
result read_text_file(const std::string& path, std::string& text);
result store_text_file(const std::string& path, unsigned mode, const std::string& text);

namespace testing {
// Called while a hive is being written, after half of its new bytes are in "<hive>.new" and
// before the rest; a test kills the process here to show that a torn write loses nothing.
void set_mid_write_hook(void (*hook)());
}  // namespace testing

}  // namespace qr::reg
