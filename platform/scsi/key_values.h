#pragma once
// The small text files an emulated device keeps in its folder: its settings ("device.ini",
// written by whoever sets the device up) and its state ("state.txt", written by the device
// after every command). One "name=value" per line; lines without '=' and lines starting
// with '#' or ';' are ignored. Saving writes a fresh file and renames it over the old one, so
// another process never reads half a state.

#include <cstdint>
#include <istream>
#include <map>
#include <span>
#include <string>

namespace qr::scsi {

class device_folder;

class key_values {
 public:
  // Reads the file `name` of a device's folder (by the folder's rules: no link, the folder
  // owner's regular file); a missing file gives an empty set. False when it is there but
  // cannot be read or is not such a file.
  bool load(const device_folder& folder, const std::string& name);
  // Writes all entries in place of the file `name` (device_folder::replace_file); false when
  // they could not be written.
  bool save(const device_folder& folder, const std::string& name) const;
  // The same by path, for a folder the caller made itself (a test setting a device up).
  bool load(const std::string& path);
  bool save(const std::string& path) const;

  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::string text(const std::string& name, const std::string& fallback = "") const;
  // A decimal (or 0x-prefixed hexadecimal) number; the fallback when absent or malformed.
  int64_t number(const std::string& name, int64_t fallback = 0) const;
  bool flag(const std::string& name) const { return number(name, 0) != 0; }

  void set(const std::string& name, const std::string& value) { values_[name] = value; }
  void set(const std::string& name, int64_t value) { values_[name] = std::to_string(value); }
  void erase(const std::string& name) { values_.erase(name); }

  // Bytes kept as hexadecimal text (two digits a byte).
  void set_bytes(const std::string& name, std::span<const uint8_t> bytes);
  // Fills `out` from the value; false (and `out` unchanged) unless the value holds exactly
  // that many well-formed bytes.
  bool bytes(const std::string& name, std::span<uint8_t> out) const;

 private:
  void parse(std::istream& in);
  std::string text() const;

  std::map<std::string, std::string> values_;
};

}  // namespace qr::scsi
