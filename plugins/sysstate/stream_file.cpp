/*
 * Turns set headers, entry heads and file data into the staged stream's records and back, one step
 * per call. The caller supplies the order: a set header, then for each file an entry head followed
 * by exactly the number of data bytes it announced. Both classes hold nothing but the descriptor,
 * so the file offset is the state that links one call to the next, and a call out of turn works at
 * the wrong place. The reader checks each header before it answers true. After a false answer the
 * offset may stand inside a record, so reading can't simply go on.
 */
#include "plugins/sysstate/stream_file.h"

#include <errno.h>
#include <unistd.h>

#include <memory>

#include "platform/os/whole_write.h"
#include "platform/xbase/byte_order.h"

namespace qr::sysstate {
namespace {

using xbase::load_le32;
using xbase::store_le32;

// The length is that of the body that follows, without these eight bytes: tag_file with 12 goes
// out as "EXF1" and then 0C 00 00 00.
bool write_tag(int fd, uint32_t tag, uint32_t length) {
  uint8_t record[tag_record_size];
  store_le32(record, tag);
  store_le32(record + 4, length);
  return os::write_whole(fd, record, sizeof record);
}

std::string with_error(const char* text, int error) {
  return text + std::to_string(error) + "\n";
}

}  // namespace

bool stream_writer::write_set(uint32_t tag, const set_header& header) {
  uint8_t record[set_header_size];
  store_le32(record, header.set_version);
  store_le32(record + 4, header.total_count);
  store_le32(record + 8, header.database_count);
  store_le32(record + 12, header.log_count);
  return write_tag(fd_, tag, set_header_size) && os::write_whole(fd_, record, sizeof record);
}

bool stream_writer::write_entry_head(uint8_t type_char, uint64_t size, const std::string& name) {
  // Tested before the narrowing below, which would turn 4294967296 into 0 and make the reader take
  // the file's data for the next tag.
  if (size > UINT32_MAX) return false;
  // Zero-filled because bytes 5 to 7, between the type and the log flag, are not set below and
  // would otherwise carry stack contents into the file.
  uint8_t record[file_header_size] = {};
  store_le32(record, uint32_t(size));
  record[4] = type_char;
  // The reader refuses an entry whose flag and type character disagree, so the flag is derived
  // here and not taken from the caller.
  store_le32(record + 8, type_char == type_log ? 1 : 0);
  // The name's length counts its zero byte: "a.log" is announced as 6. The name must have 1 to
  // 1040 bytes, since read_entry_head refuses any other length.
  return write_tag(fd_, tag_file, file_header_size) &&
         os::write_whole(fd_, record, sizeof record) &&
         write_tag(fd_, tag_file_name, uint32_t(name.size() + 1)) &&
         os::write_whole(fd_, name.c_str(), name.size() + 1);
}

// May be called several times for one file, but the lengths must add up to the size given to
// write_entry_head: nothing marks the end of the data, and the reader finds the next entry by
// counting.
bool stream_writer::write_data(const void* data, size_t length) {
  return os::write_whole(fd_, data, length);
}

// A single read may deliver less than was asked for, so the loop goes on until the length is used
// up. An answer of 0 may come after part of the bytes was stored, and errno tells something only
// after -1.
int stream_reader::read_exact(void* buffer, size_t length) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    const ssize_t n = ::read(fd_, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    p += n;
    length -= size_t(n);
  }
  return 1;
}

bool stream_reader::read_set(uint32_t tag, set_header& header, std::string& message) {
  // Both sets share one layout; this picks the wording of the messages and switches on the sum
  // check at the end.
  const bool logs = tag == tag_log_set;
  uint8_t record[tag_record_size];
  const int got = read_exact(record, sizeof record);
  if (got < 0) {
    message = with_error(logs ? "Unable to read backup file log tag - " : "Unable to read backup header tag - ", errno);
    return false;
  }
  if (got == 0) {
    message = logs ? "Unable to read all of backup file log tag\n" : text_illegal_set_header;
    return false;
  }
  if (load_le32(record) != tag || load_le32(record + 4) != set_header_size) {
    message = text_illegal_set_header;
    return false;
  }
  uint8_t body[set_header_size];
  const int read = read_exact(body, sizeof body);
  if (read <= 0) {
    message = read < 0 ? with_error(logs ? "Unable to read backup file log header - "
                                         : "Unable to read backup header - ", errno)
                       : logs ? "Unable to read all of backup file log header\n"
                              : "Unable to read all of backup header\n";
    return false;
  }
  // The caller's header is filled before the counts are judged, so its values may be used only
  // after a true answer.
  header.set_version = load_le32(body);
  header.total_count = load_le32(body + 4);
  header.database_count = load_le32(body + 8);
  header.log_count = load_le32(body + 12);
  // The counts index tables of 50 names; behind "EXHL" they must also add up.
  const bool fits = header.total_count <= stream_name_limit &&
                    header.database_count <= header.total_count &&
                    (!logs || header.database_count + header.log_count == header.total_count);
  // A log set of 50 names with 3 databases needs a log count of 47. The sum can't pass by wrapping
  // round, because the database count was already held to the total.
  if (!fits) message = text_illegal_set_header;
  return fits;
}

bool stream_reader::read_entry_head(file_header& header, std::string& name, std::string& message) {
  uint8_t tag[tag_record_size];
  int got = read_exact(tag, sizeof tag);
  if (got <= 0) {
    message = got < 0 ? with_error("Unable to read backup file tag - ", errno)
                      : "Unable to read all of backup file tag\n";
    return false;
  }
  if (load_le32(tag) != tag_file || load_le32(tag + 4) != file_header_size) {
    message = text_illegal_file_header;
    return false;
  }
  uint8_t record[file_header_size];
  got = read_exact(record, sizeof record);
  if (got <= 0) {
    message = got < 0 ? with_error("Unable to read backup file - ", errno)
                      : "Unable to read all of backup file \n";
    return false;
  }
  header.file_size = load_le32(record);
  header.type_char = record[4];
  header.is_log = load_le32(record + 8);
  // Type '!' goes with flag 1 and every other type with flag 0; a flag such as 2 is refused with
  // either.
  if (header.is_log != (header.type_char == type_log ? 1u : 0u)) {
    message = text_illegal_file_header;
    return false;
  }
  got = read_exact(tag, sizeof tag);
  if (got <= 0) {
    message = got < 0 ? with_error("Unable to read backup file name tag - ", errno)
                      : "Unable to read all of backup file name tag\n";
    return false;
  }
  const uint32_t length = load_le32(tag + 4);
  // Checked before the string is made, so a length from the file can't ask for gigabytes of
  // memory. The lower bound of 2 rules out an empty name, which would be the zero byte alone.
  if (load_le32(tag) != tag_file_name || length < 2 || length > stream_name_bytes_limit) {
    message = text_illegal_file_header;
    return false;
  }
  std::string bytes(length, '\0');
  got = read_exact(bytes.data(), length);
  if (got <= 0) {
    message = got < 0 ? with_error("Unable to read backup file - ", errno)
                      : "Unable to read all of backup file \n";
    return false;
  }
  // One name, ended by its zero byte and holding no other.
  if (bytes.back() != '\0' || bytes.find('\0') != length - 1) {
    message = text_illegal_file_header;
    return false;
  }
  bytes.pop_back();
  // Set only once the whole head has passed, so after a failure the caller's name is unchanged,
  // while the header may already be filled.
  name = std::move(bytes);
  return true;
}

bool stream_reader::copy_data(uint32_t size, int target, std::string& message) {
  const auto buffer = std::make_unique<uint8_t[]>(stream_piece_size);
  // A size of 1000000 is moved as 524288 and then 475712 bytes. On a failure the pieces already
  // written stay in the target.
  for (uint32_t left = size; left > 0;) {
    const size_t piece = std::min<size_t>(left, stream_piece_size);
    if (read_exact(buffer.get(), piece) <= 0) {
      message = with_error("Unable to read from restore file: ", errno);
      return false;
    }
    // Tested inside the loop, so an empty file passes even without a target.
    if (target < 0) {
      message = "ERROR: Missing file handle during restore\n";
      return false;
    }
    if (!os::write_whole(target, buffer.get(), piece)) {
      message = with_error("Unable to write to restored file: ", errno);
      return false;
    }
    left -= uint32_t(piece);
  }
  return true;
}

}  // namespace qr::sysstate
