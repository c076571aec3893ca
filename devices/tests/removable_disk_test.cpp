// Sets on removable disks: spanning over three media with their prompts and Media.ID files,
// the answers to "the set file exists", a missing disk, labels taken from a medium, and eject.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_codes.h"
#include "devices/eject_volume.h"
#include "devices/local_media_device.h"
#include "devices/media_id_file.h"
#include "devices/prompt_codes.h"
#include "devices/tests/set_files_fixture.h"
#include "engine/bundle/stream_device.h"
#include "foundation/registry_values.h"
#include "platform/fs/drive_map.h"
#include "platform/security/identity.h"
#include "platform/security/thread_identity.h"

namespace qr::dev::testing {
namespace {

using catalog::testing::read_with_dbfread;
using prompt_log = std::vector<std::pair<int, std::string>>;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool medium_present() {
  fs::drive_entry e;
  return fs::find_drive(u'E', e) && e.medium_present;
}

TEST_F(SetFilesTest, SpanningOverThreeRemovableMedia) {
  const std::vector<std::string> media = {media_.make("m1"), media_.make("m2"), media_.make("m3")};
  insert_medium(media[0]);
  limit_file_size(300 * 1024);  // each disk takes one set file of 300 KiB
  prompt_log prompts;
  size_t next = 1;
  auto writing = [&](int code, const char* t1, const char*, const char*) {
    prompts.emplace_back(code, t1);
    if (code == prompt_next_disk && next < media.size()) insert_medium(media[next++]);
    return int(answer_ok);
  };
  const std::vector<uint8_t> body = pattern(700 * 1024);
  const written_set w = write_set("disk://E:\\base", 0, body, writing);
  ASSERT_EQ(w.opened, 0);
  EXPECT_EQ(w.finish, 0);
  EXPECT_FALSE(w.device_failed);
  EXPECT_EQ(prompts, (prompt_log{{prompt_next_disk, "2"}, {prompt_next_disk, "3"}}));

  // One row per medium, each linked to the job at its sequence, each labelled by its file.
  const auto rows = read_with_dbfread(db_host() / "MEDIA.DBF").live();
  const auto links = read_with_dbfread(db_host() / "MEDBKP.DBF").live();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(links.size(), 3u);
  const char* set_files[] = {"base.qk7", "base_002.qk7", "base_003.qk7"};
  for (size_t m = 0; m < 3; ++m) {
    catalog::testing::expect_columns(rows[m], {{"FILE_PTH", "Weekly"}, {"TYPE", "0"}, {"FORMAT", "1"}});
    catalog::testing::expect_columns(links[m], {{"REC_ID", key_}, {"VOL_ID", rows[m]["VOL_ID"]},
                                                {"SEQ_NO", std::to_string(m + 1)}});
    char hex[16];
    std::snprintf(hex, sizeof hex, "%lx", std::stoul(rows[m]["VOL_ID"]));
    EXPECT_EQ(slurp(media[m] + "/Media.ID"),
              "Quorlith\r\nWeekly\r\n" + std::to_string(m + 1) + "\r\n" + hex + "\r\n");
    EXPECT_TRUE(std::filesystem::exists(media[m] + "/" + set_files[m])) << m;
    EXPECT_EQ(job_.spans.medium_of(int(m + 1)), int(m + 1));
  }
  EXPECT_NE(rows[0]["VOL_ID"], rows[1]["VOL_ID"]);

  // Reading asks for each missing set file and gets the set back whole.
  insert_medium(media[0]);
  prompt_log asked;
  auto reading = [&](int code, const char* t1, const char* t2, const char*) {
    asked.emplace_back(code, std::string(t1) + "|" + t2);
    const std::string path = t1;
    for (size_t m = 0; m < 3; ++m)
      if (path == std::string("E:\\") + set_files[m]) insert_medium(media[m]);
    return int(answer_ok);
  };
  std::vector<uint8_t> back;
  ASSERT_TRUE(read_set("disk://E:\\base", back, reading));
  EXPECT_EQ(back, body);
  EXPECT_EQ(asked, (prompt_log{{prompt_missing_set_file, "E:\\base_002.qk7|[Unknown]"},
                               {prompt_missing_set_file, "E:\\base_003.qk7|[Unknown]"}}));
}

TEST_F(SetFilesTest, ExistingSetFileIsOverwrittenOnlyOnIgnore) {
  struct answer_case {
    bool sink;
    int answer;
    int opened;
    bool kept;
  } cases[] = {
      {false, 0, -2, true},           // nobody answers: cancel
      {true, answer_cancel, -2, true},
      {true, answer_abort, -1, true},
      {true, answer_ok, -1, true},    // not a button of the box
      {true, 9, -1, true},
      {true, answer_ignore, 0, false},
  };
  const std::string existing = media_.path() + "/m1/base.qk7";
  for (const answer_case& c : cases) {
    std::ofstream(existing) << "precious";
    prompt_log prompts;
    prompt_sink sink = [&](int code, const char*, const char*, const char*) {
      prompts.emplace_back(code, "");
      return c.answer;
    };
    local_media_device device(job_);
    unistr lasterr;
    const int opened = bundle::open_and_check(device, unistr("disk://E:\\base|w*0"), 0, unistr(),
                                              c.sink ? sink : prompt_sink(), lasterr);
    EXPECT_EQ(opened, c.opened) << c.answer;
    EXPECT_EQ(slurp(existing) == "precious", c.kept) << c.answer;
    if (c.sink) {
      EXPECT_EQ(prompts, (prompt_log{{prompt_set_file_exists, ""}})) << c.answer;
    }
    device.close(unistr(close_complete), 0, unistr(), nullptr);
  }
}

TEST_F(SetFilesTest, TheSetFileExistsPromptNamesTheSet) {
  std::ofstream(media_.path() + "/m1/base.qk7") << "precious";
  prompt_log prompts;
  prompt_sink sink = [&](int code, const char* text, const char*, const char*) {
    prompts.emplace_back(code, text);
    return int(answer_cancel);
  };
  local_media_device device(job_);
  unistr lasterr;
  bundle::open_and_check(device, unistr("disk://E:\\base|w*0"), 0, unistr(), sink, lasterr);
  EXPECT_EQ(prompts, (prompt_log{{prompt_set_file_exists, "E:\\base.qk7"}}));
  device.close(unistr(close_complete), 0, unistr(), nullptr);
}

TEST_F(SetFilesTest, RetryOnAnExistingSetFileChecksTheDiskAgain) {
  std::ofstream(media_.path() + "/m1/base.qk7") << "precious";
  std::vector<int> codes;
  prompt_sink sink = [&](int code, const char*, const char*, const char*) {
    codes.push_back(code);
    if (codes.size() == 1) {
      insert_medium(media_.path() + "/m1", false);  // the user takes the disk out
      return int(answer_retry);
    }
    if (code == prompt_insert_disk) {
      insert_medium(media_.path() + "/m1", true);
      return int(answer_retry);
    }
    return int(answer_abort);
  };
  local_media_device device(job_);
  unistr lasterr;
  EXPECT_EQ(bundle::open_and_check(device, unistr("disk://E:\\base|w*0"), 0, unistr(), sink, lasterr), -1);
  EXPECT_EQ(codes, (std::vector<int>{prompt_set_file_exists, prompt_insert_disk, prompt_set_file_exists}));
  EXPECT_EQ(slurp(media_.path() + "/m1/base.qk7"), "precious");
}

TEST_F(SetFilesTest, MissingDiskAndLabelsFromTheMedium) {
  insert_medium(media_.path() + "/m1", false);
  {
    local_media_device device(job_);
    unistr lasterr;
    EXPECT_EQ(bundle::open_and_check(device, unistr("disk://E:\\a|w*0"), 0, unistr(), nullptr, lasterr), -2);
    EXPECT_EQ(lasterr, lasterr_aborted);
  }
  // A label of "*" makes one from the date on a new medium...
  job_.media_label = "*";
  int asked = 0;
  prompt_sink sink = [&](int code, const char*, const char*, const char*) {
    ++asked;
    EXPECT_EQ(code, prompt_insert_disk);
    insert_medium(media_.path() + "/m1", true);
    return int(answer_retry);
  };
  ASSERT_EQ(write_set("disk://E:\\a", 0, pattern(10), sink).opened, 0);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(job_.media_label.size(), 24u);
  media_id id;
  ASSERT_TRUE(read_media_id(unistr("E:\\Media.ID"), id));
  EXPECT_EQ(id.label, job_.media_label);
  // ...and takes the medium's own label when the medium is known: no second row.
  const std::string made = job_.media_label;
  job_.media_label = "*";
  job_.job_key = "5f3a9c02";  // the next job
  ASSERT_EQ(write_set("disk://E:\\b", 0, pattern(10), sink).opened, 0);
  EXPECT_EQ(job_.media_label, made);
  EXPECT_EQ(read_with_dbfread(db_host() / "MEDIA.DBF").live().size(), 1u);
  EXPECT_EQ(read_with_dbfread(db_host() / "MEDBKP.DBF").live().size(), 2u);
  // A Media.ID written in capitals is recognised.
  std::ofstream(media_.path() + "/m1/Media.ID") << "QUORLITH\r\nX\r\n4\r\nff\r\n";
  ASSERT_TRUE(read_media_id(unistr("E:\\Media.ID"), id));
  EXPECT_EQ(id.volume_id, 0xFFu);
  EXPECT_EQ(id.sequence, 4);
}

TEST_F(SetFilesTest, EjectAfterClosing) {
  {
    local_media_device device(job_);
    device.open(unistr("disk://E:\\ej|w*0"), 0, unistr(), nullptr);
    ASSERT_EQ(device.kind(), kind_set_file);
    device.close(unistr("eject"), 0, unistr(), nullptr);
  }
  EXPECT_FALSE(medium_present());  // the emulated drive's medium is out

  // A real drive runs the configured command with the drive's folder as its last argument.
  insert_medium(media_.path() + "/m1", true);
  const std::string script = drive_.path() + "/eject.sh", marker = drive_.path() + "/ejected";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > '" + marker + "'\n";
  ::chmod(script.c_str(), 0755);
  ASSERT_EQ(registry_write_value(unistr("HKLM\\SOFTWARE\\Quorlith\\Quorkeeper\\Settings"), "EjectCommand",
                                 unistr((script + " --eject").c_str())),
            1);
  {
    local_media_device device(job_);
    device.open(unistr("disk://E:\\ej2|w*0"), 0, unistr(), nullptr);
    ASSERT_EQ(device.kind(), kind_set_file);
    device.close(unistr("e"), 0, unistr(), nullptr);
  }
  EXPECT_EQ(slurp(marker), "--eject|" + media_.path() + "/m1");
  EXPECT_TRUE(medium_present());
}

// A job thread acts as its user while it closes the set; the drive's command is the
// service's and runs with the service's ids alone.
TEST_F(SetFilesTest, TheEjectCommandRunsAsTheServiceFromAJobActingAsItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  insert_medium(media_.path() + "/m1", true);
  const std::string script = drive_.path() + "/eject.sh", marker = drive_.path() + "/ids";
  std::ofstream(script) << "#!/bin/sh\necho \"$(id -u) $(id -ru) $(id -g)\" > '" + marker + "'\n";
  ::chmod(script.c_str(), 0755);
  ASSERT_EQ(registry_write_value(unistr("HKLM\\SOFTWARE\\Quorlith\\Quorkeeper\\Settings"),
                                 "EjectCommand", unistr(script.c_str())),
            1);
  sec::identity nobody;
  ASSERT_EQ(sec::identity_of_user(65534, nobody), sec::result::ok);
  {
    const sec::identity_scope as_user(nobody);
    ASSERT_EQ(as_user.taken(), sec::result::ok);
    EXPECT_EQ(eject_volume(unistr("E:\\set.qk7")), eject_ok);
  }
  EXPECT_EQ(slurp(marker), "0 0 0\n");
}

}  // namespace
}  // namespace qr::dev::testing

namespace qr::dev::testing {
namespace {

TEST_F(SetFilesTest, CancelledMediumRequestStopsTheSet) {
  limit_file_size(100 * 1024);
  std::vector<int> codes;
  auto sink = [&](int code, const char*, const char*, const char*) {
    codes.push_back(code);
    return int(answer_cancel);
  };
  const written_set w = write_set("disk://E:\\base", 0, pattern(300 * 1024), sink);
  ASSERT_EQ(w.opened, 0);
  EXPECT_TRUE(w.cancelled);
  EXPECT_EQ(w.finish, -1);
  EXPECT_EQ(codes, std::vector<int>{prompt_next_disk});
}

TEST(SpanMediaTable, BoundedEntries) {
  span_media_table table;
  table.clear();
  EXPECT_TRUE(table.set(1, 1));
  EXPECT_TRUE(table.set(span_media_table::entries - 1, 3));
  EXPECT_FALSE(table.set(span_media_table::entries, 4));
  EXPECT_FALSE(table.set(0, 4));
  EXPECT_EQ(table.medium_of(span_media_table::entries - 1), 3);
  EXPECT_EQ(table.medium_of(span_media_table::entries), 0);
  EXPECT_EQ(table.medium_of(-5), 0);
}

TEST(Prompts, NobodyAnswersWithCancel) {
  EXPECT_EQ(raise_prompt(nullptr, prompt_next_disk, "2"), answer_cancel);
  std::string seen;
  prompt_sink sink = [&](int, const char* a, const char* b, const char* c) {
    seen = std::string(a) + "|" + b + "|" + c;
    return int(answer_retry);
  };
  EXPECT_EQ(raise_prompt(sink, prompt_insert_disk, "", nullptr, "x"), answer_retry);
  EXPECT_EQ(seen, " | |x");
  EXPECT_FALSE(overwrite_confirmed(answer_cancel));
  EXPECT_FALSE(overwrite_confirmed(answer_yes));
  EXPECT_TRUE(overwrite_confirmed(answer_ignore));
  EXPECT_FALSE(destroy_confirmed(answer_cancel));
  EXPECT_FALSE(destroy_confirmed(answer_ok));
  EXPECT_TRUE(destroy_confirmed(answer_yes));
}

}  // namespace
}  // namespace qr::dev::testing
