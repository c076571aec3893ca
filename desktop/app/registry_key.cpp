/*
 * Reads and writes numbers and texts in subkeys of one open registry key, converting between UTF-8
 * and UTF-16 on the way. Everything passes through Subkey: reads reach it by way of Value with
 * create off, writes call it with create on. Without an open key Subkey answers false, which
 * readers turn into their fallback and writers pass on.
 */
#include "desktop/app/registry_key.h"

#include <cstring>

#include "platform/fs/name_mapping.h"

namespace qr::desktop {

CRegistryKey::CRegistryKey(reg::hive root, std::string_view path, bool create) {
  // An empty path leaves the key closed. The result of Open is dropped here, so the caller has to
  // ask IsOpen.
  if (!path.empty()) Open(root, path, create);
}

bool CRegistryKey::Open(reg::hive root, std::string_view path, bool create) {
  // Closed first, so a failed open cannot leave the earlier key in use.
  key_.close();
  const std::u16string wide = fs::from_utf8(path);
  const reg::result r = create ? reg::key::create(root, wide, key_) : reg::key::open(root, wide, key_);
  if (r != reg::ok) key_.close();
  return key_.is_open();
}

bool CRegistryKey::Subkey(std::string_view subkey, bool create, reg::key& out) const {
  if (!key_.is_open()) return false;
  // An empty name stands for the open key itself, so values directly in it are reached by the same
  // calls.
  if (subkey.empty()) {
    out = key_;
    return true;
  }
  const std::u16string wide = fs::from_utf8(subkey);
  const reg::result r = create ? key_.create_subkey(wide, out) : key_.open_subkey(wide, out);
  return r == reg::ok;
}

bool CRegistryKey::Value(std::string_view subkey, std::string_view name, reg::value& out) const {
  reg::key sub;
  return Subkey(subkey, false, sub) && sub.query_value(fs::from_utf8(name), out) == reg::ok;
}

uint32_t CRegistryKey::ReadDword(std::string_view subkey, std::string_view name,
                                 uint32_t fallback) const {
  reg::value v;
  if (!Value(subkey, name, v) || v.data.size() > 4) return fallback;
  // The bytes 34 12 give 0x1234, and a value with no bytes gives 0 rather than the fallback.
  // Shifting makes the result independent of the machine's byte order.
  uint8_t bytes[4] = {};
  std::memcpy(bytes, v.data.data(), v.data.size());
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

std::string CRegistryKey::ReadString(std::string_view subkey, std::string_view name,
                                     std::string_view fallback) const {
  reg::value v;
  std::u16string text;
  if (!Value(subkey, name, v) || !v.as_text(text)) return std::string(fallback);
  return fs::to_utf8(text);
}

bool CRegistryKey::HasValue(std::string_view subkey, std::string_view name) const {
  reg::value v;
  return Value(subkey, name, v);
}

bool CRegistryKey::WriteDword(std::string_view subkey, std::string_view name,
                              uint32_t number) const {
  reg::key sub;
  // A subkey made here stays even when setting the value then fails.
  return Subkey(subkey, true, sub) &&
         sub.set_value(fs::from_utf8(name), reg::value::dword(number)) == reg::ok;
}

bool CRegistryKey::WriteString(std::string_view subkey, std::string_view name,
                               std::string_view text) const {
  reg::key sub;
  return Subkey(subkey, true, sub) &&
         sub.set_value(fs::from_utf8(name), reg::value::text(fs::from_utf8(text))) == reg::ok;
}

bool CRegistryKey::WriteSecretString(std::string_view subkey, std::string_view name,
                                     std::string_view text) const {
  reg::key sub;
  return Subkey(subkey, true, sub) &&
         sub.set_secret_value(fs::from_utf8(name), reg::value::text(fs::from_utf8(text))) ==
             reg::ok;
}

}  // namespace qr::desktop
