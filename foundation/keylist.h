#pragma once
// keylist: the settings store. A dictionary of named text values that loads from, and saves
// to, one source named by text:
//
// - a registry path ("HKLM\SOFTWARE\..."; registry_values.h): one entry per value of the key;
// - an existing file whose first line begins with "<": a keylist XML file (keylist_reader.h);
// - any other existing file: an INI file, one entry "section,key" per "key=value" line (keys
//   before the first header get ",key"), the line split with every option of ini_text.h.
//
// Saving writes a registry path value by value and anything else as a keylist XML file
// (CR LF line ends) whose names and values are escaped (xml_escape_value), so that every
// value, whatever characters it holds, reads back the same. The service keeps lists as root
// in folders its users may write, so a list file is read and written only as a regular file
// reached without a link at any step, and never waited on (list_read_mode, "wn"): a pipe, a
// device, a link or a folder in its place is left alone, and refusal() says so.
//
// A store belongs to one thread at a time.

#include <string>

#include "foundation/dict.h"
#include "foundation/unistr.h"

namespace qr {

// How list files are opened for reading (file_handle and unc_fopen letters).
inline constexpr const char* list_read_mode = "rbn";

class keylist : public dict {
 public:
  keylist() = default;
  ~keylist() override = default;

  // Records the source name and adds its entries (existing ones are kept; a name read again
  // takes the new value). result_not_done only when the source is a file path and the file
  // does not exist; result_done otherwise, also when a registry key cannot be opened or a
  // file cannot be read.
  int load(const unistr& source);
  // Writes every entry in store order to the source; the second form first makes
  // `new_source` the source. result_not_done when the file cannot be created or written (or
  // is a link), else result_done (failures of single registry values are skipped).
  int save();
  int save(const unistr& new_source);

  // result_done with a copy of the value in `out` (when not null), or result_not_done with
  // `out` emptied. Unlike dict::get it never adds the name.
  int get(const char* name, unistr* out) const;
  int set(const char* name, const unistr& value);
  // set under "section,key".
  int set_ini(const char* section, const char* key, const unistr& value);

  const unistr& source() const { return source_; }
  // Why the last save's file was refused (a link, a named pipe: guard_message), or "".
  const std::string& save_refusal() const { return save_refusal_; }
  // Why the last load left the source file unread though something has its name (a pipe, a
  // device, a link, a folder), naming it; empty otherwise.
  const std::string& refusal() const { return refusal_; }

 private:
  void load_registry();
  int load_file();
  void load_xml(const char* path);
  void load_ini(const char* path);
  int save_file();

  unistr source_;
  std::string save_refusal_;
  std::string refusal_;
};

}  // namespace qr
