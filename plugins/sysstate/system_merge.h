#pragma once
// The merge of the saved SYSTEM key with the running system's "restore in progress" keys of
// the directory and the certificate services: the saved key is copied to "QORSYS.QOR" in the
// current directory and loaded as "QORSYS", the live keys are saved and put into its current
// control set, and the result "QORSYSM.QOR" is posted in place of SYSTEM for the next start
// (its replaced content going to "QORSYSM.BAK"). The work key is unloaded on every path, so a
// failed merge never blocks a later one.

#include <string>

namespace qr::sysstate {

struct merge_flags {
  bool directory = false;
  bool certificates = false;
};

// The local copy of the saved SYSTEM key could not be made.
inline constexpr int merge_copy_failed = -1;

inline constexpr char16_t merge_work_key[] = u"QORSYS";
inline constexpr char16_t directory_restore_key[] =
    u"SYSTEM\\CurrentControlSet\\Services\\NTDS\\Restore In Progress";
inline constexpr char16_t certificates_restore_key[] =
    u"SYSTEM\\CurrentControlSet\\Services\\CertSvc\\Configuration\\RestoreInProgress";

// 0 when the merged key was posted; merge_copy_failed (-1) when the local copy failed; else the
// failing registry call's code.
int merge_system_key(const std::string& work_file, const merge_flags& flags);

}  // namespace qr::sysstate
