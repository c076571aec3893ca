#include "foundation/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/utf8.h"

namespace qr {
namespace {

// Identifies the file behind a stream, so that an entry of a closed stream whose address
// serves another file is not taken for it. Streams without a descriptor count as one file.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const file_identity&) const = default;
};

file_identity identity_of(FILE* file) {
  file_identity id;
  struct stat st;
  const int fd = fileno(file);
  if (fd >= 0 && fstat(fd, &st) == 0) id.device = st.st_dev, id.inode = st.st_ino;
  return id;
}

class mark_table {
 public:
  // The stream's mark; an unknown stream gets an entry with mark 0.
  char16_t mark(FILE* file) {
    std::lock_guard lock(mutex_);
    return entry_for(file).mark;
  }
  void set_mark(FILE* file, char16_t mark) {
    std::lock_guard lock(mutex_);
    entry_for(file).mark = mark;
  }
  void release(FILE* file) {
    std::lock_guard lock(mutex_);
    for (entry& e : entries_)
      if (e.file == file) e = entry{};
  }

 private:
  struct entry {
    FILE* file = nullptr;
    file_identity id;
    char16_t mark = text_mark_utf8;
  };

  // A stream's entry is the one already holding it, else the first free one, else a new one.
  entry& entry_for(FILE* file) {
    const file_identity id = identity_of(file);
    entry* free_entry = nullptr;
    for (entry& e : entries_) {
      if (e.file == file) {
        if (!(e.id == id)) e = entry{file, id, text_mark_utf8};
        return e;
      }
      if (!e.file && !free_entry) free_entry = &e;
    }
    if (!free_entry) free_entry = &entries_.emplace_back();
    *free_entry = entry{file, id, text_mark_utf8};
    return *free_entry;
  }

  std::mutex mutex_;
  std::vector<entry> entries_;
};

mark_table& marks() {
  static mark_table table;
  return table;
}

char16_t mark_of_bytes(const unsigned char bytes[2]) {
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) return text_mark_utf16le;
  if (bytes[0] == 0xFE && bytes[1] == 0xFF) return text_mark_utf16be;
  return text_mark_utf8;
}

// The mark of the regular file open as `fd`, from its first two bytes (mark 0 when it has
// fewer), read without touching the stream. A descriptor open only for writing reads them
// through a read-only descriptor of its own of the same file. Null when the file cannot be
// read either way.
std::optional<char16_t> mark_of_file(int fd, int flags) {
  int reader = fd;
  if ((flags & O_ACCMODE) == O_WRONLY) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) return std::nullopt;
  }
  unsigned char bytes[2];
  const ssize_t got = pread(reader, bytes, 2, 0);
  if (reader != fd) ::close(reader);
  if (got < 0) return std::nullopt;
  return got == 2 ? mark_of_bytes(bytes) : text_mark_utf8;
}

// The stream's mark. For a regular file its first two bytes are the truth, whatever the
// stream's mode, and are recorded; the recorded mark serves streams that are no regular file
// and files this process may not read.
char16_t current_mark(FILE* file) {
  const int fd = fileno(file);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) {
      if (const std::optional<char16_t> mark = mark_of_file(fd, flags)) {
        marks().set_mark(file, *mark);
        return *mark;
      }
    }
  }
  return marks().mark(file);
}

// Whether the next write lands at the start of the file. An append stream writes at the end
// whatever its position says, so there the file must also be empty.
bool writes_at_start(FILE* file) {
  if (ftell(file) != 0) return false;
  const int fd = fileno(file);
  if (fd < 0) return true;
  const int flags = fcntl(fd, F_GETFL);
  struct stat st;
  if (flags != -1 && (flags & O_APPEND) && fstat(fd, &st) == 0 && st.st_size > 0) return false;
  return true;
}

bool put_unit16(char16_t unit, char16_t mark, FILE* file) {
  const unsigned char low = static_cast<unsigned char>(unit), high = unit >> 8;
  const unsigned char bytes[2] = {mark == text_mark_utf16be ? high : low,
                                  mark == text_mark_utf16be ? low : high};
  return fwrite(bytes, 1, 2, file) == 2;
}

bool put_bytes(const char* bytes, int n, FILE* file) {
  return fwrite(bytes, 1, size_t(n), file) == size_t(n);
}

// The end of the file: the stream's entry goes, and the read gives null.
char16_t* end_of_file(FILE* file) {
  marks().release(file);
  return nullptr;
}

char16_t* read_utf16_line(char16_t* buffer, int size, FILE* file, char16_t mark) {
  int n = 0;
  bool read_any = false;
  while (n < size - 1) {
    unsigned char bytes[2];
    if (fread(bytes, 1, 2, file) != 2) break;  // an odd last byte is no unit
    read_any = true;
    const char16_t unit = mark == text_mark_utf16be ? char16_t(bytes[0] << 8 | bytes[1])
                                                    : char16_t(bytes[1] << 8 | bytes[0]);
    if (unit == u'\r') continue;
    buffer[n++] = unit;
    if (unit == u'\n') break;
  }
  if (!read_any) return feof(file) ? end_of_file(file) : nullptr;
  buffer[n] = 0;
  return buffer;
}

// Reads a UTF-8 byte line of at most `limit` bytes, through a LF. A character whose bytes
// would cross the limit is left for the next piece (unless it alone exceeds the limit), so
// pieces of a long line decode to the same text as the whole line. NUL bytes, which would end
// the decoded text early, are dropped.
std::string read_utf8_bytes(FILE* file, int limit) {
  std::string bytes;
  while (int(bytes.size()) < limit) {
    const int lead = getc(file);
    if (lead == EOF) break;
    if (lead == 0) continue;
    const int length = lead == '\n' ? 1 : utf8_sequence_length(char(lead));
    if (!bytes.empty() && int(bytes.size()) + length > limit) {
      ungetc(lead, file);
      break;
    }
    bytes.push_back(char(lead));
    if (lead == '\n') break;
    for (int i = 1; i < length && int(bytes.size()) < limit; ++i) {
      const int next = getc(file);
      if (next == EOF) break;
      if (next == '\n' || next == 0) {  // a cut character: the line still ends here
        ungetc(next, file);
        break;
      }
      bytes.push_back(char(next));
    }
  }
  return bytes;
}

char16_t* read_utf8_line(char16_t* buffer, int size, FILE* file) {
  const std::string bytes = read_utf8_bytes(file, size > 2 ? size - 2 : 1);
  if (bytes.empty()) return feof(file) ? end_of_file(file) : nullptr;
  // Each byte gives at most one unit, so the units fit the buffer.
  int n = 0;
  for (const char* p = bytes.c_str(); *p;) {
    const utf8_decoded d = utf8_decode_char(p);
    p += d.bytes;
    for (int i = 0; i < d.units; ++i)
      if (d.unit[i] != u'\r') buffer[n++] = d.unit[i];
  }
  buffer[n] = 0;
  return buffer;
}

}  // namespace

char16_t detect_bom(FILE* file) {
  if (!file) return text_mark_utf8;
  const long position = ftell(file);
  char16_t mark = text_mark_utf8;
  if (position >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    unsigned char bytes[2];
    if (fread(bytes, 1, 2, file) == 2) mark = mark_of_bytes(bytes);
    fseek(file, position, SEEK_SET);
  }
  marks().set_mark(file, mark);
  return mark;
}

int has_bom(FILE* file) { return detect_bom(file) != text_mark_utf8 ? 1 : 0; }

char16_t* read_text_line(char16_t* buffer, int size, FILE* file) {
  if (!buffer || !file || size < 2) return nullptr;
  if (ftell(file) == 0 && detect_bom(file) != text_mark_utf8) fseek(file, 2, SEEK_SET);
  if (feof(file)) return end_of_file(file);
  const char16_t mark = current_mark(file);
  if (mark == text_mark_utf8) return read_utf8_line(buffer, size, file);
  return read_utf16_line(buffer, size, file, mark);
}

whole_line read_whole_text_line(FILE* file, std::u16string& line, size_t limit) {
  constexpr int piece_units = 1024;
  char16_t piece[piece_units];
  line.clear();
  while (read_text_line(piece, piece_units, file)) {
    line += piece;
    const bool ended = !line.empty() && line.back() == u'\n';
    if (line.size() - (ended ? 1 : 0) > limit) return whole_line::too_long;
    if (ended) break;
  }
  return line.empty() ? whole_line::end : whole_line::read;
}

int write_text_line(const char16_t* text, FILE* file) {
  if (!text || !file) return 0;
  if (writes_at_start(file)) {
    marks().set_mark(file, text_mark_utf16le);
    const unsigned char bom[2] = {0xFF, 0xFE};
    if (fwrite(bom, 1, 2, file) != 2 || fflush(file) != 0) return 0;
  }
  const char16_t mark = current_mark(file);
  int written = 0;
  for (const char16_t* p = text; *p; ++p) {
    if (mark != text_mark_utf8) {
      if (*p == u'\n' && !put_unit16(u'\r', mark, file)) break;
      if (!put_unit16(*p, mark, file)) break;
      ++written;
      continue;
    }
    char bytes[utf8_max_bytes];
    if (*p == u'\n' && !put_bytes("\r", 1, file)) break;
    if (is_high_surrogate(p[0]) && is_low_surrogate(p[1])) {
      if (!put_bytes(bytes, utf8_encode_pair(p[0], p[1], bytes), file)) break;
      written += 2;
      ++p;
      continue;
    }
    if (!put_bytes(bytes, utf8_encode_char(*p, bytes), file)) break;
    ++written;
  }
  return written;
}

int close_text_file(FILE* file) {
  if (!file) return EOF;
  marks().release(file);
  return fclose(file);
}

}  // namespace qr
