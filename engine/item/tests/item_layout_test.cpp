// The blocks backup_file writes for one file, in order, with the index line, the side stream
// and a compressed body that gzip reads back; and what it does with folders, excluded and
// missing files.

#include <climits>
#include <filesystem>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/index_escape.h"
#include "engine/bundle/transport_record.h"
#include "engine/item/file_index_text.h"
#include "engine/item/file_items.h"
#include "engine/item/item_text.h"
#include "engine/item/tests/item_fixture.h"

namespace qr::engine::testing {
namespace {

struct block {
  std::string tag;
  std::vector<uint8_t> payload;
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(payload.data()),
                       strnlen(reinterpret_cast<const char*>(payload.data()), payload.size()));
  }
};

std::vector<block> blocks_of(const std::vector<uint8_t>& set) {
  std::vector<block> out;
  for (size_t at = 0; at + bundle::header_size <= set.size();) {
    const size_t size = set[at + 2] | set[at + 3] << 8;
    block b{std::string{char(set[at]), char(set[at + 1])}, {}};
    b.payload.assign(set.begin() + long(at + bundle::header_size),
                     set.begin() + long(at + bundle::header_size + size));
    out.push_back(std::move(b));
    at += bundle::header_size + size;
  }
  return out;
}

std::string utf16_text(const block& b) { return text_of_utf16le(b.payload.data(), b.payload.size()).str(); }

// A UTF-16LE block reads up to its first NUL or its last whole unit.
TEST(ItemText, Utf16leBlocksReadUpToTheirFirstNul) {
  struct text_case {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{'C', 0, ':', 0}, "C:"},
      {{'a', 0, 0, 0, 'b', 0}, "a"},
      {{'a', 0, 'b'}, "a"},
      {{0xE9, 0x00, 0x87, 0x65}, "\u00e9\u6587"},
      {{0x3D, 0xD8, 0x00, 0xDE, 0, 0}, "\U0001F600"},
      {{}, ""},
  };
  for (const text_case& c : cases)
    EXPECT_EQ(text_of_utf16le(c.bytes.data(), c.bytes.size()).str(), c.text) << c.text;
  const std::vector<uint8_t> block = utf16le_block(unistr("C:\\d\\\u00e9.txt"));
  EXPECT_EQ(text_of_utf16le(block.data(), block.size()).str(), "C:\\d\\\u00e9.txt");
}

// A formatted text comes out whole at every length: empty, short, and past the buffer the
// common case is formatted in (an index line of a deep path).
TEST(ItemText, FormattedTextsComeOutWholeAtEveryLength) {
  for (const size_t length :
       {size_t(0), size_t(1), size_t(500), size_t(511), size_t(512), size_t(513), size_t(4000)}) {
    const std::string path(length, 'p');
    EXPECT_EQ(format_text("%s|%lld", path.c_str(), 42LL), path + "|42") << length;
  }
  EXPECT_EQ(format_text("%s", ""), "");
}

// A file's index line and catalogue text keep the bytes of their printf formats at the ends of
// every number's range, with names escaped as every index value is.
TEST(ItemText, FileIndexTextsKeepTheirFormatsBytes) {
  struct line_case {
    const char* name;
    const char* path;
    int64_t fsize;
    uint32_t ftime;
    int fattr;
    uint32_t doffset;
    int icon, seq, filetype;
  } cases[] = {
      {"a.txt", "C:\\data\\a.txt", 40000, 1700000000u, 32, 4096u, -1, 1, 0},
      {"", "", 0, 0, 0, 0, 0, 0, 0},
      {"say \"hi\" &amp;.txt", "C:\\&quot;", INT64_MAX, UINT32_MAX, INT_MIN, UINT32_MAX, INT_MAX,
       INT_MIN, -7},
      {"x", "y", INT64_MIN, 1, -1, 1, INT_MIN, INT_MAX, INT_MAX},
  };
  for (const line_case& c : cases) {
    const std::string name = bundle::index_escape(c.name), path = bundle::index_escape(c.path);
    EXPECT_EQ(file_index_line(c.name, c.path,
                              {c.fsize, c.ftime, c.fattr, c.doffset, c.icon, c.seq, 0, c.filetype}),
              format_text("<file name=\"%s\" path=\"%s\" fsize=\"%lld\" ftime=\"%lu\" fattr=\"%d\" "
                          "doffset=\"%lu\" icon=\"%d\" seq=\"%d\" nonselect=\"0\" filetype=\"%d\">",
                          name.c_str(), path.c_str(), static_cast<long long>(c.fsize),
                          static_cast<unsigned long>(c.ftime), c.fattr,
                          static_cast<unsigned long>(c.doffset), c.icon, c.seq, c.filetype))
        << c.name;
    EXPECT_EQ(size_and_time_text(c.fsize, c.ftime),
              format_text("<file size=\"%lld\" time=\"%lu\"> </file>", static_cast<long long>(c.fsize),
                          static_cast<unsigned long>(c.ftime)));
  }
  EXPECT_EQ(file_index_line("a\"b", "C:\\a\"b", {1, 2, 3, 4, -1, 5, 1, 6}),
            "<file name=\"a&quot;b\" path=\"C:\\a&quot;b\" fsize=\"1\" ftime=\"2\" fattr=\"3\" "
            "doffset=\"4\" icon=\"-1\" seq=\"5\" nonselect=\"1\" filetype=\"6\">");
}

TEST_F(ItemTest, OneFileIsWrittenAsTheItemBlocksInOrder) {
  write_host_file(c_host() + "/data/a.txt", pattern_bytes(40000));
  ASSERT_EQ(std::system(("setfacl -m u:65534:r-- " + quoted(c_host() + "/data/a.txt")).c_str()), 0);
  std::vector<catalog_file_row> rows;
  job_.add_file_record = [&](const catalog_file_row& r) { rows.push_back(r); };
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\data\\a.txt"}));

  const std::vector<block> b = blocks_of(device_.bytes);
  ASSERT_GE(b.size(), 15u);
  EXPECT_EQ(b[0].tag, "NV");
  EXPECT_EQ(b[1].tag, "I=");
  EXPECT_TRUE(b[1].text().starts_with("<file name=\"a.txt\" path=\"C:\\data\\a.txt\" fsize=\"40000\" ftime=\""))
      << b[1].text();
  EXPECT_NE(b[1].text().find("\" icon=\"-1\" seq=\""), std::string::npos);
  EXPECT_TRUE(b[1].text().ends_with("\" nonselect=\"0\" filetype=\"0\">"));
  EXPECT_EQ(b[2].text(), "</file>");
  EXPECT_EQ(b[3].text(), "<data>");
  EXPECT_EQ(b[4].tag, "H{");
  EXPECT_EQ(b[4].text(), "$raw$file://C:\\data\\a.txt");
  EXPECT_EQ(utf16_text(b[5]), "C:\\data\\a.txt");
  const std::string properties = utf16_text(b[6]);
  EXPECT_TRUE(properties.starts_with("<?xml version=\"1.0\"?>\n<properties>\n<name>a.txt</name>\n"
                                     "<attributes size=\"40000\" aclsize=\""));
  EXPECT_EQ(b[7].payload, (std::vector<uint8_t>{'A', 'C', 'L', 's', 0}));
  ASSERT_EQ(b[8].payload.size(), 4u);
  const size_t acl_length = b[8].payload[0] | b[8].payload[1] << 8;
  EXPECT_NE(properties.find("aclsize=\"" + std::to_string(acl_length) + "\""), std::string::npos);
  size_t i = 9, taken = 0;
  for (; taken < acl_length; ++i) taken += b[i].payload.size();
  EXPECT_EQ(taken, acl_length);
  EXPECT_EQ(b[i].payload, (std::vector<uint8_t>{'G', 'Z', 0}));
  std::vector<uint8_t> gz;
  for (++i; b[i].tag == "##"; ++i) gz.insert(gz.end(), b[i].payload.begin(), b[i].payload.end());
  EXPECT_EQ(b[i].tag, "}F");
  EXPECT_EQ(b[i + 1].text(), "</data>");
  EXPECT_EQ(b[i + 2].tag, "E!");

  // The body is one gzip member that gzip itself inflates to the file.
  write_host_file(root_.path() + "/body.gz", gz);
  EXPECT_EQ(run_command("gzip -dc " + quoted(root_.path() + "/body.gz")),
            std::string(reinterpret_cast<const char*>(pattern_bytes(40000).data()), 40000));

  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "a.txt");
  EXPECT_EQ(rows[0].path, "C:\\data\\a.txt");
  EXPECT_TRUE(rows[0].size_and_time.starts_with("<file size=\"40000\" time=\""));
  EXPECT_TRUE(rows[0].size_and_time.ends_with("\"> </file>"));
  EXPECT_EQ(rows[0].record_id, "5f3a9c01");
  EXPECT_EQ(job_.count().files_finished, 1);
  EXPECT_EQ(job_.count().bytes_finished, 40000);
}

TEST_F(ItemTest, SmallAndEmptyFilesAreStoredAsTheyAre) {
  write_host_file(c_host() + "/s/empty", {});
  write_host_file(c_host() + "/s/small", pattern_bytes(511));
  params_.bkp_acl = 0;
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\s\\empty", "C:\\s\\small"}));
  const std::vector<block> b = blocks_of(device_.bytes);
  // Empty: path, properties, marker and straight to the item end.
  EXPECT_EQ(b[4].tag, "H{");
  EXPECT_NE(utf16_text(b[6]).find("aclsize=\"0\""), std::string::npos);
  EXPECT_EQ(b[7].payload, (std::vector<uint8_t>{'-', '-', 0}));
  EXPECT_EQ(b[8].tag, "}F");
  // Small: stored, one body block.
  EXPECT_EQ(b[16].payload, (std::vector<uint8_t>{'-', '-', 0}));
  EXPECT_EQ(b[17].payload, pattern_bytes(511));
  EXPECT_EQ(b[18].tag, "}F");
}

TEST_F(ItemTest, FoldersGoBackToTheDispatchAndMissingFilesAreReported) {
  std::filesystem::create_directories(c_host() + "/f/sub");
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\f\\sub", "C:\\f\\gone.txt"}));
  EXPECT_EQ(nested_, (std::vector<std::string>{"dirent://C:\\f\\sub"}));
  EXPECT_TRUE(saw_message("C:\\f\\gone.txt: File not found: bndplain"));
  EXPECT_EQ(job_.count().files_processed, 1);
  EXPECT_EQ(job_.count().files_finished, 0);
}

// A listed file whose path cannot be opened as it is too long (a name beyond what the host
// takes, or a whole path beyond it) is an error naming all of the path and why, not a file
// that was not there.
TEST_F(ItemTest, AFileWhosePathIsTooLongIsAnErrorNamingIt) {
  const std::string long_name = "C:\\" + std::string(300, 'n') + ".txt";
  // Names the host takes, in a path that comes to 4,080 characters: beyond the host's limit
  // once beneath the drive's folder.
  std::string deep_path = "C:";
  while (deep_path.size() < 3900) deep_path += "\\" + std::string(200, 'd');
  deep_path += "\\" + std::string(4080 - deep_path.size() - 1, 'f');
  ASSERT_GE(c_host().size() + deep_path.size(), size_t(PATH_MAX));
  for (const std::string& path : {long_name, deep_path}) {
    clear_messages();
    ASSERT_NO_FATAL_FAILURE(backup({path}));
    EXPECT_EQ(complaints(), std::vector<std::string>{"ERROR: " + path +
                                                    ": Couldn't open file, its path or a name in "
                                                    "it is too long: bndplain\n"});
    EXPECT_EQ(job_.count().files_finished, 0);
  }
  EXPECT_TRUE(job_.item_errors_seen);
}

TEST_F(ItemTest, ASymbolicLinkIsStoredAsItsTargetTextNeverReadThrough) {
  write_host_file(c_host() + "/secret.txt", pattern_bytes(10));
  std::filesystem::create_symlink("secret.txt", c_host() + "/link.txt");
  params_.bkp_acl = 1;
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\link.txt"}));
  const std::vector<block> b = blocks_of(device_.bytes);
  ASSERT_GE(b.size(), 11u);
  EXPECT_TRUE(b[1].text().starts_with("<file name=\"link.txt\" path=\"C:\\link.txt\" fsize=\"10\""))
      << b[1].text();
  EXPECT_NE(b[1].text().find(" fattr=\"1056\" "), std::string::npos) << "reparse point and archive";
  const std::string properties = utf16_text(b[6]);
  EXPECT_NE(properties.find("<attributes size=\"10\" aclsize=\"0\""), std::string::npos) << properties;
  EXPECT_NE(properties.find("reparsepoint=\"1\""), std::string::npos) << properties;
  // No ACL stream: the marker of a stored body, then the target text.
  EXPECT_EQ(b[7].payload, (std::vector<uint8_t>{'-', '-', 0}));
  EXPECT_EQ(b[8].text(), "secret.txt");
  EXPECT_EQ(b[9].tag, "}F");
}

TEST_F(ItemTest, AStopRequestStopsBeforeTheItem) {
  write_host_file(c_host() + "/x.txt", pattern_bytes(10));
  stop_after_file_ = true;
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\x.txt"}));
  EXPECT_TRUE(saw_message("bndplain: Backup stopped by user (top level)"));
  EXPECT_EQ(blocks_of(device_.bytes).size(), 2u);  // the volume header and the end
}

}  // namespace
}  // namespace qr::engine::testing
