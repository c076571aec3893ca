#include "tools/job_script_text.h"

#include "platform/fs/name_mapping.h"

namespace qr::tools {
namespace {

std::string dataset(const std::string& body) {
  return "<?xml version=\"1.0\"?>\r\n<dataset>" + body + "</dataset>\r\n";
}

std::string device(const job_choice& c) {
  return "<writedevice>disk://E:\\" + script_name(c.set_name) + "</writedevice>";
}

std::string selection(const job_choice& c) {
  return "<inclusions><path><s>D:<s checked=\"1\">" + script_name(c.source_name) +
         "</s></s></path></inclusions>";
}

std::string encryption(const job_choice& c) {
  if (c.password.empty()) return "";
  return "<encryption enable=\"Y\" keyval=\"" + c.password + "\"/>";
}

}  // namespace

std::string script_name(const std::string& linux_name) {
  return fs::to_utf8(fs::windows_name(linux_name));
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
                 device(c) + encryption(c));
}

std::string restore_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"restore\"/>" + device(c) + encryption(c) + selection(c) +
                 "<restore exist_action=\"always\"/><altpath>F:\\</altpath>");
}

}  // namespace qr::tools
