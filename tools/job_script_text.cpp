/*
 * Builds job scripts by joining strings: each script builder puts a bkpscript element before the
 * fragments its operation needs, and dataset() wraps them. Names are mapped to their Windows form
 * before they are escaped, while the password is only escaped. Nothing is kept between calls, so a
 * script depends on its job_choice alone.
 */
#include "tools/job_script_text.h"

#include "foundation/xml_escape.h"
#include "platform/fs/name_mapping.h"

namespace qr::tools {
namespace {

std::string dataset(const std::string& body) {
  return "<?xml version=\"1.0\"?>\r\n<dataset>" + body + "</dataset>\r\n";
}

std::string device(const job_choice& c) {
  return "<writedevice>disk://E:\\" + script_name(c.set_name) + "</writedevice>";
}

// The counts go with the restore's selection only: a backup counts what it finds.
std::string selection(const job_choice& c, bool counted = false) {
  std::string counts;
  // Three files of 1200 bytes in total give nfiles="3" tot="1200"; with no files both attributes
  // are left out, whatever bytes holds.
  if (counted && c.files > 0)
    counts = " nfiles=\"" + std::to_string(c.files) + "\" tot=\"" + std::to_string(c.bytes) + "\"";
  return "<inclusions" + counts + "><path><s>D:<s checked=\"1\">" + script_name(c.source_name) +
         "</s></s></path></inclusions>";
}

// The index path as the restore view writes it: the catalogue's folder, the key and ".xml".
std::string index_file(const job_choice& c) {
  // Without a key the element is left out, since the path would otherwise end in a bare ".xml".
  if (c.set_key.empty()) return "";
  return "<indexfile>C:\\Data\\" + c.set_key + ".xml</indexfile>";
}

std::string encryption(const job_choice& c) {
  // An empty password drops the whole element instead of writing one that is switched off.
  if (c.password.empty()) return "";
  return "<encryption enable=\"Y\" keyval=\"" + script_text(c.password) + "\"/>";
}

}  // namespace

std::string script_text(const std::string& text) {
  unistr value(text.c_str());
  return xml_escape_value(value).str();
}

std::string script_name(const std::string& linux_name) {
  return script_text(fs::to_utf8(fs::windows_name(linux_name)));
}

bool fits_script_value(const std::string& text) {
  return text.find_first_of("\"<") == std::string::npos;
}

std::string backup_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"backup\" name=\"" + script_name(c.source_name) + "\"/>" +
                 device(c) + "<operations compress_files=\"" + (c.compress ? "Y" : "N") + "\"/>" +
                 encryption(c) + selection(c));
}

std::string verify_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"verify\" name=\"" + script_name(c.source_name) + "\"/>" +
                 device(c) + index_file(c) + encryption(c));
}

// Neither an index path nor a selection is written here, even when the choice has a set_key or
// counts.
std::string import_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"rebuild\"/>" + device(c) + encryption(c));
}

// Passing true to selection() lets the counts through, which backup_script leaves at the default
// false.
std::string restore_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"restore\"/>" + device(c) + index_file(c) + encryption(c) +
                 selection(c, true) +
                 "<restore exist_action=\"always\"/><altpath>F:\\</altpath>");
}

}  // namespace qr::tools
