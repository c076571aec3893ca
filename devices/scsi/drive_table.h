#pragma once
// A drive table: the tape drive and media changer entries of one of the XML files
// "tapedrv.xml" (master), "drives.xml" (user) and "hardware.xml" (scan result), or a table
// built in memory (hardware, matched, unknown).
//
// File layout (written exactly so; the reader takes the same elements in any layout):
//   <?xml version="1.0"?>
//   <user_table>
//   <tapedrive_list>
//   <tape_drive mfg="..." ... blocktype="..." ...><name>...</name>
//   <config_list>
//   <config modesel="00 00 10 08 ..."  paged="no">Default density</config>
//   </config_list>
//   <curconfig>...</curconfig>            (when set)
//   <changer_name>...</changer_name>      (when set)
//   </tape_drive>
//   </tapedrive_list>
//   <mediachanger_list> ... </mediachanger_list>   (when there are changers)
//   </user_table>
// Every text and attribute value is written with the five XML entities, so any vendor
// string or name reads back as it was, and the file is saved through a temporary file that
// replaces the old one only when it was written whole.

#include <string>
#include <vector>

#include "devices/scsi/drive_entry.h"
#include "platform/fs/guarded_open.h"

namespace qr {

enum drive_table_type : int { unknown_table = 0, master_table = 1, user_table = 2,
                              hardware_table_type = 3, matched_table = 4 };

// The root element name of a table type ("unknown_table" ... "matched_table").
const char* drive_table_root(int type);

// What reading a table file found.
enum class table_load {
  read,     // opened and read whole
  missing,  // it cannot be opened (no such file)
  refused,  // something that is no regular file, or a link, has its name (the tables lie in
            // the shared program folder, where any member could put a pipe that would hold
            // the reader, the service's device list, for ever), or a file the reader may not
            // trust (table_source::configuration); it is neither read nor written
  damaged,  // it is no table from its root element's start to its end (cut short, or no table
            // at all), holds a number that is not one or an address of more than six
            // hexadecimal digits, or is larger than table_file_limit
};

// Who chose the file, and so what is taken from it.
enum class table_source {
  // The drive layer's own tables, and the editor's own: what they hold decides which drives a
  // process knows, so each is taken only as drive_layer_files.h says (in the service, root's
  // alone).
  configuration,
  // A file the user running the program named (the editor's command line): the user's own
  // choice, taken when it is a regular file reached without a link, never blocking.
  named,
};

// No table comes near this size; a larger file is not read at all.
inline constexpr size_t table_file_limit = size_t(16) << 20;

class drive_table {
 public:
  explicit drive_table(int type = unknown_table) : type_(type) {}

  // Reads the file (a Windows path, roots allowed). The path is kept as the table's file name
  // even when it could not be read. A damaged file leaves the table as far as it was filled
  // before the damage: whoever saves such a table over its file would lose the rest of it.
  table_load load_file(const std::string& path,
                       table_source source = table_source::configuration);
  // Why the file was refused, naming it, for table_load::refused.
  std::string refusal_text() const;
  // The same; true when it was read whole.
  bool load(const std::string& path) { return load_file(path) == table_load::read; }
  // Writes the table to its file name with the extension of the last path step replaced by
  // ".xml"; 1 written, 0 when it cannot be written (the old file is then left as it was).
  int save();
  // The file's text.
  std::string to_xml() const;

  int type() const { return type_; }
  void set_type(int type) { type_ = type; }
  const std::string& file_name() const { return file_name_; }
  void set_file_name(const std::string& path) { file_name_ = path; }

  std::vector<tape_drive_entry>& drives() { return drives_; }
  const std::vector<tape_drive_entry>& drives() const { return drives_; }
  std::vector<media_changer_entry>& changers() { return changers_; }
  const std::vector<media_changer_entry>& changers() const { return changers_; }
  int add_drive(tape_drive_entry entry) {
    drives_.push_back(std::move(entry));
    return 1;
  }
  int add_changer(media_changer_entry entry) {
    changers_.push_back(std::move(entry));
    return 1;
  }
  void clear() {
    drives_.clear();
    changers_.clear();
  }

  // The entry at a position of its list; null past the end.
  tape_drive_entry* drive_at(size_t position);
  media_changer_entry* changer_at(size_t position);
  // Removes the entry at a position; 0 when there is none.
  int remove_drive(size_t position);
  int remove_changer(size_t position);
  size_t changer_count() const { return changers_.size(); }
  // Orders the list by vendor (byte order), then the longer model first, then model (byte
  // order), then the higher SCSI level first; 0 when the list is empty, else 1. Entries equal
  // in every key keep their order.
  int sort_drives();
  int sort_changers();

 private:
  int type_;
  std::string file_name_;
  fs::guard_result refusal_;  // why the last load refused its file
  std::vector<tape_drive_entry> drives_;
  std::vector<media_changer_entry> changers_;
};

// The words of option bits and block types, in bit order.
std::string drive_option_words(uint32_t options);
uint32_t drive_option_bits(const std::string& words);
std::string changer_option_words(uint32_t options);
uint32_t changer_option_bits(const std::string& words);

// Hexadecimal pairs separated by blanks or tabs (a single digit before a blank is one byte)
// into at most `maximum` bytes.
std::vector<uint8_t> hex_to_bytes(const std::string& text, size_t maximum);

// The path with the extension of its last step (after the last '.' of that step) replaced by
// `extension`; a step without a dot gets it appended.
std::string replace_extension(const std::string& path, const std::string& extension);

}  // namespace qr
