/*
 * Reads drive tables from XML and writes them back. A load opens the file by one of two routes,
 * gathers its bytes in memory up to a limit, then lets the XML parser call a handler that fills
 * the table as the tags go by; afterwards it checks that the text was one complete table with
 * well-formed numbers. Writing builds the whole text first and hands it to the file writer. Both
 * directions share the word lists below, where a word's position is the value or bit held in
 * memory, so their order must stay.
 */
#include "devices/scsi/drive_table.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "devices/scsi/drive_layer_files.h"
#include "devices/scsi/table_file.h"
#include "foundation/byte_source.h"
#include "foundation/dir_scan.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_handler.h"
#include "foundation/xml_reader.h"

namespace qr {
namespace {

// Indexed by drive_table_type. A new table type needs its name here and the bound 5 raised in
// element_start and drive_table_root.
constexpr const char* root_names[] = {"unknown_table", "master_table", "user_table",
                                      "hardware_table", "matched_table"};
// Bit 0 is "qfa" and bit 9 is "9trk": options 0x12 (bits 1 and 4) are written "part fmt" and read
// back as 0x12. These words must hold no blank, since bits_of splits at whitespace.
constexpr const char* drive_words[] = {"qfa", "part", "ran", "seq", "fmt",
                                       "alts", "bks", "shtm", "msr", "9trk"};
constexpr const char* changer_words[] = {"barcode", "noinit", "unload"};
constexpr const char* block_words[] = {"any", "fixed only", "variable only", "fixed preferred",
                                       "variable preferred"};
constexpr const char* changer_type_words[] = {"standard", "lmsi", "hp unique"};
constexpr size_t vendor_width = 9, model_width = 17, revision_width = 5, remote_width = 19;

template <size_t N>
std::string words_of(uint32_t bits, const char* const (&words)[N]) {
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    if (!(bits & (1u << i))) continue;
    if (!text.empty()) text += ' ';
    text += words[i];
  }
  return text;
}

template <size_t N>
uint32_t bits_of(const std::string& text, const char* const (&words)[N]) {
  uint32_t bits = 0;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    for (size_t i = 0; i < N; ++i)
      if (word == words[i]) bits |= 1u << i;
  return bits;
}

std::string escaped(const std::string& text) {
  std::string out;
  // One pass over the bytes, so the & of an entity just written is not escaped again; multi-byte
  // UTF-8 sequences pass unchanged, as their bytes are all 80 hex or above.
  for (char c : text) {
    switch (c) {
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      default: out += c;
    }
  }
  return out;
}

void attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"" + escaped(value) + '"';
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
    text += two;
  }
  return text;
}

std::string address_attribute(int32_t address) {
  char text[16];
  // Keeps the low 24 bits, six digits at most, which is as much as hex_address accepts: 0x50300
  // becomes "050300".
  std::snprintf(text, sizeof text, "%06x", unsigned(address) & 0xFFFFFF);
  return text;
}

void identity(std::string& out, const std::string& vendor, const std::string& model,
              const std::string& revision, const std::string& remote_id, int scsi_level) {
  // The vendor is written even when empty; the others are left out at their empty or zero value,
  // and the reader's new entry then keeps its default.
  attribute(out, "mfg", vendor);
  if (!model.empty()) attribute(out, "mdl", model);
  if (!revision.empty()) attribute(out, "rev", revision);
  if (!remote_id.empty()) attribute(out, "remote_id", remote_id);
  if (scsi_level != 0) attribute(out, "scsilevel", std::to_string(scsi_level));
}

void addresses(std::string& out, int32_t address, int32_t local) {
  // -1 means no address and must be caught before the mask in address_attribute, which would turn
  // it into "ffffff". The local address is decimal, as number() reads it.
  if (address != -1) attribute(out, "address", address_attribute(address));
  if (local != -1) attribute(out, "local_addr", std::to_string(local));
}

void number_unless_none(std::string& out, const char* name, int value) {
  if (value != -1) attribute(out, name, std::to_string(value));
}

// The reader hands attribute values over byte by byte (bytes 80-FF as units FF80-FFFF) and
// leaves entities alone: back to the UTF-8 text that was written.
std::string attribute_text(const unistr& value) {
  std::string bytes;
  // For example the two bytes C3 A9 arrive as FFC3 and FFA9 and become C3 A9 again.
  for (char16_t u : value.view()) bytes += char(u >= 0xFF80 ? (u & 0xFF) : u);
  unistr text(bytes.c_str());
  xml_unescape(text);
  return text.utf8();
}

std::string cut(const std::string& text, size_t width) { return text.substr(0, width); }

// Feeds bytes in memory to the XML reader. at_ never goes beyond the size, so the remainder cannot
// wrap, and a read at the end returns 0.
class string_source : public byte_source {
 public:
  explicit string_source(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t read(void* buffer, size_t length) override {
    const size_t n = std::min(length, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// Builds one entry at a time from the parser's calls: a start tag resets the entry and takes its
// attributes, the end tags inside fill in names and configurations, and the entry's own end tag
// puts it in the table. Entries finished before an error therefore stay in the table. The answers
// of odd() and whole() are final once the parse has ended.
class drive_table_reader : public xml_handler {
 public:
  explicit drive_table_reader(drive_table& table) : table_(table) {}
  void start() override {}

  void element_start(const unistr& element, const xml_attr* first) override {
    const std::string name = element.utf8();
    if (root_closed_) extra_ = true;  // a second document after the table
    if (root_.empty()) root_ = name;
    // Dropped at each start and end tag, so an end tag sees just the characters since the tag
    // before it.
    text_.clear();
    for (int t = 0; t < 5; ++t)
      if (name == root_names[t]) table_.set_type(t);
    if (name == "tapedrive_list") in_drives_ = true;
    if (name == "mediachanger_list") in_changers_ = true;
    if (name == "tape_drive" && in_drives_) {
      // A new entry, so an attribute this element lacks cannot carry over from the last drive. The
      // positions index its configurations and must be emptied with it.
      drive_ = tape_drive_entry{};
      drive_open_ = true;
      config_positions_.clear();
      for (const xml_attr* a = first; a; a = a->next) drive_attribute(a->name.utf8(), attribute_text(a->value));
    } else if (name == "config" && in_drives_) {
      config_ = drive_config{};
      for (const xml_attr* a = first; a; a = a->next) {
        const std::string n = a->name.utf8(), v = attribute_text(a->value);
        if (n == "modesel") config_.mode_select = hex_to_bytes(v, max_mode_select);
        if (n == "paged") config_.paged = v == "yes";
      }
    } else if (name == "media_changer" && in_changers_) {
      changer_ = media_changer_entry{};
      for (const xml_attr* a = first; a; a = a->next) changer_attribute(a->name.utf8(), attribute_text(a->value));
    }
  }

  void text(const unistr& characters) override { text_ += characters.utf8(); }
  // The declaration, comments and the like have no end: they are no elements of the table.
  void construct_start(const unistr&, const xml_attr*) override {}

  // Whether an attribute held a value that is none of its own.
  bool odd() const { return odd_; }
  // Whether the document was one table from its root element's start to its end tag, which
  // `tail` (the file's last bytes) must end with: the reader closes the elements of a file cut
  // short by itself, so a file that ends elsewhere was cut. A file that holds no table at all
  // is no whole table either.
  bool whole(std::string_view tail) const {
    if (!root_closed_ || extra_) return false;
    size_t end = tail.find_last_not_of(" \t\r\n");
    // Comments after the table are no part of it.
    while (end != std::string_view::npos && end >= 2 && tail.substr(end - 2, 3) == "-->") {
      const size_t open = tail.rfind("<!--", end);
      // The comment opens before the part of the file held in `tail`: it cannot be skipped, the
      // end tag test below fails and the file counts as damaged.
      if (open == std::string_view::npos) break;
      // With the comment at the very start of `tail` nothing is left to look at, and open - 1
      // would wrap.
      end = open == 0 ? std::string_view::npos : tail.find_last_not_of(" \t\r\n", open - 1);
    }
    // For root "user_table" the 13 characters up to `end` must be its end tag; the length is
    // tested first, since the start position would wrap on a shorter text.
    const std::string closing = "</" + root_ + ">";
    if (end == std::string_view::npos || end + 1 < closing.size() ||
        tail.substr(end + 1 - closing.size(), closing.size()) != closing)
      return false;
    for (const char* known : root_names)
      if (root_ == known) return true;
    return false;
  }

  void element_end(const unistr& element) override {
    const std::string name = element.utf8();
    if (name == root_) root_closed_ = true;
    unistr decoded(trimmed(text_).c_str());
    xml_unescape(decoded);
    const std::string value = decoded.utf8();
    text_.clear();
    if (name == "tape_drive" && in_drives_) {
      // Taken once: a run of stray end tags must not copy the entry, configurations and all,
      // once per tag.
      if (drive_open_) table_.add_drive(std::move(drive_));
      drive_open_ = false;
      // drive_ may have been moved from, which leaves its content unspecified until it is
      // replaced.
      drive_ = tape_drive_entry{};
      config_positions_.clear();
    } else if (name == "config" && in_drives_) {
      config_.name = value;
      // The size before the push is this configuration's position. try_emplace keeps an earlier
      // entry: with names A, B, A the map holds A at 0 and B at 1.
      config_positions_.try_emplace(value, drive_.configs.size());
      drive_.configs.push_back(config_);
    } else if (name == "curconfig") {
      // The first configuration of that name read so far for this drive.
      if (const auto found = config_positions_.find(value); found != config_positions_.end())
        drive_.current = int(found->second);
    } else if (name == "changer_name") {
      drive_.changer_name = value;
    } else if (name == "name") {
      if (in_changers_) {
        changer_.name = value;
      } else if (in_drives_) {
        drive_.name = value;
      }
    } else if (name == "media_changer" && in_changers_) {
      table_.add_changer(changer_);
    } else if (name == "tapedrive_list") {
      in_drives_ = false;
    } else if (name == "mediachanger_list") {
      in_changers_ = false;
    }
  }

 private:
  static std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  }
  // A decimal int, with its sign; anything else is noted as odd and reads as 0.
  int number(const std::string& v) {
    const std::string t = trimmed(v);
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good number odd.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(t.c_str(), &end, 10);
    // *end is not 0 when something follows the digits, as in "12k"; the range test matters where
    // long is wider than int.
    if (t.empty() || *end != 0 || errno != 0 || n < INT32_MIN || n > INT32_MAX) {
      odd_ = true;
      return 0;
    }
    return int(n);
  }
  // Up to six hexadecimal digits (bus, target and unit); anything else is noted as odd.
  int32_t hex_address(const std::string& v) {
    const std::string t = trimmed(v);
    // The digits are checked first because strtoul would also take a sign or a "0x" prefix. Six
    // digits give at most 0xFFFFFF, so the result is not negative.
    if (t.empty() || t.size() > 6 ||
        t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      odd_ = true;
      return 0;
    }
    return int32_t(std::strtoul(t.c_str(), nullptr, 16));
  }
  // The position of a known word; an unknown one reads as the first (older tables hold words
  // this reader does not know).
  template <size_t N>
  static int word(const std::string& v, const char* const (&words)[N]) {
    for (size_t i = 0; i < N; ++i)
      if (v == words[i]) return int(i);
    return 0;
  }
  // Attributes both kinds of entry share.
  template <typename Entry>
  bool common(Entry& e, const std::string& n, const std::string& v) {
    if (n == "mfg") e.vendor = cut(v, vendor_width);
    else if (n == "mdl") e.model = cut(v, model_width);
    else if (n == "rev") e.revision = cut(v, revision_width);
    else if (n == "remote_id") e.remote_id = cut(v, remote_width);
    else if (n == "scsilevel") e.scsi_level = number(v);
    else if (n == "address") e.address = hex_address(v);
    else if (n == "local_addr") e.local_address = number(v);
    else return false;
    return true;
  }
  void drive_attribute(const std::string& n, const std::string& v) {
    if (common(drive_, n, v)) return;
    if (n == "min_block") drive_.min_block = number(v);
    else if (n == "max_block") drive_.max_block = number(v);
    else if (n == "best_block") drive_.best_block = number(v);
    else if (n == "blocksize") drive_.block_size = number(v);
    else if (n == "changer_unit") drive_.changer_unit = number(v);
    else if (n == "blocktype") drive_.type = word(v, block_words);
    else if (n == "options") drive_.options = drive_option_bits(v);
  }
  void changer_attribute(const std::string& n, const std::string& v) {
    if (common(changer_, n, v)) return;
    if (n == "type") changer_.type = word(v, changer_type_words);
    else if (n == "options") changer_.options = changer_option_bits(v);
  }

  drive_table& table_;
  bool in_drives_ = false, in_changers_ = false;
  bool drive_open_ = false;  // a tape_drive has started and not yet been added
  tape_drive_entry drive_;
  drive_config config_;
  // The position of the first configuration of each name in drive_.configs.
  std::unordered_map<std::string, size_t> config_positions_;
  media_changer_entry changer_;
  std::string text_;
  bool odd_ = false;
  std::string root_;          // the first element's name
  bool root_closed_ = false;  // its end tag was read
  bool extra_ = false;        // an element followed it
};

}  // namespace

const char* drive_table_root(int type) {
  return type >= 0 && type < 5 ? root_names[type] : root_names[0];
}

std::string drive_option_words(uint32_t options) { return words_of(options, drive_words); }
uint32_t drive_option_bits(const std::string& words) { return bits_of(words, drive_words); }
std::string changer_option_words(uint32_t options) { return words_of(options, changer_words); }
uint32_t changer_option_bits(const std::string& words) { return bits_of(words, changer_words); }

std::vector<uint8_t> hex_to_bytes(const std::string& text, size_t maximum) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  // The low four bits of '0' to '9' are their value; taking 7 off a letter does the same for both
  // cases: 'A' (41 hex) becomes 3A and 'a' (61 hex) becomes 5A, both giving 10. Other characters
  // are not rejected but yield some digit.
  auto digit = [](char c) { return uint8_t((c <= '9' ? c : c - 7) & 0x0F); };
  while (i < text.size() && bytes.size() < maximum) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    uint8_t value = digit(text[i++]);
    // A second digit joins only when it follows at once: "8 1A" gives 08 1A, and "001A" without
    // blanks gives 00 1A.
    if (i < text.size() && text[i] != ' ' && text[i] != '\t') value = uint8_t(value << 4 | digit(text[i++]));
    bytes.push_back(value);
  }
  return bytes;
}

std::string replace_extension(const std::string& path, const std::string& extension) {
  const size_t step = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: in "C:\v1.2\drives" the dot is at 5 and
  // the separator at 7, so the extension is appended.
  if (dot == std::string::npos || (step != std::string::npos && dot < step))
    return path + extension;
  return path.substr(0, dot) + extension;
}

table_load drive_table::load_file(const std::string& path, table_source chosen_by) {
  // The lists are not emptied here, so loading into a filled table adds to it; call clear() first
  // to replace the entries.
  file_name_ = path;
  refusal_ = fs::guard_result{};
  FILE* file = nullptr;
  if (chosen_by == table_source::configuration) {
    file = open_drive_configuration(path, refusal_);
    if (!file) return refusal_.verdict == fs::guard_verdict::missing ? table_load::missing
                                                                       : table_load::refused;
  } else {
    file = unc_fopen(unistr(path.c_str()), unistr("rbn"));
    if (!file) {
      // unc_fopen gives no verdict, so a file that exists yet did not open is reported as refused,
      // with the reason refusal_text gives by default.
      if (!file_exists(unistr(path.c_str()))) return table_load::missing;
      refusal_.verdict = fs::guard_verdict::wrong_kind;
      return table_load::refused;
    }
  }
  std::string bytes;
  char chunk[4096];
  bool too_large = false;
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    // Tested before appending, so the gathered text stays within the limit; a file of exactly that
    // size is accepted.
    if (bytes.size() + n > table_file_limit) {
      too_large = true;
      break;
    }
    bytes.append(chunk, n);
  }
  std::fclose(file);
  if (too_large) return table_load::damaged;
  // Taken before the bytes are moved into the source. It has to reach back over blanks and
  // comments to the root's end tag.
  const std::string tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 256));
  string_source source(std::move(bytes));
  drive_table_reader reader(*this);
  const bool parsed = xml_parse(source, reader) == result_ok && !reader.failed();
  // By now the finished entries are already in the table, whatever the result.
  return parsed && reader.whole(tail) && !reader.odd() ? table_load::read : table_load::damaged;
}

std::string drive_table::refusal_text() const {
  std::string why;
  // Each reason continues the sentence that the return below begins with the path. The text is
  // meant for after a load that returned refused.
  switch (refusal_.verdict) {
    case fs::guard_verdict::foreign_owner:
      why = "belongs to user " + std::to_string(refusal_.owner) +
            ", neither root nor the user this program runs as";
      break;
    case fs::guard_verdict::shared_write:
      why = "may be written by others than its owner";
      break;
    case fs::guard_verdict::more_links:
      why = "has another name (a hard link)";
      break;
    case fs::guard_verdict::failed:
      why = "could not be opened (" + std::string(std::strerror(refusal_.error)) + ")";
      break;
    default:
      why = "is not a regular file reached without a link (a pipe, a device or a link stands "
            "there)";
  }
  return "The drive table " + std::string(expand_path_ansi(file_name_.c_str())) + " " + why +
         ": it was neither read nor written.";
}

std::string drive_table::to_xml() const {
  std::string out = "<?xml version=\"1.0\"?>\n";
  out += "<" + std::string(drive_table_root(type_)) + ">\n<tapedrive_list>\n";
  for (const auto& d : drives_) {
    out += "<tape_drive";
    identity(out, d.vendor, d.model, d.revision, d.remote_id, d.scsi_level);
    // A type outside the list is written as "any", its first word, so no index runs past the
    // array.
    attribute(out, "blocktype", block_words[d.type >= 0 && d.type < 5 ? d.type : 0]);
    number_unless_none(out, "min_block", d.min_block);
    number_unless_none(out, "max_block", d.max_block);
    number_unless_none(out, "best_block", d.best_block);
    number_unless_none(out, "blocksize", d.block_size);
    if (d.options) attribute(out, "options", drive_option_words(d.options));
    number_unless_none(out, "changer_unit", d.changer_unit);
    addresses(out, d.address, d.local_address);
    out += "><name>" + escaped(d.name) + "</name>\n<config_list>\n";
    for (const auto& c : d.configs) {
      out += "<config modesel=\"" + hex_bytes(c.mode_select) + "\"  paged=\"" +
             (c.paged ? "yes" : "no") + "\">" + escaped(c.name) + "</config>\n";
    }
    out += "</config_list>\n";
    // Must follow the configurations: the reader looks the name up among those already read. With
    // two of the same name, the first becomes current on reading.
    if (const drive_config* c = d.current_config()) out += "<curconfig>" + escaped(c->name) + "</curconfig>\n";
    if (!d.changer_name.empty()) out += "<changer_name>" + escaped(d.changer_name) + "</changer_name>\n";
    out += "</tape_drive>\n";
  }
  out += "</tapedrive_list>\n";
  if (!changers_.empty()) {
    out += "<mediachanger_list>\n";
    for (const auto& c : changers_) {
      out += "<media_changer";
      identity(out, c.vendor, c.model, c.revision, c.remote_id, c.scsi_level);
      addresses(out, c.address, c.local_address);
      attribute(out, "type", changer_type_words[c.type >= 0 && c.type < 3 ? c.type : 0]);
      if (c.options) attribute(out, "options", changer_option_words(c.options));
      out += "><name>" + escaped(c.name) + "</name></media_changer>\n";
    }
    out += "</mediachanger_list>\n";
  }
  out += "</" + std::string(drive_table_root(type_)) + ">\n";
  return out;
}

int drive_table::save() {
  // file_name_ itself keeps its old extension: a table loaded from "drives.old" is written to
  // "drives.xml", and its source stays untouched.
  return write_table_file(replace_extension(file_name_, ".xml"), to_xml());
}

}  // namespace qr
