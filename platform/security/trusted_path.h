#pragma once
// Whether a process may take a folder or file as its own: it is no link, it belongs to root or
// to the user the process runs as, and neither group nor others may write it. The service runs
// as root and shares its program folder with the users' group; whatever a member could have
// made or changed there (a registry, plug-ins, markers) must not steer what root reads or
// writes. Header-only, so that the lowest layers (the registry) use the same rule.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qr::sec {

enum class path_kind { folder, file };

// "" when `path` passes the rule above; else why not, naming the path. `missing` says what
// an absent path is ("" passes it).
inline std::string trust_problem(const std::string& path, path_kind kind,
                                 const std::string& missing = "") {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return missing.empty() ? "" : path + " " + missing;
  const bool folder = kind == path_kind::folder;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return path + (folder ? " is not a folder" : " is not a plain file");
  if (st.st_uid != 0 && st.st_uid != ::getuid())
    return path + " belongs to user " + std::to_string(st.st_uid) + ", not to root";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " is writable by group or others";
  return "";
}

}  // namespace qr::sec
