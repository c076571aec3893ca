// The staged stream file: what the writer writes read back by an independent reader (Python's
// struct), what an independent writer writes read here, and headers the reader refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/registry/tests/temp_folder.h"
#include "platform/xbase/byte_order.h"
#include "plugins/sysstate/stream_file.h"

namespace qr::sysstate {
namespace {

// One file to be staged: `type` is '@' for a database or '!' for a log, and `data` is its whole
// content.
struct staged_entry {
  uint8_t type;
  std::string name;
  std::string data;
};

// Two databases (one larger than a piece, one empty) and one log.
const std::vector<staged_entry>& entries() {
  // The order matters to the writing test, which puts the log set's header in front of index 2.
  // The first size, one piece plus 77 bytes, makes the data spill into a second piece, and the
  // empty database covers an entry whose head is followed by no data.
  static const std::vector<staged_entry> list = {
      {'@', "C:\\WINNT\\NTDS\\ntds.dit", std::string(stream_piece_size + 77, 'd')},
      {'@', "C:\\WINNT\\NTDS\\empty.dit", ""},
      {'!', "C:\\WINNT\\NTDS\\edb0000F.log", "log bytes"},
  };
  return list;
}

// Runs a python script kept in `folder`; what it printed.
std::string run_python(const std::string& folder, const std::string& script) {
  const std::string file = folder + "/check.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(file) << script;
  std::string out;
  // Standard error is merged into the pipe, so a Python traceback lands in the returned text and
  // shows up in the failed comparison. The path reaches the shell unquoted and so must hold no
  // spaces.
  FILE* pipe = ::popen(("/usr/bin/python3 " + file + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "python3 did not start";
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A stream file open for reading, with what the reader gives back.
struct reading {
  explicit reading(const std::string& file) : fd(::open(file.c_str(), O_RDONLY)), reader(fd) {}
  ~reading() {
    if (fd >= 0) ::close(fd);
  }
  // Declared before `reader` because members are initialised in declaration order and the reader
  // is built from this descriptor.
  int fd;
  stream_reader reader;
  std::string message, name;
  set_header set;
  file_header head;
};

class StreamFile : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return folder_.path() + "/" + name; }
  // googletest builds a new fixture object for each test, so file names need to be unique only
  // within one test.
  qr::testing::temp_folder folder_;
};

TEST_F(StreamFile, WrittenStreamReadsBackWithStruct) {
  const std::string file = path("adir_bkp.txt");
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  stream_writer w(fd);
  // The four words make up the 16 bytes that follow the tag and length. The last one,
  // logs_not_listed, is what the script prints as ffffffff.
  ASSERT_TRUE(w.write_set(tag_database_set, {1, 2, 2, logs_not_listed}));
  for (size_t i = 0; i < entries().size(); ++i) {
    const staged_entry& e = entries()[i];
    // The log set's header belongs between the last database's data and the first log's head. Its
    // counts 3, 2, 1 read as three names in total, two databases and one log.
    if (i == 2) {
      ASSERT_TRUE(w.write_set(tag_log_set, {1, 3, 2, 1}));
    }
    ASSERT_TRUE(w.write_entry_head(e.type, e.data.size(), e.name));
    ASSERT_TRUE(w.write_data(e.data.data(), e.data.size()));
  }
  ::close(fd);
  // The script walks the bytes with a running offset `o`: `take` unpacks little-endian fields and
  // advances it, and `entry` skips the name and the data together. The format '<IB3xI' is 12
  // bytes: size, type byte, three padding bytes, log flag. Printing the final offset beside the
  // file length shows that nothing is left over after the last entry.
  const std::string script =
      "import struct\n"
      "d = open('" + file + "', 'rb').read(); o = 0; out = []\n"
      "def take(fmt):\n"
      "    global o\n"
      "    v = struct.unpack_from(fmt, d, o); o += struct.calcsize(fmt); return v\n"
      "def entry():\n"
      "    global o\n"
      "    tag, n = take('<4sI'); size, typ, log = take('<IB3xI'); ntag, nl = take('<4sI')\n"
      "    name = d[o:o+nl]; o += nl + size\n"
      "    out.append('%s %d %s %d %d %d %s' % (tag.decode(), n, chr(typ), size, log, nl, name[:-1].decode()))\n"
      "    assert ntag == b'EXFN' and name[-1] == 0\n"
      "t, n = take('<4sI'); out.append('%s %d %d %d %d %x' % ((t.decode(), n) + take('<4I')))\n"
      "entry(); entry()\n"
      "t, n = take('<4sI'); out.append('%s %d %d %d %d %d' % ((t.decode(), n) + take('<4I')))\n"
      "entry()\n"
      "out.append('end %d %d' % (o, len(d)))\n"
      "print('|'.join(out))\n";
  const std::string big = std::to_string(stream_piece_size + 77);
  // A set header takes 8 + 16 bytes and an entry head 8 + 12 + 8 plus the name with its closing
  // zero. "C:\WINNT\NTDS\ntds.dit" has 22 characters and so counts 23. The total comes to
  // stream_piece_size + 292.
  const std::string end = std::to_string(8 + 16 + (8 + 12 + 8 + 23) + (stream_piece_size + 77) +
                                         (8 + 12 + 8 + 24) + 8 + 16 + (8 + 12 + 8 + 27) + 9);
  // The log flag, 0 for the databases and 1 for the log, is never passed to write_entry_head; the
  // writer derives it from the type.
  EXPECT_EQ(run_python(folder_.path(), script),
            "EXH1 16 1 2 2 ffffffff|EXF1 12 @ " + big + " 0 23 C:\\WINNT\\NTDS\\ntds.dit|"
            "EXF1 12 @ 0 0 24 C:\\WINNT\\NTDS\\empty.dit|EXHL 16 1 3 2 1|"
            "EXF1 12 ! 9 1 27 C:\\WINNT\\NTDS\\edb0000F.log|end " + end + " " + end + "\n");
}

TEST_F(StreamFile, StreamWrittenWithStructReadsHere) {
  const std::string file = path("cert_bkp.txt");
  // Backslashes are escaped twice, once for C++ and once for Python, so four here become one in
  // the stored name. The log flag is packed from the comparison t == '!', which gives 1 for a log
  // and 0 otherwise.
  const std::string script =
      "import struct\n"
      "def entry(t, name, data):\n"
      "    n = name.encode() + b'\\0'\n"
      "    return struct.pack('<4sIIB3xI4sI', b'EXF1', 12, len(data), ord(t), t == '!', b'EXFN', len(n)) + n + data\n"
      "b = struct.pack('<4sI4I', b'EXH1', 16, 1, 1, 1, 0xffffffff)\n"
      "b += entry('@', 'C:\\\\CertLog\\\\CA.edb', b'x' * 600000)\n"
      "b += struct.pack('<4sI4I', b'EXHL', 16, 1, 2, 1, 1)\n"
      "b += entry('!', 'C:\\\\CertLog\\\\edb00012.log', b'')\n"
      "open('" + file + "', 'wb').write(b); print('ok')\n";
  ASSERT_EQ(run_python(folder_.path(), script), "ok\n");
  reading in(file);
  ASSERT_GE(in.fd, 0);
  ASSERT_TRUE(in.reader.read_set(tag_database_set, in.set, in.message)) << in.message;
  EXPECT_EQ(in.set.total_count, 1u);
  ASSERT_TRUE(in.reader.read_entry_head(in.head, in.name, in.message)) << in.message;
  EXPECT_EQ(in.name, "C:\\CertLog\\CA.edb");
  EXPECT_EQ(in.head.file_size, 600000u);
  const std::string target = path("CA.edb");
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The reader moves forward through one descriptor, so the data has to be consumed before the
  // next header can be read.
  ASSERT_TRUE(in.reader.copy_data(in.head.file_size, out, in.message)) << in.message;
  ::close(out);
  EXPECT_EQ(qr::testing::read_file(target), std::string(600000, 'x'));
  // This succeeds only if copy_data stopped after exactly 600000 bytes; one byte more or less and
  // the tag would not line up. The log that follows is empty, so it needs no copy.
  ASSERT_TRUE(in.reader.read_set(tag_log_set, in.set, in.message)) << in.message;
  EXPECT_EQ(in.set.log_count, 1u);
  ASSERT_TRUE(in.reader.read_entry_head(in.head, in.name, in.message)) << in.message;
  EXPECT_EQ(in.head.type_char, type_log);
  EXPECT_EQ(in.head.is_log, 1u);
  EXPECT_EQ(in.name, "C:\\CertLog\\edb00012.log");
}

// A stream of little-endian words and raw bytes.
std::string words(std::initializer_list<uint32_t> values, const std::string& tail = "") {
  std::string out;
  for (uint32_t v : values) {
    uint8_t b[4];
    xbase::store_le32(b, v);
    // Appended with an explicit length, since the words contain zero bytes: 16 is stored as 10 00
    // 00 00.
    out.append(reinterpret_cast<char*>(b), 4);
  }
  return out + tail;
}

TEST_F(StreamFile, BadHeadersAreRefusedAsIllegal) {
  const std::string good_set = words({tag_database_set, 16, 1, 1, 1, logs_not_listed});
  // Builds the head of an entry with no data. The type is given as a whole word: in little-endian
  // order '@' becomes the type byte followed by three zero padding bytes.
  const auto entry_of = [](uint32_t file_length, uint32_t type, uint32_t is_log, uint32_t name_length,
                           const std::string& name) {
    return words({tag_file, file_length, 0, type, is_log, tag_file_name, name_length}, name);
  };
  // `bytes` is the complete stream file, `message` the exact text expected from the reader, and
  // `first_tag` selects which read calls the loop makes.
  struct bad_case {
    const char* what;
    std::string bytes;
    const char* message;
    uint32_t first_tag = tag_database_set;
  };
  // Each case departs from a good stream in one respect. Names with a zero in them are built with
  // an explicit length, because a plain literal would end at the first zero. The cases also fix
  // which text applies: an empty file is an illegal header, while one cut off after three words is
  // a header that could not be read in full.
  const std::vector<bad_case> cases = {
      {"another first tag", words({tag_log_set, 16, 1, 1, 1, 0}), text_illegal_set_header},
      {"set length", words({tag_database_set, 15, 1, 1, 1, 0}), text_illegal_set_header},
      {"more than 50 names", words({tag_database_set, 16, 1, 51, 51, 0}), text_illegal_set_header},
      {"more databases than names", words({tag_database_set, 16, 1, 2, 3, 0}), text_illegal_set_header},
      {"empty file", "", text_illegal_set_header},
      {"short header", words({tag_database_set, 16, 1}), "Unable to read all of backup header\n"},
      {"file header length", good_set + entry_of(13, '@', 0, 2, std::string("a\0", 2)), text_illegal_file_header},
      {"log flag without log type", good_set + entry_of(12, '@', 1, 2, std::string("a\0", 2)), text_illegal_file_header},
      {"empty name", good_set + entry_of(12, '@', 0, 0, ""), text_illegal_file_header},
      {"name too long", good_set + entry_of(12, '@', 0, 5000, std::string(5000, 'a')), text_illegal_file_header},
      {"name without its zero", good_set + entry_of(12, '@', 0, 3, "abc"), text_illegal_file_header},
      {"zero inside the name", good_set + entry_of(12, '@', 0, 4, std::string("a\0b\0", 4)), text_illegal_file_header},
      {"name cut short", good_set + entry_of(12, '@', 0, 40, "abc"), "Unable to read all of backup file \n"},
      {"log counts that do not add up", words({tag_log_set, 16, 1, 3, 1, 1}), text_illegal_set_header,
       tag_log_set},
  };
  for (const bad_case& c : cases) {
    const std::string file = path("bad.txt");
    // The same file is reused for each case, so it is truncated to keep a longer earlier case from
    // leaving bytes behind a shorter one.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    reading in(file);
    ASSERT_GE(in.fd, 0);
    // The log set's header is read on its own; a database set is followed by an entry.
    const bool read = c.first_tag == tag_log_set
                          ? in.reader.read_set(tag_log_set, in.set, in.message)
                          : in.reader.read_set(tag_database_set, in.set, in.message) &&
                                in.reader.read_entry_head(in.head, in.name, in.message);
    EXPECT_FALSE(read) << c.what;
    // The && above stops at the first refusal, so a bad set header is reported with its own
    // message and not with one from the entry read after it.
    EXPECT_EQ(in.message, c.message) << c.what;
  }
}

TEST_F(StreamFile, AFileOfFourGigabytesIsNotWritten) {
  const std::string file = path("big.txt");
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
  stream_writer w(fd);
  // The size field has 32 bits, so 4294967296 does not fit and would be stored as 0; UINT32_MAX is
  // the largest size accepted.
  EXPECT_FALSE(w.write_entry_head('@', uint64_t(1) << 32, "C:\\big.dit"));
  EXPECT_TRUE(w.write_entry_head('@', UINT32_MAX, "C:\\big.dit"));
  ::close(fd);
  // Exactly one head of 39 bytes, the name being 10 characters and a zero, shows that the refused
  // call wrote nothing.
  EXPECT_EQ(qr::testing::read_file(file).size(), 8 + 12 + 8 + 11u);
}

}  // namespace
}  // namespace qr::sysstate
