/*
 * Copies the provider's database and log files into one stream file for a backup, and from that
 * stream to their target places for a restore. A backup opens the stream, writes the database set
 * and then the log set, and ends the context. A restore reads the database set header, takes the
 * locations, reads the database records and the log records, and then registers the result. The
 * flag go_on is shared by these steps: a failure while copying or reading clears it, and the
 * record loops stop. The provider's context is `handle`, 0 when none is open.
 */
#include "plugins/sysstate/database_stream.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <filesystem>
#include <memory>

#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "plugins/sysstate/database_locations.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

// Bits of the type character, tested in open_target: the first adds the file to the restore map,
// the second allows the log folder as target when no location matches.
constexpr uint8_t type_database_bit = 0x40;
constexpr uint8_t type_log_folder_bit = 0x20;

// Takes the descriptor by reference and resets it to -1, so closing twice does nothing and a later
// `< 0` test shows that no file is open.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The parts of a Windows path: the folder without its drive, and the name and extension.
struct path_parts {
  std::u16string folder;
  std::u16string name;
  std::u16string extension;
};

// "C:\db\edb00012.log" splits into the folder "\db\", the name "edb00012" and the extension
// ".log". Only the last dot counts, and the extension keeps it; a file without a dot has an empty
// extension.
path_parts split_path(const std::u16string& path) {
  path_parts p;
  const size_t start = path.size() >= 2 && path[1] == u':' ? 2 : 0;
  const size_t slash = path.find_last_of(u"\\/");
  const size_t file_start = slash == std::u16string::npos || slash < start ? start : slash + 1;
  p.folder = path.substr(start, file_start - start);
  const std::u16string file = path.substr(file_start);
  const size_t dot = file.rfind(u'.');
  p.name = dot == std::u16string::npos ? file : file.substr(0, dot);
  p.extension = dot == std::u16string::npos ? u"" : file.substr(dot);
  return p;
}

// The generation of a log file: its name from the fourth character on, read as hexadecimal.
uint32_t log_generation(const std::u16string& name) {
  // "edb0001A" gives 0x1A, which is 26. Reading stops at the first character that is not a
  // hexadecimal digit, and a name of three characters or fewer gives 0.
  uint32_t n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    const char16_t c = name[i];
    int d = -1;
    if (c >= u'0' && c <= u'9') d = c - u'0';
    else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
    if (d < 0) break;
    n = n * 16 + uint32_t(d);
  }
  return n;
}

}  // namespace

database_stream::~database_stream() { close_files(); }

void database_stream::close_files() {
  close_fd(stream_);
  close_fd(target_);
}

void database_stream::fail(bundle::BUNDLE_TRANSPORT_S& t, const std::string& message) {
  // The message may contain a path, so it goes through "%s"; a percent sign in it is then not
  // taken as a format. The context and the files stay open for end_backup or finish_restore.
  plugin_message(level_failure, t, "%s", message.c_str());
  go_on = false;
}

bool database_stream::open_for_writing(const std::string& path, bundle::BUNDLE_TRANSPORT_S& t) {
  close_fd(stream_);
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and a newly
  // created file is accessible to its owner only.
  stream_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (stream_ < 0) {
    plugin_message(level_failure, t, "Unable to open backup file %s: %d\n", path.c_str(), errno);
    return false;
  }
  return true;
}

void database_stream::end_backup() {
  // Some failures below already end the context while others leave it to the caller. Resetting
  // handle to 0 lets the caller end the backup in both cases without ending the context twice.
  if (handle != 0) library_.backup_end(handle);
  handle = 0;
  close_files();
}

// Ends the restore context on both paths and answers whether the restore was registered. It
// belongs after the last record, because registration() takes the map and the log range as they
// then stand. With no context open it only closes the files and returns false.
bool database_stream::finish_restore(bundle::BUNDLE_TRANSPORT_S& t) {
  close_files();
  if (handle == 0) return false;
  bool registered = false;
  if (go_on) {
    const int32_t r = library_.restore_register(handle, registration());
    // The provider is told the outcome of the registration, good or bad, before the context ends.
    // Messages follow only after that, so logging cannot delay the cleanup.
    library_.restore_register_complete(handle, r);
    const int32_t end = library_.restore_end(handle);
    if (r != 0) {
      plugin_message(level_failure, t, "ERROR: Unable to perform restore %d\n", r);
    } else {
      // A failing end is logged but does not undo the answer: the registration itself has
      // succeeded.
      if (end < 0) plugin_message(level_failure, t, "ERROR: Unable to complete restore: %d\n", end);
      registered = true;
    }
  } else {
    // A stopped restore registers nothing; the provider gets restore_aborted as the outcome and
    // the context is still ended.
    library_.restore_register_complete(handle, restore_aborted);
    library_.restore_end(handle);
  }
  handle = 0;
  return registered;
}

bool database_stream::write_sets(const std::vector<std::u16string>& names,
                                 bundle::BUNDLE_TRANSPORT_S& t) {
  if (names.size() > stream_name_limit) {
    fail(t, "ERROR: More than 50 database and log files; not backed up\n");
    return false;
  }
  write_database_set(names, t);
  if (!go_on) return false;
  std::vector<std::u16string> logs;
  // The logs are listed only after the database files are copied, which is why the first set
  // header carries logs_not_listed instead of a count. On success the context stays open for the
  // caller to end.
  if (library_.log_names(handle, logs) != 0) {
    end_backup();
    go_on = false;
    return false;
  }
  write_log_set(logs, t);
  return go_on;
}

void database_stream::write_database_set(const std::vector<std::u16string>& names,
                                         bundle::BUNDLE_TRANSPORT_S& t) {
  const uint32_t d = uint32_t(names.size());
  if (!stream_writer(stream_).write_set(tag_database_set, {1, d, d, logs_not_listed})) {
    end_backup();
    go_on = false;
    return;
  }
  // Starts the run afresh once the header is written; from here a failing copy clears the flag and
  // ends the loop.
  go_on = true;
  header_.database_count = d;
  for (const std::u16string& name : names) {
    if (!go_on) break;
    copy_file_to_stream(name, t);
  }
}

void database_stream::write_log_set(const std::vector<std::u16string>& names,
                                    bundle::BUNDLE_TRANSPORT_S& t) {
  const uint32_t d = header_.database_count, l = uint32_t(names.size());
  if (!go_on) return;
  if (d + l > stream_name_limit) {
    fail(t, "ERROR: More than 50 database and log files; not backed up\n");
    return;
  }
  // The second header counts both kinds. Two database files and three logs give {1, 2, 2,
  // logs_not_listed} first and {1, 5, 2, 3} here, so the reader goes on from record 2 up to 5.
  if (!stream_writer(stream_).write_set(tag_log_set, {1, d + l, d, l})) {
    end_backup();
    go_on = false;
    return;
  }
  for (const std::u16string& name : names) {
    if (!go_on) break;
    copy_file_to_stream(name, t);
  }
  close_fd(stream_);
}

int database_stream::copy_file_to_stream(const std::u16string& name, bundle::BUNDLE_TRANSPORT_S& t) {
  // The provider puts a type character before the path. Its low byte goes into the entry head,
  // where the restore uses it to find the target.
  const uint8_t type = name.empty() ? 0 : uint8_t(name[0] & 0xFF);
  const std::u16string path = name.empty() ? name : name.substr(1);
  const std::string narrow = fs::to_utf8(path);
  uint64_t size = 0;
  if (const int32_t r = library_.open_file(handle, path, size); r != 0) {
    plugin_message(level_failure, t, "ERROR: Open failed: %s, %" PRIx32 "\n", narrow.c_str(),
                   uint32_t(r));
    go_on = false;
    return 1;
  }
  // The stream's size field has 32 bits: a larger file could not be read back.
  if (size > UINT32_MAX) {
    library_.close_file(handle);
    fail(t, "ERROR: " + narrow + " is 4 GiB or more and cannot be staged\n");
    return 1;
  }
  stream_writer writer(stream_);
  if (!writer.write_entry_head(type, size, narrow)) {
    // The provider's file is closed before end_backup, which ends the context the file was opened
    // in and sets handle to 0.
    library_.close_file(handle);
    end_backup();
    go_on = false;
    return 1;
  }
  const auto buffer = std::make_unique<uint8_t[]>(stream_piece_size);
  // The entry head already announces `size` bytes, so the data must match it exactly or the next
  // record would be misread. With size 100 and 80 copied, a count of 30 is refused. An empty file
  // skips the loop and consists of its head alone.
  for (uint64_t copied = 0; copied < size;) {
    uint32_t count = 0;
    const int32_t r = library_.read(handle, buffer.get(), uint32_t(stream_piece_size), count);
    // A read that delivers nothing before the announced size would never end.
    if (r != 0 || count == 0 || count > size - copied) {
      plugin_message(level_failure, t, "Error reading data: %" PRIx32 ". Read=%" PRIu64
                     ", Size=%" PRIu32 ", Error=%" PRId32 "\n",
                     uint32_t(r), copied, uint32_t(size), r);
      library_.close_file(handle);
      go_on = false;
      return 1;
    }
    if (!writer.write_data(buffer.get(), count)) {
      library_.close_file(handle);
      go_on = false;
      return 1;
    }
    copied += count;
  }
  // A failed close fails the copy, even though all the bytes are in the stream by then.
  if (library_.close_file(handle) != 0) {
    fail(t, " Error closing file\n");
    return 1;
  }
  return 0;
}

bool database_stream::open_for_reading(const std::string& path, bundle::BUNDLE_TRANSPORT_S& t) {
  close_fd(stream_);
  stream_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (stream_ < 0) {
    plugin_message(level_failure, t, "Unable to open backup file %s: %d\n", path.c_str(), errno);
    // Clears go_on as well as returning false, so the reading steps that follow do nothing;
    // open_for_writing leaves the flag as it is.
    go_on = false;
    return false;
  }
  return true;
}

bool database_stream::read_database_set(bundle::BUNDLE_TRANSPORT_S& t) {
  std::string message;
  if (!stream_reader(stream_).read_set(tag_database_set, header_, message)) {
    fail(t, message);
    return false;
  }
  read_count_ = 0;
  // Everything gathered by an earlier restore is dropped, the locations too, so add_location has
  // to be called after this step and before the records are read. The generation range stays at
  // no_generation and 0 if no log record follows.
  locations_.clear();
  restore_map_.clear();
  backup_log_path_.clear();
  low_generation_ = no_generation;
  high_generation_ = 0;
  return true;
}

void database_stream::read_database_files(bundle::BUNDLE_TRANSPORT_S& t) {
  while (read_count_ < header_.total_count && go_on) read_file_record(t);
}

void database_stream::read_log_files(bundle::BUNDLE_TRANSPORT_S& t) {
  if (!go_on) return;
  std::string message;
  set_header logs;
  if (!stream_reader(stream_).read_set(tag_log_set, logs, message)) {
    fail(t, message);
    return;
  }
  // The database files already read must be those the first header announced.
  if (logs.database_count != header_.database_count || logs.total_count < read_count_) {
    fail(t, text_illegal_set_header);
    return;
  }
  // The total now includes the logs, so the loop below continues from read_count_. The old logs
  // are deleted only after the header has been accepted; a stream with a bad log set leaves them
  // in place.
  header_ = logs;
  delete_old_logs();
  while (read_count_ < header_.total_count && go_on) read_file_record(t);
  close_files();
}

void database_stream::delete_old_logs() const {
  if (log_folder.empty()) return;
  std::string host;
  // The deletion is a best effort: a folder that cannot be mapped or listed ends it without a
  // message and without clearing go_on.
  if (fs::to_host_path(log_folder, host) != fs::ok) return;
  std::error_code ec;
  // Looks at the folder itself, not its subfolders, and removes regular files whose names end in
  // ".log" in any letter case.
  for (std::filesystem::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".log") == 0 &&
        it->is_regular_file(ec))
      ::unlink(it->path().c_str());
  }
}

int database_stream::read_file_record(bundle::BUNDLE_TRANSPORT_S& t) {
  file_header header;
  std::string name, message;
  stream_reader reader(stream_);
  if (!reader.read_entry_head(header, name, message)) {
    fail(t, message);
    return 1;
  }
  ++read_count_;
  // A refused target leaves the record's data unread in the stream. As open_target has cleared
  // go_on, no further head is read from that position.
  if (open_target(fs::from_utf8(name), header, t) != 0) return 1;
  const bool copied = reader.copy_data(header.file_size, target_, message);
  close_fd(target_);
  if (!copied) {
    fail(t, message);
    return 1;
  }
  return 0;
}

// Picks where a record goes and opens it as target_. A location with the record's type character
// comes first, then the log folder if the type allows it; otherwise the restore stops. The
// original path comes from the stream and is checked before any part of it is used.
int database_stream::open_target(const std::u16string& path, const file_header& header,
                                 bundle::BUNDLE_TRANSPORT_S& t) {
  const std::string narrow = fs::to_utf8(path);
  if (!safe_drive_path(narrow)) {
    fail(t, "ERROR: Restore path is not a local drive path: " + narrow + "\n");
    return 1;
  }
  const path_parts parts = split_path(path);
  if (header.is_log) {
    // Taken from the first log with a non-empty folder, without drive or trailing backslashes:
    // "C:\db\edb00012.log" gives "\db".
    if (backup_log_path_.empty()) {
      backup_log_path_ = parts.folder;
      while (!backup_log_path_.empty() && backup_log_path_.back() == u'\\') backup_log_path_.pop_back();
    }
    const uint32_t generation = log_generation(parts.name);
    // Widens the range over all logs read: generations 0x12 and 0x1A lead to a low of 18 and a
    // high of 26.
    high_generation_ = std::max(high_generation_, generation);
    low_generation_ = std::min(low_generation_, generation);
  }
  std::u16string target;
  // The first match wins, so the order of the add_location calls decides between two locations of
  // the same type. The location's path is used whole, without the record's file name.
  for (const std::u16string& location : locations_) {
    if (!location.empty() && uint8_t(location[0] & 0xFF) == header.type_char) {
      target = location.substr(1);
      break;
    }
  }
  // Only the file name is kept from the original path: with the log folder "D:\logs",
  // "C:\db\edb00012.log" goes to "D:\logs\edb00012.log".
  if (target.empty() && !log_folder.empty() && (header.type_char & type_log_folder_bit))
    target = log_folder + u"\\" + parts.name + parts.extension;
  if (target.empty()) {
    fail(t, "ERROR! Directory could not be matched for restore\n");
    return 1;
  }
  if (header.type_char & type_database_bit) {
    // The map holds as many database files as the first header announced.
    if (restore_map_.size() >= header_.database_count) {
      fail(t, text_illegal_file_header);
      return 1;
    }
    restore_map_.emplace_back(path, target);
  }
  // target_ is -1 on entry, because read_file_record closes it after each copy. A path that cannot
  // be mapped and an open that fails therefore both end in the check below.
  std::string host;
  if (fs::to_host_path(target, host) == fs::ok)
    target_ = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (target_ < 0) {
    plugin_message(level_failure, t, "Unable to open backup file %s for restore: %d\n",
                   fs::to_utf8(target).c_str(), errno);
    go_on = false;
    return 1;
  }
  return 0;
}

// Expects the type character followed by an absolute drive path. A refusal adds nothing and does
// not clear go_on, so the caller has to act on the false result.
bool database_stream::add_location(const std::u16string& location) {
  if (locations_.size() >= location_limit || location.size() < 2 ||
      !safe_drive_path(fs::to_utf8(location.substr(1))))
    return false;
  locations_.push_back(location);
  return true;
}

winbackup::online_database::restore_registration database_stream::registration() const {
  // Pairs the caller's checkpoint and log folders with what the records yielded: the original log
  // path, the map from original to restored database paths, and the range of log generations.
  winbackup::online_database::restore_registration r;
  r.checkpoint_folder = checkpoint_folder;
  r.log_folder = log_folder;
  r.backup_log_path = backup_log_path_;
  r.restore_map = restore_map_;
  r.low_generation = low_generation_;
  r.high_generation = high_generation_;
  return r;
}

}  // namespace qr::sysstate
