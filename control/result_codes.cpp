/*
 * Translates results to D-Bus error names and back. Only three results have a name of their own,
 * so the way back tries a hexadecimal code at the start of the message before the name.
 */
#include "control/result_codes.h"

#include <cstdlib>

namespace qr::control {

namespace {

constexpr char failed_error[] = "org.quorlith.Quorkeeper.Error.Failed";
constexpr char access_denied_error[] = "org.quorlith.Quorkeeper.Error.AccessDenied";
constexpr char not_implemented_error[] = "org.quorlith.Quorkeeper.Error.NotImplemented";
constexpr char invalid_args_error[] = "org.freedesktop.DBus.Error.InvalidArgs";

}  // namespace

std::string error_name(hresult result) {
  switch (result) {
    case e_invalidarg:
      return invalid_args_error;
    case e_accessdenied:
      return access_denied_error;
    case e_notimpl:
      return not_implemented_error;
    default:
      return failed_error;
  }
}

hresult result_of_error(const std::string& name, const std::string& message) {
  // The service's own failures begin "0x8000....: ".
  if (message.size() >= 10 && message.compare(0, 2, "0x") == 0) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(message.c_str() + 2, &end, 16);
    // Exactly eight digits must follow "0x": "0x80070005: denied" stops at index 10 and passes,
    // "0x8007: denied" stops at 6 and falls through to the name. The lower bound keeps an error
    // from becoming a success code.
    if (end == message.c_str() + 10 && value >= 0x80000000ul && value <= 0xFFFFFFFFul)
      return static_cast<hresult>(value);
  }
  if (name == access_denied_error) return e_accessdenied;
  if (name == not_implemented_error) return e_notimpl;
  if (name == invalid_args_error) return e_invalidarg;
  return e_fail;
}

}  // namespace qr::control
