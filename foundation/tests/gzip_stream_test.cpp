#include "foundation/gzip_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>

#include "foundation/file_stream.h"
#include "foundation/gzip_format.h"
#include "foundation/tests/memory_stream.h"
#include "platform/fs/tests/drive_fixture.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr {
namespace {

using qr::testing::memory_stream;

// Text, random (incompressible) bytes and zeros, so every kind of deflate block occurs.
std::string mixed(size_t n, uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::string s;
  static const char* const words[] = {"backup ", "restore ", "catalogue ", "tape ", "set\n"};
  while (s.size() < n) {
    switch (s.size() / 9000 % 3) {
      case 0: for (int i = 0; i < 100; ++i) s += words[random() % 5]; break;
      case 1: for (int i = 0; i < 700; ++i) s += char(random()); break;
      default: s.append(900, '\0'); break;
    }
  }
  s.resize(n);
  return s;
}

// One member of `data` written through `gz`, in writes of `chunk` bytes.
std::string compress_with(gzip_stream& gz, const std::string& data, size_t chunk = 1000) {
  memory_stream inner;
  EXPECT_EQ(gz.open(&inner, "w"), 0);
  for (size_t at = 0; at < data.size(); at += chunk)
    gz.write(data.data() + at, std::min(chunk, data.size() - at));
  EXPECT_EQ(gz.close(), 0);
  return inner.written;
}

std::string compress(const std::string& data, size_t chunk = 1000) {
  gzip_stream gz;
  return compress_with(gz, data, chunk);
}

struct inflated {
  std::string data;
  bool failed = false;
  int status = 0;
};

inflated inflate_with(gzip_stream& gz, const std::string& stored, size_t chunk = 777) {
  memory_stream inner;
  inner.set_source(stored);
  gz.open(&inner, "r");
  inflated out;
  std::string piece(chunk, '\0');
  for (size_t n; (n = gz.read(piece.data(), chunk)) > 0;) out.data.append(piece, 0, n);
  EXPECT_EQ(gz.read(piece.data(), chunk), 0u);  // and the end stays
  out.failed = gz.failed();
  out.status = gz.status();
  gz.close();
  return out;
}

inflated inflate_all(const std::string& stored, size_t chunk = 777) {
  gzip_stream gz;
  return inflate_with(gz, stored, chunk);
}

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(s[at + size_t(i)]);
  return v;
}

TEST(GzipStream, AMemberIsHeaderDeflateDataAndTheCrcAndLengthTrailer) {
  for (size_t size : {1u, 4095u, 4096u, 4097u, 100'000u}) {
    SCOPED_TRACE(size);
    const std::string data = mixed(size);
    const std::string stored = compress(data);
    ASSERT_GE(stored.size(), gzip_header_size + gzip_trailer_size);
    EXPECT_EQ(stored.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
    const size_t end = stored.size() - gzip_trailer_size;
    EXPECT_EQ(le32(stored, end), crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(size)));
    EXPECT_EQ(le32(stored, end + 4), uint32_t(size));
    // The middle is raw deflate data at level 1 that inflates to the input.
    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out(size, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data() + 10));
    z.avail_in = uInt(end - 10);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(size);
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    EXPECT_EQ(out, data);
  }
}

// Whatever the sizes the data comes in, the deflate data is what zlib makes of the whole input
// at once with the same parameters: how the stream buffers never shows in what it writes.
TEST(GzipStream, TheDeflateDataIsZlibsOwnWhateverTheWriteSizes) {
  const std::string data = mixed(300'000, 3);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, gzip_level, Z_DEFLATED, gzip_raw_window_bits, gzip_memory_level,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string expected(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(expected.data());
  z.avail_out = uInt(expected.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  expected.resize(z.total_out);
  deflateEnd(&z);
  for (const size_t chunk : {size_t(777), size_t(4096), size_t(65536), data.size()}) {
    SCOPED_TRACE(chunk);
    const std::string stored = compress(data, chunk);
    EXPECT_EQ(stored.substr(gzip_header_size, stored.size() - gzip_header_size - gzip_trailer_size),
              expected);
  }
}

TEST(GzipStream, RoundTripsWhateverTheWriteAndReadSizes) {
  const std::string data = mixed(200'000, 7);
  for (size_t write_chunk : {1u, 4096u, 10'000u, 200'000u}) {
    for (size_t read_chunk : {1u, 4096u, 9000u, 300'000u}) {
      if (write_chunk == 1 && read_chunk == 1) continue;  // slow and adds nothing
      SCOPED_TRACE(::testing::Message() << write_chunk << "/" << read_chunk);
      const inflated back = inflate_all(compress(data, write_chunk), read_chunk);
      EXPECT_EQ(back.data, data);
      EXPECT_FALSE(back.failed);
      EXPECT_EQ(back.status, gzip_stopped);
    }
  }
}

TEST(GzipStream, NothingWrittenGivesOnlyTheEmptyDeflateDataWhichReadsBackAsItIs) {
  const std::string stored = compress("");
  EXPECT_EQ(stored, std::string("\x03\x00", 2));
  const inflated back = inflate_all(stored);
  EXPECT_EQ(back.data, stored);  // no magic: passed through unchanged
  EXPECT_FALSE(back.failed);
}

TEST(GzipStream, PlainBytesReadBackUnchanged) {
  for (const std::string& plain : {std::string(), std::string("x"), std::string("\x1f"),
                                   mixed(10'000, 3), std::string("\x1f\x8c rest", 7)}) {
    const inflated back = inflate_all(plain, 1000);
    EXPECT_EQ(back.data, plain);
    EXPECT_FALSE(back.failed);
  }
}

TEST(GzipStream, MembersInARowReadAsOne) {
  const std::string a = mixed(5000, 1), b = mixed(70'000, 2);
  memory_stream inner;
  gzip_stream gz;  // one object, opened twice
  for (const std::string* part : {&a, &b, &a}) {
    gz.open(&inner, "w");
    gz.write(part->data(), part->size());
    gz.close();
  }
  const inflated back = inflate_all(inner.written);
  EXPECT_EQ(back.data, a + b + a);
  EXPECT_FALSE(back.failed);
}

TEST(GzipStream, DataAfterTheLastMemberEndsTheDataQuietly) {
  const std::string data = mixed(3000);
  const inflated back = inflate_all(compress(data) + "trailing garbage");
  EXPECT_EQ(back.data, data);
  EXPECT_FALSE(back.failed);
}

TEST(GzipStream, AWrongCrcOrLengthDeliversTheMemberThenEndsWithAnError) {
  const std::string data = mixed(20'000);
  const std::string stored = compress(data);
  for (size_t at : {stored.size() - 8, stored.size() - 5, stored.size() - 4, stored.size() - 1}) {
    SCOPED_TRACE(at);
    std::string damaged = stored;
    damaged[at] = char(damaged[at] ^ 0x40);
    // The next member is never reached.
    const inflated back = inflate_all(damaged + compress("more"));
    EXPECT_EQ(back.data, data);
    EXPECT_TRUE(back.failed);
    EXPECT_EQ(back.status, gzip_data_error);
  }
}

TEST(GzipStream, TruncatedInputEndsWithAnErrorAtEveryCut) {
  const std::string data = mixed(30'000, 5);
  const std::string stored = compress(data);
  for (size_t cut = 2; cut < stored.size(); cut += (cut < 40 || cut + 40 > stored.size()) ? 1 : 97) {
    SCOPED_TRACE(cut);
    const inflated back = inflate_all(stored.substr(0, cut));
    EXPECT_TRUE(back.failed);
    EXPECT_EQ(back.data, data.substr(0, back.data.size()));  // what came is right
  }
}

TEST(GzipStream, CorruptBytesNeverGiveWrongDataWithoutAnError) {
  const std::string data = mixed(20'000, 9);
  const std::string stored = compress(data);
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    std::string damaged = stored;
    const size_t at = random() % damaged.size();
    damaged[at] = char(damaged[at] ^ (1 + random() % 255));
    if (round % 3 == 0) damaged[random() % damaged.size()] = char(random());
    if (damaged.compare(0, 2, "\x1f\x8b") != 0) continue;  // plain data now, read as it is
    const inflated back = inflate_all(damaged, 4096);
    // Time, extra flags and system bytes of the header are not checked by anyone.
    if (!back.failed) {
      EXPECT_EQ(back.data, data) << "byte " << at;
    }
  }
  // Garbage behind a magic.
  for (int round = 0; round < 200; ++round) {
    std::string garbage = "\x1f\x8b\x08";
    garbage += char(random() % 2 ? 0 : random());
    for (int i = 0; i < 500; ++i) garbage += char(random());
    inflate_all(garbage, 512);  // ends; the sanitizers watch the rest
  }
}

TEST(GzipStream, HeaderFieldsOfOtherWritersAreSkipped) {
  const std::string data = mixed(10'000, 4);
  const std::string member = compress(data);
  const std::string body = member.substr(10);  // deflate data and trailer
  auto with_flags = [&](uint8_t flags, const std::string& fields) {
    std::string h("\x1f\x8b\x08", 3);
    h += char(flags);
    h += std::string("\x12\x34\x56\x78\x04\xff", 6);  // time, extra flags, system
    return h + fields + body;
  };
  const std::string extra = std::string("\x05\x00", 2) + "ABCDE";
  const std::string cases[] = {
      with_flags(gzip_flag_extra, extra),
      with_flags(gzip_flag_name, std::string("name.txt\0", 9)),
      with_flags(gzip_flag_comment, std::string("a comment\0", 10)),
      with_flags(gzip_flag_header_crc, "\xAB\xCD"),
      with_flags(gzip_flag_extra | gzip_flag_name | gzip_flag_comment | gzip_flag_header_crc | 1,
                 extra + std::string("n\0c\0\x01\x02", 6)),
  };
  for (const std::string& stored : cases) {
    const inflated back = inflate_all(stored + stored);
    EXPECT_EQ(back.data, data + data);
    EXPECT_FALSE(back.failed);
  }
  // A member in another method, or with reserved flags, cannot be read: an error, no data.
  for (const std::string& stored : {"\x1f\x8b\x07" + member.substr(3),
                                    with_flags(0x20, ""), member.substr(0, 9)}) {
    const inflated back = inflate_all(stored);
    EXPECT_EQ(back.data, "");
    EXPECT_TRUE(back.failed);
  }
}

TEST(GzipStream, ModeLettersFallIntoTheirSets) {
  gzip_stream gz;
  EXPECT_EQ(gz.header_letter(), 'n');
  EXPECT_EQ(gz.direction(), 0);
  gz.set_mode('r');
  gz.set_mode('a');
  gz.set_mode('c');
  EXPECT_EQ(gz.direction(), 'r');
  EXPECT_EQ(gz.header_letter(), 'a');
  EXPECT_EQ(gz.third_letter(), 'c');
  gz.set_mode('t');  // in two sets
  EXPECT_EQ(gz.direction(), 't');
  EXPECT_EQ(gz.third_letter(), 't');
  gz.set_mode('x');
  EXPECT_EQ(gz.direction(), 't');

  memory_stream inner;
  gz.open(&inner, "wn");  // writing always frames its data
  EXPECT_EQ(gz.header_letter(), 'g');
  gz.write("abc", 3);
  gz.flush();
  EXPECT_EQ(gz.header_letter(), 'G');
  gz.close();
  EXPECT_EQ(gz.header_letter(), 'n');
}

TEST(GzipStream, ATransparentStreamPassesWritesThrough) {
  memory_stream inner;
  gzip_stream gz;
  gz.open(&inner, "t");
  gz.write("plain", 5);
  gz.close();
  EXPECT_EQ(inner.written, "plain");
}

// The outside checks: gzip and Python's gzip module read what the stream writes, and the
// stream reads what gzip writes.
class GzipOutside : public fs::DriveFixture {
 protected:
  static std::string run(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<failed>";
    std::string out;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    return ::pclose(pipe) == 0 ? out : "<failed>";
  }
  void write_gzip_file(const char16_t* path, const std::string& data) {
    file_stream file(512);
    ASSERT_EQ(file.open(path, "wb"), 0);
    gzip_stream gz;
    gz.open(&file, "w");
    for (size_t at = 0; at < data.size(); at += 3000)
      gz.write(data.data() + at, std::min<size_t>(3000, data.size() - at));
    EXPECT_EQ(gz.close(), 0);
    EXPECT_EQ(file.close(), 0);
  }
  std::string read_gzip_file(const char16_t* path, bool* failed = nullptr) {
    file_stream file(512);
    EXPECT_EQ(file.open(path, "rb"), 0);
    gzip_stream gz;
    gz.open(&file, "r");
    std::string out, piece(5000, '\0');
    for (size_t n; (n = gz.read(piece.data(), piece.size())) > 0;) out.append(piece, 0, n);
    if (failed) *failed = gz.failed();
    gz.close();
    return out;
  }
};

TEST_F(GzipOutside, GzipAndPythonReadWhatTheStreamWrites) {
  const std::string data = mixed(300'000, 11);
  write_gzip_file(u"D:\\out.gz", data);
  const std::string file = d_ + "/out.gz";
  EXPECT_EQ(run("gzip -t '" + file + "' && echo ok"), "ok\n");
  EXPECT_EQ(run("zcat '" + file + "'"), data);
  EXPECT_EQ(run("/usr/bin/python3 -c 'import gzip,sys; "
                "sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())' '" + file + "'"),
            data);
  // Python's reader checks the trailer's length too.
  write_gzip_file(u"D:\\small.gz", "x");
  EXPECT_EQ(run("/usr/bin/python3 -c 'import gzip,sys; print(len(gzip.open(sys.argv[1]).read()))' '" +
                d_ + "/small.gz'"),
            "1\n");
}

TEST_F(GzipOutside, TheStreamReadsWhatGzipWrites) {
  const std::string data = mixed(250'000, 12);
  write(d_ + "/plain.bin", data);
  write(d_ + "/other.bin", "second member\n");
  // gzip stores the name (a header field to skip); two files in a row make two members.
  ASSERT_NE(run("cd '" + d_ + "' && gzip -1 -k plain.bin && gzip -9 -k other.bin && "
                "cat plain.bin.gz other.bin.gz > both.gz && echo ok"),
            "<failed>");
  bool failed = true;
  EXPECT_EQ(read_gzip_file(u"D:\\plain.bin.gz", &failed), data);
  EXPECT_FALSE(failed);
  EXPECT_EQ(read_gzip_file(u"D:\\both.gz", &failed), data + "second member\n");
  EXPECT_FALSE(failed);
}

// One stream kept for member after member, whatever came before on it (members written or
// read, abandoned halfway, damaged, refused), writes each member byte for byte as a new stream
// does, and reads each back as a new one does. gzip and Python read the members it wrote.
TEST_F(GzipOutside, AStreamKeptFromMemberToMemberWritesWhatANewStreamWrites) {
  enum action {
    write_member,     // open, write, close: the member must be a new stream's
    write_abandoned,  // open and write, never closed
    read_member,      // the member of the data, read through to its end
    read_abandoned,   // the first bytes of the member of the data, then left
    plain_abandoned,  // the first bytes of plain data (read as it is), then left
    pass_abandoned,   // opened transparent and written, never closed
    read_damaged,     // the member of the data with a byte of its deflate data changed
    open_refused,     // opened without an inner stream
    pass_through,     // opened transparent, the data written and read as it is
  };
  struct step {
    action what;
    std::string data;
  };
  const std::string big = mixed(300'000, 21), small = mixed(3000, 22);
  const step steps[] = {
      {write_member, small},
      {write_member, small},  // the same again: nothing of the first member is matched
      {write_member, ""},
      {write_member, big},
      {write_member, "x"},
      {read_member, big},              // a read after writes
      {write_member, mixed(700, 23)},  // and a write after a read
      {write_abandoned, big},
      {write_member, small},
      {read_abandoned, big},
      {read_member, small},
      {read_damaged, big},
      {read_member, big},
      {write_member, mixed(100'000, 24)},
      {open_refused, ""},
      {write_member, small},
      {pass_through, "plain bytes"},
      {read_member, small},
      {write_member, big},
      {plain_abandoned, "plain bytes, no member"},
      {read_member, big},  // a member after plain data: inflated, not passed on as it is
      {pass_abandoned, "plain bytes"},
      {write_member, small},  // framed again
  };
  gzip_stream kept;
  std::string members, data;  // the non-empty members written, and their data
  for (size_t i = 0; i < std::size(steps); ++i) {
    const step& s = steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i);
    memory_stream inner;
    switch (s.what) {
      case write_member: {
        const std::string member = compress_with(kept, s.data);
        EXPECT_EQ(member, compress(s.data));
        if (!s.data.empty()) {
          members += member;
          data += s.data;
        }
        break;
      }
      case write_abandoned:
        kept.open(&inner, "w");
        kept.write(s.data.data(), s.data.size());
        kept.flush();
        break;
      case read_member: {
        const inflated back = inflate_with(kept, compress(s.data));
        EXPECT_EQ(back.data, s.data);
        EXPECT_FALSE(back.failed);
        break;
      }
      case read_abandoned: {
        inner.set_source(compress(s.data));
        kept.open(&inner, "r");
        std::string piece(5000, '\0');
        EXPECT_EQ(kept.read(piece.data(), piece.size()), piece.size());
        EXPECT_EQ(piece, s.data.substr(0, piece.size()));
        break;
      }
      case plain_abandoned: {
        inner.set_source(s.data);
        kept.open(&inner, "r");
        std::string piece(5, '\0');
        EXPECT_EQ(kept.read(piece.data(), piece.size()), piece.size());
        EXPECT_EQ(piece, s.data.substr(0, piece.size()));
        break;
      }
      case pass_abandoned:
        kept.open(&inner, "t");
        kept.write(s.data.data(), s.data.size());
        kept.flush();
        break;
      case read_damaged: {
        std::string damaged = compress(s.data);
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
        EXPECT_TRUE(inflate_with(kept, damaged).failed);
        break;
      }
      case open_refused:
        EXPECT_NE(kept.open(nullptr, "w"), 0);
        break;
      case pass_through: {
        kept.open(&inner, "t");
        kept.write(s.data.data(), s.data.size());
        kept.close();
        EXPECT_EQ(inner.written, s.data);
        const inflated back = inflate_with(kept, s.data);
        EXPECT_EQ(back.data, s.data);
        break;
      }
    }
  }
  write(d_ + "/kept.gz", members);
  const std::string file = d_ + "/kept.gz";
  EXPECT_EQ(run("gzip -dc '" + file + "'"), data);
  EXPECT_EQ(run("/usr/bin/python3 -c 'import gzip,sys; "
                "sys.stdout.buffer.write(gzip.open(sys.argv[1]).read())' '" +
                file + "'"),
            data);
}

}  // namespace
}  // namespace qr
