#pragma once
// Byte sources and an event recorder for the tests of the XML reader and its handlers.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_source.h"
#include "foundation/xml_handler.h"

namespace qr::testing {

// Hands out a byte string, at most `chunk` bytes per read (0: as many as asked).
class string_source : public byte_source {
 public:
  explicit string_source(std::string bytes, size_t chunk = 0)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  size_t read(void* buffer, size_t length) override {
    size_t n = std::min(length, bytes_.size() - at_);
    if (chunk_) n = std::min(n, chunk_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  size_t consumed() const { return at_; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t at_ = 0;
};

// Writes every event as a short line: "S name a=v b=w" for an element start, "T text" for
// text, "E name" for an element end; start and end as "start" and "end". Texts are shown as
// UTF-8, with each unit FF80-FFFF (a widened byte) as "\xNN".
class event_recorder : public xml_handler {
 public:
  void start() override { events.push_back("start"); }
  void end() override { events.push_back("end"); }
  void element_start(const unistr& name, const xml_attr* first) override {
    std::string line = "S " + shown(name);
    for (const xml_attr* a = first; a; a = a->next)
      line += " " + shown(a->name) + "=" + shown(a->value);
    events.push_back(line);
  }
  void text(const unistr& characters) override { events.push_back("T " + shown(characters)); }
  void element_end(const unistr& name) override { events.push_back("E " + shown(name)); }

  static std::string shown(const unistr& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    std::u16string run;
    for (const char16_t unit : text.view()) {
      if (unit < 0xFF80) {
        run.push_back(unit);
        continue;
      }
      out += unistr(run).str();
      run.clear();
      out += "\\x";
      out += digits[(unit >> 4) & 0xF];
      out += digits[unit & 0xF];
    }
    return out + unistr(run).str();
  }

  std::vector<std::string> events;
};

}  // namespace qr::testing
