// The set reader over archives of the independent writer: what it finds, the order of its
// events and the error codes of damaged sets.

#include "plugins/legacy/set_reader.h"

#include <gtest/gtest.h>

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
};

recorded_run read_set(const duv_fixture& f, const std::string& index_folder = {}) {
  recorded_run run;
  set_reader reader(f.set_path, [&run](set_reader& r, int event, int sub) {
    run.events.emplace_back(event, sub);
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

INSTANTIATE_TEST_SUITE_P(Fixtures, readable_set,
                         ::testing::Values("dos", "dos_stream", "dir_last", "compressed",
                                           "compressed_spanning", "old_layout",
                                           "two_cartridges", "extended"));

TEST(SetReaderExtended, AVolumeWithoutFullHeadersReadsWithItsDirectoryCopy) {
  const duv_fixture f = make_fixture("extended_copy");
  EXPECT_EQ(read_set(f).error, err_no_directory_copy);
  const recorded_run run = read_set(f, f.folder + "/index");
  EXPECT_EQ(run.error, 0);
  ASSERT_EQ(run.files.size(), f.files.size());
  EXPECT_EQ(run.files[0].data, f.files[0].data);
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
