#pragma once
// Each member's own folder for disk sets on an installed system: "data/members/<user name>" in
// the program folder. The shared data/ is every member's to write, so a folder a member made
// there under her own name could have been made first by another, and then was not hers.
// data/members/ is root's, and only the service makes names in it: a member's own folder is
// made on her request (the bus), given to her and closed to everyone else. Sets kept in the
// folders members made themselves in data/ before are left where they are.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qr::service {

// The parent of the members' folders, below the program folder (its parent is data/).
inline constexpr const char* member_folders = "data/members";
inline constexpr mode_t member_folders_mode = 0755;
inline constexpr mode_t member_folder_mode = 0700;

// Whether a user name may be one step of a path below the service's folder: not empty, no '/',
// not "." or ".." or a hidden name.
bool usable_folder_name(std::string_view name);

// The folder `name` in `members` (a descriptor of data/members), shown as `shown`: made for
// `uid` and `gid` with member_folder_mode when missing. What already holds the name is hers only
// when it is a folder of `uid`'s that only she may write (no link is followed); anything else
// (a folder left by a removed user of the same name, a link) is refused, untouched. True, or
// false with the reason in `message`.
bool make_member_folder(int members, const std::string& name, uid_t uid, gid_t gid,
                        const std::string& shown, std::string& message);

// The host path of the own folder of the user `uid` below the program folder `home`, made
// when missing as above: her name and primary group are the user database's. "" with the
// reason in `message` when she has none, her name cannot name a folder, data/members is not
// root's folder, or the name is held by what is not hers.
std::string member_folder_of(const std::filesystem::path& home, uid_t uid, std::string& message);

}  // namespace qr::service
