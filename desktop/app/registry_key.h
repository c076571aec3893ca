#pragma once
// One open registry key, with number and text values read and written in subkeys below it
// (the options keep each group's values in "Settings\<group>"). It never fails loudly: a
// read that cannot be done gives the caller's default, a write answers false.
//
// Reading never creates anything: a key or subkey that does not exist simply has no values,
// so loading the options on a fresh machine leaves the registry as it was. Only writes
// create the subkeys they need.
//
// Texts are UTF-8 here and UTF-16 string values in the registry. One object is used by one
// thread at a time; copies are independent.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/reg_key.h"

namespace qr::desktop {

class CRegistryKey {
 public:
  CRegistryKey() = default;
  // With a non-empty path the key is opened at once (Open with create as given).
  CRegistryKey(reg::hive root, std::string_view path, bool create = false);

  // Opens `path` below `root`; with `create` a missing key (and every key above it) is
  // made. True when the key is open; false leaves it closed.
  bool Open(reg::hive root, std::string_view path, bool create = false);
  void Close() { key_.close(); }
  bool IsOpen() const { return key_.is_open(); }

  // A value of at most four bytes, whatever its type, read as a little-endian number (the
  // missing high bytes zero); `fallback` when the subkey or value is missing or longer.
  uint32_t ReadDword(std::string_view subkey, std::string_view name, uint32_t fallback) const;
  // The text of a string value; `fallback` when missing or of another type.
  std::string ReadString(std::string_view subkey, std::string_view name,
                         std::string_view fallback) const;
  // Whether the subkey holds a value of that name (plain or secret).
  bool HasValue(std::string_view subkey, std::string_view name) const;

  bool WriteDword(std::string_view subkey, std::string_view name, uint32_t number) const;
  // Written with its terminator, as a REG_SZ value.
  bool WriteString(std::string_view subkey, std::string_view name, std::string_view text) const;
  // Written as a secret value: kept in the hive's owner-only side file, never in the hive.
  bool WriteSecretString(std::string_view subkey, std::string_view name,
                         std::string_view text) const;

 private:
  bool Value(std::string_view subkey, std::string_view name, reg::value& out) const;
  bool Subkey(std::string_view subkey, bool create, reg::key& out) const;

  reg::key key_;
};

}  // namespace qr::desktop
