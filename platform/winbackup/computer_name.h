#pragma once
// The computer's NetBIOS name: the first label of the host name in upper case, at most 15
// characters, as Windows derives it.

#include <string>
#include <string_view>

namespace qr::winbackup {

inline constexpr size_t max_computer_name = 15;

std::string computer_name_of(std::string_view host_name);
// The name of this computer.
std::string computer_name();

}  // namespace qr::winbackup
