#pragma once
// The XML handler that reads a keylist file into a dictionary:
//
//   <?xml version="1.0"?>
//   <keylist>
//    <key name="logfile">C:\app\logs\job.txt</key>
//   </keylist>
//
// A "key" element names the key (its "name" attribute) and starts collecting text; the end of
// every element sets that key to the collected text, trimmed of blanks, tabs and line ends.
// Before the first "key" element the key is the one with the empty name, set by an element
// end only when text was collected.
// Entity and character references in names and values are decoded after trimming, so values
// escaped by keylist::save come back exactly, and files without references read as before.
// Names arrive from the reader byte by byte and are put back together as UTF-8.

#include <string>

#include "foundation/dict.h"
#include "foundation/xml_handler.h"

namespace qr {

class keylist_reader : public xml_handler {
 public:
  explicit keylist_reader(dict& store) : store_(store) {}

  void start() override {}
  void element_start(const unistr& name, const xml_attr* first) override;
  void text(const unistr& characters) override;
  void element_end(const unistr& name) override;

 private:
  dict& store_;
  unistr collected_;
  std::string key_name_;
  bool seen_key_ = false;  // no key element yet: only text sets the empty name
};

}  // namespace qr
