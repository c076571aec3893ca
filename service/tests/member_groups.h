#pragma once
// The system's three groups for a host under test, with the user of uid 65534 a member of the
// users' group only, without touching the machine's own group database: a copy of /etc/group
// with the groups added, which a process (the host, forked by the test) sees in place of
// /etc/group inside a mount namespace of its own. The test's process and every other test
// keep seeing the machine's database. Entering the namespace needs root.
//
// The namespace's /etc is a folder of the test's, bound over the machine's as a whole: the
// copy is a file in it, and every other entry a link to the machine's own, seen read-only
// through a second mount of the machine's /etc. No mount sits on the machine's /etc/group,
// since its rewrite (groupadd writes a new file and renames it over the old) would drop such
// a mount in every namespace.

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/registry/tests/temp_folder.h"
#include "platform/security/groups.h"

namespace qr::host {

class member_groups {
 public:
  static constexpr uint32_t member_uid = 65534;

  // Writes the copy. False when uid 65534 (or `second_uid`, a further member when given) has
  // no user name to list as a member.
  bool write(int64_t second_uid = -1) {
    const passwd* user = ::getpwuid(member_uid);
    if (!user) return false;
    std::string member = user->pw_name;
    if (second_uid >= 0) {
      const passwd* second = ::getpwuid(uid_t(second_uid));
      if (!second) return false;
      member += std::string(",") + second->pw_name;
    }
    const char* ours[] = {sec::users_group, sec::operators_group, sec::administrators_group};
    std::ifstream in("/etc/group");
    std::ostringstream copy;
    std::set<unsigned long> used;
    for (std::string line; std::getline(in, line);) {
      const std::string name = line.substr(0, line.find(':'));
      bool replaced = false;
      for (const char* group : ours) replaced = replaced || name == group;
      if (replaced) continue;
      copy << line << '\n';
      std::istringstream fields(line);
      std::string field;
      for (int i = 0; i < 3 && std::getline(fields, field, ':'); ++i)
        if (i == 2) used.insert(std::strtoul(field.c_str(), nullptr, 10));
    }
    // Ids nobody uses yet, so that no other group's members are taken for ours.
    unsigned long gid = first_gid;
    for (const char* group : ours) {
      while (used.count(gid)) ++gid;
      const bool users = std::string(group) == sec::users_group;
      if (users) users_gid_ = uint32_t(gid);
      copy << group << ":x:" << gid << ':' << (users ? member : "") << '\n';
      used.insert(gid);
    }
    ::chmod(folder_.path().c_str(), 0755);
    view_ = folder_.make("etc");
    machine_etc_ = folder_.make("machine-etc");
    if (!link_machine_entries()) return false;
    const std::string group_file = view_ + "/group";
    std::ofstream(group_file) << copy.str();
    ::chmod(view_.c_str(), 0755);
    ::chmod(group_file.c_str(), 0644);
    empty_ = folder_.make("empty");
    return true;
  }

  // The users' group's id in the copy (after write).
  uint32_t users_gid() const { return users_gid_; }

  // In a child between fork and exec (system calls only): a mount namespace of the child's
  // own, private so that nothing mounted in it reaches the machine's, with the copy over
  // /etc/group. The name service cache, when one runs, answers from the real database: its
  // socket folder is hidden so that lookups read the files. False on failure.
  bool enter() const {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    struct stat cache {};
    if (::stat(cache_folder, &cache) == 0 && S_ISDIR(cache.st_mode) &&
        ::mount(empty_.c_str(), cache_folder, nullptr, MS_BIND, nullptr) != 0)
      return false;
    return ::mount("/etc", machine_etc_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, machine_etc_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                   nullptr) == 0 &&
           ::mount(view_.c_str(), "/etc", nullptr, MS_BIND, nullptr) == 0;
  }

 private:
  // Each entry of the machine's /etc but "group" as a link in the view: to the entry as the
  // namespace sees it below machine_etc_, or, for a link of the machine's own, a copy of it
  // (a relative one still resolves from /etc).
  bool link_machine_entries() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/etc", error)) {
      const std::string name = entry.path().filename().string();
      if (name == "group") continue;
      const std::string made = view_ + "/" + name;
      if (entry.is_symlink(error))
        std::filesystem::create_symlink(std::filesystem::read_symlink(entry.path(), error),
                                        made, error);
      else
        std::filesystem::create_symlink(machine_etc_ + "/" + name, made, error);
      if (error) return false;
    }
    return !error;
  }

  static constexpr unsigned long first_gid = 61000;
  static constexpr const char* cache_folder = "/run/nscd";
  qr::testing::temp_folder folder_;
  std::string view_, machine_etc_, empty_;
  uint32_t users_gid_ = 0;
};

}  // namespace qr::host
