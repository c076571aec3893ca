#pragma once
// Results of the control interface's methods (the COM results its clients know), and the
// D-Bus errors that carry them: a method that fails answers with the error of its result,
// whose message begins with the result in hexadecimal.

#include <cstdint>
#include <string>

namespace qr::control {

using hresult = uint32_t;

inline constexpr hresult s_ok = 0;
inline constexpr hresult e_notimpl = 0x80004001;
inline constexpr hresult e_fail = 0x80004005;
inline constexpr hresult e_accessdenied = 0x80070005;
inline constexpr hresult e_invalidarg = 0x80070057;

// The D-Bus error name of a failure result.
std::string error_name(hresult result);

// The result a failed call carried: the hexadecimal result its message begins with, else the
// result of its error name, else E_FAIL.
hresult result_of_error(const std::string& name, const std::string& message);

}  // namespace qr::control
