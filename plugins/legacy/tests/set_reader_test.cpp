// The set reader over archives of the independent writer: what it finds, the order of its
// events and the error codes of damaged sets.

#include "plugins/legacy/set_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "plugins/legacy/legacy_errors.h"
#include "plugins/legacy/tests/duv_fixture.h"

namespace qr::legacyset {
namespace {

using testing::duv_fixture;
using testing::make_fixture;
using testing::manifest_file;

struct recorded_run {
  int error = 0;
  std::vector<manifest_file> files;
  std::vector<std::pair<int, int>> events;
  std::vector<uint8_t> stream;
  // Each entry of a directory section: the folders above it and its name.
  std::vector<std::string> directory;
};

recorded_run read_set(const duv_fixture& f, const std::string& index_folder = {},
                      bool build_tree = false) {
  recorded_run run;
  set_reader reader(f.set_path, [&run](set_reader& r, int event, int sub) {
    run.events.emplace_back(event, sub);
    if (event == ev_directory_section && sub == 1) run.directory.push_back(r.path() + r.entry().name);
    if (r.section() != section_data) return 0;
    if (event == ev_file && sub == 0 &&
        (r.entry().attributes & (attr_directory | attr_volume_label)) == 0)
      run.files.push_back({r.path() + r.entry().name, {}});
    if (event == ev_contents && sub == 1 && !run.files.empty())
      run.files.back().data.insert(run.files.back().data.end(), r.chunk(),
                                   r.chunk() + r.chunk_length());
    if (event == ev_stream && sub == 1)
      run.stream.insert(run.stream.end(), r.chunk(), r.chunk() + r.chunk_length());
    return 0;
  }, index_folder);
  reader.set_build_tree(build_tree);
  run.error = reader.run();
  return run;
}

class readable_set : public ::testing::TestWithParam<const char*> {};

TEST_P(readable_set, FindsEveryFileOfItsManifest) {
  const duv_fixture f = make_fixture(GetParam());
  const recorded_run run = read_set(f);
  EXPECT_EQ(run.error, 0) << legacy_error_text(run.error);
  ASSERT_EQ(run.files.size(), f.files.size());
  for (size_t i = 0; i < f.files.size(); ++i) {
    EXPECT_EQ(run.files[i].path, f.files[i].path);
    EXPECT_EQ(run.files[i].data, f.files[i].data) << f.files[i].path;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, readable_set, ::testing::ValuesIn(testing::readable_fixtures));

// The data section of this volume holds only zeros where its entries' headers belong: the
// names, sizes and lengths come from the copy.
TEST(SetReaderExtended, AVolumeWithoutFullHeadersReadsWithItsDirectoryCopy) {
  const duv_fixture f = make_fixture("extended_copy");
  EXPECT_EQ(read_set(f).error, err_no_directory_copy);
  const recorded_run run = read_set(f, f.folder + "/index");
  EXPECT_EQ(run.error, 0) << legacy_error_text(run.error);
  ASSERT_EQ(run.files.size(), f.files.size());
  for (size_t i = 0; i < f.files.size(); ++i) {
    EXPECT_EQ(run.files[i].path, f.files[i].path);
    EXPECT_EQ(run.files[i].data, f.files[i].data) << f.files[i].path;
  }
}

// Where the copy ends, the header bytes stay as the volume has them: here zeros, which make
// no entry.
TEST(SetReaderExtended, ACopyThatEndsEarlyLeavesTheVolumesOwnBytes) {
  const duv_fixture f = make_fixture("extended_copy");
  const std::string copy = f.folder + "/index/42A59603.113";
  ASSERT_EQ(::truncate(copy.c_str(), 256 + 100), 0);
  const recorded_run run = read_set(f, f.folder + "/index");
  EXPECT_NE(run.error, 0);
  EXPECT_TRUE(run.files.empty());
}

// The directory section lists the root's entries, then each folder's: the tree gives every
// entry its folders back.
TEST(SetReaderDirectory, EntriesOfTheDirectorySectionGetTheirFolders) {
  const std::vector<std::string> dos = {"C:\\DOCS", "C:\\BIG.BIN", "C:\\DOCS\\README.TXT",
                                        "C:\\DOCS\\EMPTY.DAT", "C:\\DOCS\\SUB",
                                        "C:\\DOCS\\SUB\\TEXT.TXT"};
  // These entries close no listing: all of them are the root's.
  const std::vector<std::string> extended = {"", "PROJ", "README.TXT", "EMPTY.DAT", "TEXT.TXT"};
  const struct {
    const char* fixture;
    const std::vector<std::string>& entries;
  } cases[] = {{"dos", dos}, {"dir_last", dos}, {"two_cartridges_dir_last", dos},
               {"compressed", dos}, {"extended_marked", extended},
               {"two_cartridges_extended", extended}};
  for (const auto& c : cases) {
    const duv_fixture f = make_fixture(c.fixture);
    const recorded_run run = read_set(f, {}, true);
    EXPECT_EQ(run.error, 0) << c.fixture << ": " << legacy_error_text(run.error);
    EXPECT_EQ(run.directory, c.entries) << c.fixture;
    // Without the tree the entries are read but not reported.
    EXPECT_TRUE(read_set(f).directory.empty()) << c.fixture;
  }
}

// The sections in the order a volume holds them: a directory-last volume reports its data
// section first; a directory-first volume without directory bytes still opens and closes its
// directory section.
TEST(SetReaderDirectory, SectionsAreReportedInTheVolumesOrder) {
  const std::vector<std::pair<int, int>> directory_last = {{2, 0}, {5, 0}, {5, 2}, {4, 0},
                                                           {4, 2}, {2, 2}, {1, 2}};
  const std::vector<std::pair<int, int>> directory_first = {{2, 0}, {4, 0}, {4, 2}, {5, 0},
                                                            {5, 2}, {2, 2}, {1, 2}};
  for (const auto& [fixture, expected] :
       {std::pair{"dir_last", directory_last}, std::pair{"extended", directory_first}}) {
    const recorded_run run = read_set(make_fixture(fixture), {}, true);
    std::vector<std::pair<int, int>> sections;
    for (const auto& e : run.events)
      if ((e.first <= ev_data_section && e.first != 3) && e.second != 1) sections.push_back(e);
    EXPECT_EQ(sections, expected) << fixture;
  }
}

TEST(SetReaderExtended, StreamsOfOtherTypesArePassedOver) {
  const duv_fixture f = make_fixture("extended");
  const recorded_run run = read_set(f);
  ASSERT_FALSE(run.files.empty());
  EXPECT_EQ(run.files[0].path, "PROJ\\README.TXT");
  EXPECT_EQ(run.files[0].data, (std::vector<uint8_t>{'a', 'b', '\n'}));
}

class damaged_set : public ::testing::TestWithParam<const char*> {};

TEST_P(damaged_set, EndsWithItsErrorCode) {
  const duv_fixture f = make_fixture(std::string("damaged_") + GetParam());
  const recorded_run run = read_set(f);
  EXPECT_EQ(run.error, f.error) << legacy_error_text(run.error);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, damaged_set,
                         ::testing::Values("signature", "enciphered", "compression", "vendor",
                                           "extended", "truncated", "missing_next",
                                           "wrong_sequence", "lying_size", "section_type",
                                           "header_length"));

TEST(SetReaderEvents, OneFileRaisesPathEntryContentsAndEnds) {
  const duv_fixture f = make_fixture("dos");
  const recorded_run run = read_set(f);
  // The events of README.TXT (three bytes): from its path to the end of its entry.
  std::vector<std::pair<int, int>> file_events;
  bool in_file = false;
  int files_seen = 0;
  for (const auto& e : run.events) {
    if (e == std::pair{6, 0}) in_file = ++files_seen == 3;
    if (in_file) file_events.push_back(e);
    if (in_file && e == std::pair{6, 2}) break;
  }
  const std::vector<std::pair<int, int>> expected = {{6, 0}, {7, 0}, {8, 0}, {8, 1},
                                                     {8, 2}, {7, 2}, {6, 2}};
  EXPECT_EQ(file_events, expected);
}

TEST(SetReaderEvents, AnEmptyFileEndsItsContentsAtOnce) {
  const duv_fixture f = make_fixture("dos");
  const recorded_run run = read_set(f);
  // EMPTY.DAT is the fourth entry: its size is exactly that of its own fields.
  std::vector<std::pair<int, int>> file_events;
  int files_seen = 0;
  for (const auto& e : run.events) {
    if (e == std::pair{6, 0}) ++files_seen;
    if (files_seen == 4) file_events.push_back(e);
  }
  const std::vector<std::pair<int, int>> expected = {{6, 0}, {7, 0}, {8, 0}, {8, 2}, {7, 2}, {6, 2}};
  EXPECT_EQ(file_events, expected);
}

// TEXT.TXT of this volume has a type-4 section with three times and, after it, a type-2
// section with a later one: the first recorded section's times win, and the fourth time is
// the first.
TEST(SetReaderEvents, TimesComeFromTheFirstRecordedSection) {
  const duv_fixture f = make_fixture("extended_marked");
  directory_entry text;
  set_reader reader(f.set_path, [&text](set_reader& r, int event, int sub) {
    if (event == ev_file && sub == 0 && r.entry().name == "TEXT.TXT") text = r.entry();
    return 0;
  });
  ASSERT_EQ(reader.run(), 0);
  ASSERT_EQ(text.name, "TEXT.TXT");
  // Section times one and two minutes after the first: DOS minutes count in steps of 32.
  EXPECT_EQ(text.dos_date[1], text.dos_date[0]);
  EXPECT_EQ(text.dos_time[1], text.dos_time[0] + 32);
  EXPECT_EQ(text.dos_time[2], text.dos_time[0] + 64);
  EXPECT_EQ(text.dos_time[3], text.dos_time[0]);
  EXPECT_EQ(text.attributes, uint32_t{attr_archive});
}

TEST(SetReaderEvents, ExtraStreamArrivesBetweenItsBeginAndEnd) {
  const duv_fixture f = make_fixture("dos_stream");
  const recorded_run run = read_set(f);
  ASSERT_EQ(run.stream.size(), 100u);
  for (size_t i = 0; i < run.stream.size(); ++i) EXPECT_EQ(run.stream[i], i);
  bool seen_begin = false, seen_end = false;
  for (const auto& e : run.events) {
    if (e == std::pair{9, 0}) seen_begin = true;
    if (e == std::pair{9, 1}) {
      EXPECT_TRUE(seen_begin && !seen_end);
    }
    if (e == std::pair{9, 2}) seen_end = true;
  }
  EXPECT_TRUE(seen_end);
}

TEST(SetReaderEvents, AStoppingCallbackEndsTheRunWithoutAnError) {
  const duv_fixture f = make_fixture("dos");
  int calls = 0;
  set_reader reader(f.set_path, [&calls](set_reader&, int, int) { return ++calls == 3 ? -1 : 0; });
  EXPECT_EQ(reader.run(), 0);
  EXPECT_TRUE(reader.stopped());
  EXPECT_EQ(calls, 3);
}

TEST(SetReaderEvents, AMissingArchiveIsNotTheNextVolume) {
  set_reader reader("/nonexistent/folder/SET.DUV", nullptr);
  EXPECT_EQ(reader.run(), err_not_next_volume);
  set_reader unnamed("SET.DUV", nullptr);
  EXPECT_EQ(unnamed.run(), err_archive_name);
}

}  // namespace
}  // namespace qr::legacyset
