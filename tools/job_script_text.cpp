#include "tools/job_script_text.h"

#include "foundation/xml_escape.h"

namespace qr::tools {
namespace {

std::string dataset(const std::string& body) {
  return "<?xml version=\"1.0\"?>\r\n<dataset>" + body + "</dataset>\r\n";
}

std::string device(const job_choice& c) {
  return "<writedevice>disk://E:\\" + xml_escaped(c.set_name) + "</writedevice>";
}

std::string selection(const job_choice& c) {
  return "<inclusions><path><s>D:<s checked=\"1\">" + xml_escaped(c.source_name) +
         "</s></s></path></inclusions>";
}

std::string encryption(const job_choice& c) {
  if (c.password.empty()) return "";
  return "<encryption enable=\"Y\" keyval=\"" + xml_escaped(c.password) + "\"/>";
}

}  // namespace

std::string xml_escaped(const std::string& text) {
  unistr escaped(text.c_str());
  return xml_escape_value(escaped).str();
}

std::string backup_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"backup\" name=\"" + xml_escaped(c.source_name) + "\"/>" +
                 device(c) + "<operations compress_files=\"" + (c.compress ? "Y" : "N") + "\"/>" +
                 encryption(c) + selection(c));
}

std::string verify_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"verify\" name=\"" + xml_escaped(c.source_name) + "\"/>" +
                 device(c) + encryption(c));
}

std::string restore_script(const job_choice& c) {
  return dataset("<bkpscript operation=\"restore\"/>" + device(c) + encryption(c) + selection(c) +
                 "<restore exist_action=\"always\"/><altpath>F:\\</altpath>");
}

}  // namespace qr::tools
