/*
 * Moves named text values between the inherited dictionary and the registry key or file that
 * source_ names. Loading and saving both choose the registry or file branch with is_registry_path;
 * load_file in turn hands files that do not start as markup to load_ini. Loads add to the entries
 * already held, while a file save writes out the whole store.
 */
#include "foundation/keylist.h"

#include <cstdio>
#include <optional>
#include <string>

#include "foundation/ini_reader.h"
#include "foundation/ini_text.h"
#include "foundation/registry_values.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "foundation/xml_escape.h"

namespace qr {
namespace {

std::string escaped(const unistr& text) {
  unistr copy(text);
  return xml_escape_value(copy).str();
}

}  // namespace

int keylist::load(const unistr& source) {
  source_ = source;
  refusal_.clear();
  if (is_registry_path(source_)) {
    load_registry();
    return result_done;
  }
  return load_file();
}

void keylist::load_registry() {
  // Indexes are tried from 0 until one yields no name, so no count is needed beforehand.
  for (int index = 0;; ++index) {
    const std::optional<std::string> name = registry_value_name(index, source_);
    if (!name) break;
    dict::set(name->c_str(), registry_read_value(source_, name->c_str()));
  }
}

void keylist::load_ini(const char* path) {
  ini_reader ini;
  ini.set_name(unistr(path));
  ini.parse(unc_fopen(unistr(path), unistr(list_read_mode)));
  for (int s = 0; s < ini.section_count(); ++s) {
    ini_section* section = ini.section_at(s);
    // Key "size" in section "main" is stored as "main,size"; lines that do not split into an entry
    // add nothing.
    const std::string prefix = section->name().str() + ",";
    for (int l = 0; l < section->line_count(); ++l) {
      unistr key, value;
      if (ini_split_entry(*section->line(l), key, &value, ini_all_options))
        dict::set((prefix + key.str()).c_str(), value);
    }
  }
}

int keylist::save(const unistr& new_source) {
  source_ = new_source;
  return save();
}

int keylist::save() {
  // Cleared first so that the reason of an earlier save is not taken for this one's.
  save_refusal_.clear();
  if (!is_registry_path(source_)) return save_file();
  // Only names in the store are written; the loop removes no other values from the key.
  for (const dict_entry* e = first(); e; e = next(e))
    registry_write_value(source_, e->name(), e->value());
  return result_done;
}

int keylist::save_file() {
  // Text mode (CR LF line ends); a link in the file's place is never followed: the service
  // saves status lists as root in folders that the system's users share.
  FILE* file = unc_fopen(source_, "wn", save_refusal_);
  if (!file) return result_not_done;
  bool written = std::fputs("<?xml version=\"1.0\"?>\n<keylist>\n", file) >= 0;
  for (const dict_entry* e = first(); e && written; e = next(e)) {
    const std::string line =
        " <key name=\"" + escaped(unistr(e->name())) + "\">" + escaped(e->value()) + "</key>\n";
    written = std::fputs(line.c_str(), file) >= 0;
  }
  written = written && std::fputs("</keylist>\n", file) >= 0;
  // fclose stands first so that the file is closed even after a failed write, and its result
  // counts because buffered text may fail only then.
  written = std::fclose(file) == 0 && written;
  return written ? result_done : result_not_done;
}

int keylist::get(const char* name, unistr* out) const {
  const dict_entry* e = find(name);
  if (out) *out = e ? e->value() : unistr();
  return e ? result_done : result_not_done;
}

int keylist::set(const char* name, const unistr& value) {
  dict::set(name, value);
  return result_done;
}

int keylist::set_ini(const char* section, const char* key, const unistr& value) {
  // A null section or key counts as empty: null and "size" give ",size".
  const std::string name = std::string(section ? section : "") + "," + (key ? key : "");
  return set(name.c_str(), value);
}

}  // namespace qr
