// Job keys: which texts each reader takes, and the key a time makes. The forms are what the
// stored files hold (run copies, stages and schedules take made keys only; a set's record
// also a tape's short set id; the catalogue its special rows besides), so a form that took
// one text more or less would lose or admit a stored entry.

#include "foundation/job_key.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace qr {
namespace {

TEST(JobKey, EachFormTakesItsOwnTexts) {
  struct example {
    std::string_view text;
    bool made, record, catalogue;
  };
  using namespace std::string_view_literals;
  const example examples[] = {
      {"5f3a9c01", true, true, true},
      {"00000000", true, true, true},
      {"ffffffff", true, true, true},
      {"1a2b", false, true, true},
      {"0", false, true, true},
      {"5f3a9c0", false, true, true},
      {"zzzzzzzz", false, false, true},
      {"version", false, false, true},
      {"del_info", false, false, true},
      {"", false, false, false},
      {"5F3A9C01", false, false, false},
      {"5f3a9c012", false, false, false},
      {"VERSION", false, false, false},
      {"zzzzzzz", false, false, false},
      {"..", false, false, false},
      {"../x", false, false, false},
      {"a/b", false, false, false},
      {"a\\b", false, false, false},
      {" 5f3a9c0", false, false, false},
      {"5f3a9c0 ", false, false, false},
      {"5f3a\0c01"sv, false, false, false},
      {"'.OR.''='", false, false, false},
  };
  for (const example& e : examples) {
    SCOPED_TRACE(std::string(e.text));
    EXPECT_EQ(is_job_key(e.text, job_key_form::made), e.made);
    EXPECT_EQ(is_job_key(e.text, job_key_form::record), e.record);
    EXPECT_EQ(is_job_key(e.text, job_key_form::catalogue), e.catalogue);
  }
}

TEST(JobKey, SpecialKeysAreTheCataloguesOwnRows) {
  for (const std::string_view key : {key_version, key_system_state, key_pack_marker, key_no_run}) {
    EXPECT_TRUE(is_special_key(key)) << key;
    EXPECT_TRUE(is_job_key(key, job_key_form::catalogue)) << key;
  }
  for (const std::string_view key : {"5f3a9c01", "1a2b", "VERSION", ""})
    EXPECT_FALSE(is_special_key(key)) << key;
}

TEST(JobKey, ATimeMakesEightLowerCaseDigitsOfItsLowWord) {
  const std::pair<int64_t, std::string_view> examples[] = {{0, "00000000"},
                                                           {0x1a2b, "00001a2b"},
                                                           {0x5f3a9c01, "5f3a9c01"},
                                                           {0xffffffffLL, "ffffffff"},
                                                           {0x100000001LL, "00000001"},
                                                           {-1, "ffffffff"}};
  for (const auto& [seconds, key] : examples) {
    EXPECT_EQ(job_key_of(seconds), key) << seconds;
    EXPECT_TRUE(is_job_key(job_key_of(seconds), job_key_form::made)) << seconds;
  }
}

}  // namespace
}  // namespace qr
