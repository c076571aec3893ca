#include "foundation/text_lines.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qr {
namespace {

namespace fs = std::filesystem;

class TextLines : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qr_text_lines_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The output of a checker command, or "<failed>" when it does not succeed.
  static std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "<failed>";
    std::string out;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    return pclose(pipe) == 0 ? out : "<failed>";
  }

  // Every line of the file, read in pieces of `size` units and joined at line feeds.
  static std::vector<std::u16string> read_all(FILE* file, int size = 256) {
    std::vector<std::u16string> lines;
    std::u16string line;
    std::vector<char16_t> buffer(size_t(size), u'#');
    while (read_text_line(buffer.data(), size, file)) {
      line += buffer.data();
      if (!line.empty() && line.back() == u'\n') lines.push_back(std::move(line)), line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  fs::path folder_;
};

TEST_F(TextLines, WritingFromTheStartGivesUtf16LittleEndianWithMarkAndCrLf) {
  FILE* f = fopen(path("out.ini").c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(write_text_line(u"a\n", f), 2);
  EXPECT_EQ(close_text_file(f), 0);
  EXPECT_EQ(get("out.ini"), std::string("\xFF\xFE"
                                        "a\0\r\0\n\0",
                                        8));
}

// iconv and Python decode what we wrote: the mark, the byte order, surrogate pairs, CR LF.
TEST_F(TextLines, WrittenTextIsReadableByIconvAndPython) {
  FILE* f = fopen(path("out.ini").c_str(), "w");
  ASSERT_NE(f, nullptr);
  const std::u16string lines[] = {u"[Grüße]\n", u"key=värde \U0001F600\n", u"last"};
  for (const std::u16string& line : lines)
    EXPECT_EQ(write_text_line(line.c_str(), f), int(line.size()));
  fclose(f);

  const std::string expected = "[Grüße]\r\nkey=värde \xF0\x9F\x98\x80\r\nlast";
  EXPECT_EQ(run("iconv -f UTF-16 -t UTF-8 " + path("out.ini")), expected);
  EXPECT_EQ(run("/usr/bin/python3 -c 'import sys; "
                "d = open(sys.argv[1], \"rb\").read(); "
                "assert d[:2] == b\"\\xff\\xfe\"; "
                "sys.stdout.buffer.write(d[2:].decode(\"utf-16-le\").encode())' " +
                path("out.ini")),
            expected);
}

TEST_F(TextLines, ReadsBigEndianFilesWithMark) {
  ASSERT_EQ(run("printf 'line one\\r\\nzwei \\303\\274\\r\\n\\360\\237\\230\\200' | "
                "iconv -f UTF-8 -t UTF-16BE > " +
                path("be.ini") +
                " && printf '\\376\\377' | "
                "cat - " +
                path("be.ini") + " > " + path("be_mark.ini")),
            "");
  ASSERT_EQ(get("be_mark.ini").substr(0, 4), std::string("\xFE\xFF\0l", 4));
  FILE* f = fopen(path("be_mark.ini").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(has_bom(f), 1);
  EXPECT_EQ(detect_bom(f), text_mark_utf16be);
  EXPECT_EQ(read_all(f), (std::vector<std::u16string>{u"line one\n", u"zwei ü\n", u"\U0001F600"}));
  fclose(f);
}

TEST_F(TextLines, ReadsLittleEndianFilesInSmallPieces) {
  ASSERT_EQ(run("printf 'abcdefgh\\r\\n\\r\\nxyz' | iconv -f UTF-8 -t UTF-16 > " + path("le.ini")),
            "");
  FILE* f = fopen(path("le.ini").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f, 4), (std::vector<std::u16string>{u"abcdefgh\n", u"\n", u"xyz"}));
  fclose(f);
}

TEST_F(TextLines, ReadsUtf8FilesWithoutMark) {
  put("plain.ini", "h\xC3\xA9llo\r\nw\xC3\xB6rld\n\n\xF0\x9F\x98\x80 end");
  FILE* f = fopen(path("plain.ini").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(has_bom(f), 0);
  char16_t buffer[64];
  ASSERT_NE(read_text_line(buffer, 64, f), nullptr);
  EXPECT_EQ(std::u16string(buffer), u"héllo\n");
  EXPECT_EQ(read_all(f), (std::vector<std::u16string>{u"wörld\n", u"\n", u"\U0001F600 end"}));
  fclose(f);
}

// Pieces of a long UTF-8 line never split a character, whatever the buffer size.
TEST_F(TextLines, Utf8PiecesKeepCharactersWhole) {
  const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xC3\xA9\xC3\xA9\n";
  put("long.ini", line + line);
  const std::u16string expected = u"aé€\U0001F600zéé\n";
  for (int size = 2; size <= 12; ++size) {
    FILE* f = fopen(path("long.ini").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<char16_t> buffer(size_t(size) + 1, u'#');
    std::u16string all;
    while (read_text_line(buffer.data(), size, f)) {
      EXPECT_EQ(buffer[size_t(size)], u'#') << size;  // never past the buffer
      all += buffer.data();
    }
    if (size >= 6) {  // room for the 4 bytes of the emoji, so nothing had to be cut
      EXPECT_EQ(all, expected + expected) << size;
    }
    fclose(f);
  }
}

TEST_F(TextLines, AReadAfterTheLastLineGivesNull) {
  put("one.ini", "only\n");
  FILE* f = fopen(path("one.ini").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char16_t buffer[16];
  EXPECT_NE(read_text_line(buffer, 16, f), nullptr);
  EXPECT_EQ(read_text_line(buffer, 16, f), nullptr);
  EXPECT_EQ(read_text_line(buffer, 16, f), nullptr);
  EXPECT_EQ(read_text_line(buffer, 1, f), nullptr);
  EXPECT_EQ(read_text_line(nullptr, 16, f), nullptr);
  fclose(f);
}

// A stream whose mark says big-endian keeps writing big-endian.
TEST_F(TextLines, AppendingKeepsTheFilesByteOrder) {
  put("be.ini", std::string("\xFE\xFF\0a\0\r\0\n", 8));
  FILE* f = fopen(path("be.ini").c_str(), "r+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(detect_bom(f), text_mark_utf16be);
  fseek(f, 0, SEEK_END);
  EXPECT_EQ(write_text_line(u"b\n", f), 2);
  fclose(f);
  EXPECT_EQ(run("iconv -f UTF-16 -t UTF-8 " + path("be.ini")), "a\r\nb\r\n");
}

// An append stream writes at the end even though its position starts at 0: no mark there.
TEST_F(TextLines, AppendStreamOnAFilledFileWritesNoMark) {
  put("notes.txt", "first\r\n");
  FILE* f = fopen(path("notes.txt").c_str(), "a+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(write_text_line(u"zweite ü\n", f), 9);
  fclose(f);
  EXPECT_EQ(get("notes.txt"), "first\r\nzweite \xC3\xBC\r\n");

  FILE* empty = fopen(path("empty.txt").c_str(), "a+");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(write_text_line(u"x", empty), 1);
  fclose(empty);
  EXPECT_EQ(get("empty.txt"), std::string("\xFF\xFEx\0", 4));
}

// A write-only append stream cannot read its file through itself, yet writes in the file's
// own encoding: the file's first bytes decide, not the stream.
TEST_F(TextLines, AWriteOnlyAppendStreamWritesInTheFilesEncoding) {
  const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"le.ini", std::string("\xFF\xFE" "a\0\r\0\n\0", 8),
       std::string("\xFF\xFE" "a\0\r\0\n\0" "\xFC\0\r\0\n\0", 14)},
      {"be.ini", std::string("\xFE\xFF\0a\0\r\0\n", 8),
       std::string("\xFE\xFF\0a\0\r\0\n\0\xFC\0\r\0\n", 14)},
      {"utf8.ini", "a\r\n", "a\r\n\xC3\xBC\r\n"},
  };
  for (const auto& c : cases) {
    put(c.name, c.before);
    FILE* f = fopen(path(c.name).c_str(), "a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write_text_line(u"\u00FC\n", f), 2) << c.name;
    fclose(f);
    EXPECT_EQ(get(c.name), c.after) << c.name;
  }
}

// A write-only stream reopened on another file does not inherit the first file's mark.
TEST_F(TextLines, AReusedStreamStartsWithAFreshMark) {
  put("utf8.txt", "abc\r\n");
  FILE* f = fopen(path("wide.ini").c_str(), "w");
  ASSERT_NE(f, nullptr);
  write_text_line(u"wide\n", f);
  f = freopen(path("utf8.txt").c_str(), "a", f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(write_text_line(u"def\n", f), 4);
  fclose(f);
  EXPECT_EQ(get("utf8.txt"), "abc\r\ndef\r\n");
}

// A stream that can read its file writes in the file's own encoding, even when it never
// looked at the start of the file itself.
TEST_F(TextLines, AReadableStreamWritesInTheFilesEncoding) {
  put("wide.ini", std::string("\xFF\xFE"
                              "a\0\r\0\n\0",
                              8));
  FILE* f = fopen(path("wide.ini").c_str(), "r+");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  EXPECT_EQ(write_text_line(u"\u00FC\n", f), 2);
  fclose(f);
  EXPECT_EQ(run("iconv -f UTF-16 -t UTF-8 " + path("wide.ini")), "a\r\n\xC3\xBC\r\n");
}

// More streams than a fixed table of 32 slots would hold, used at once and from several threads.
TEST_F(TextLines, ManyStreamsAtOnceFromSeveralThreads) {
  constexpr int threads = 4, files_per_thread = 20, rounds = 3;
  auto line_of = [](int i) { return u"line " + std::u16string(size_t(i + 1), u'é') + u"\n"; };
  std::vector<std::thread> workers;
  std::vector<int> failures(threads, 0);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<FILE*> files;
      for (int i = 0; i < files_per_thread; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%d_%d", t, i);
        files.push_back(fopen(path(name).c_str(), "w+"));
      }
      int& failed = failures[size_t(t)];
      for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < files_per_thread; ++i)
          if (write_text_line(line_of(i).c_str(), files[size_t(i)]) != int(line_of(i).size()))
            ++failed;
      for (int i = 0; i < files_per_thread; ++i) {
        rewind(files[size_t(i)]);
        if (read_all(files[size_t(i)]) != std::vector<std::u16string>(rounds, line_of(i))) ++failed;
        close_text_file(files[size_t(i)]);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << t;
}

}  // namespace
}  // namespace qr
