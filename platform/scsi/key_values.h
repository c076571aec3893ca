#pragma once
// The small text files an emulated device keeps in its folder: its settings ("device.ini",
// written by whoever sets the device up) and its state ("state.txt", written by the device
// after every command). One "name=value" per line; lines without '=' and lines starting
// with '#' or ';' are ignored. Saving writes a temporary file and renames it over the old
// one, so another process never reads half a state.

#include <cstdint>
#include <map>
#include <string>

namespace qr::scsi {

class key_values {
 public:
  // Reads the file; a missing file gives an empty set. False when it exists but cannot be read.
  bool load(const std::string& path);
  // Writes all entries; false when the file cannot be written.
  bool save(const std::string& path) const;

  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::string text(const std::string& name, const std::string& fallback = "") const;
  // A decimal (or 0x-prefixed hexadecimal) number; the fallback when absent or malformed.
  int64_t number(const std::string& name, int64_t fallback = 0) const;
  bool flag(const std::string& name) const { return number(name, 0) != 0; }

  void set(const std::string& name, const std::string& value) { values_[name] = value; }
  void set(const std::string& name, int64_t value) { values_[name] = std::to_string(value); }
  void erase(const std::string& name) { values_.erase(name); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace qr::scsi
