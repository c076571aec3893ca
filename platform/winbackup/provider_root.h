#pragma once
// The emulated system providers (directory, certificate, cluster, COM+ backup libraries,
// system file protection, user profiles, installed services) keep their state in folders
// under one root: QR_WINBACKUP_ROOT when set, else "winbackup" in the program folder. A
// provider whose folder is missing stands for a library that is not installed. The root's
// "faults.txt" (lines "CallName=code") makes the named call fail with that code, so tests can
// reach every failure branch of the callers.

#include <string>
#include <string_view>

namespace qr::winbackup {

inline constexpr char root_variable[] = "QR_WINBACKUP_ROOT";
inline constexpr char faults_file_name[] = "faults.txt";

std::string provider_root();
// The host folder of one provider.
std::string provider_folder(std::string_view provider);
// Whether the provider's folder exists (the library is installed).
bool provider_present(std::string_view provider);
// Copies a file a provider hands out or takes back (a database copy, owner-only), replacing
// the target. False when it could not be copied.
bool copy_state_file(const std::string& from, const std::string& to);
// The code the faults file sets for `call`, or 0 when the call is to succeed.
int injected_fault(std::string_view call);

}  // namespace qr::winbackup
