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
  using namespace std::string_view_literals;
  // Each text and the forms that take it: m(ade), r(ecord), c(atalogue).
  const std::pair<std::string_view, std::string_view> examples[] = {
      {"5f3a9c01", "mrc"}, {"00000000", "mrc"},
      {"ffffffff", "mrc"}, {"1a2b", "rc"},
      {"0", "rc"},         {"5f3a9c0", "rc"},
      {"zzzzzzzz", "c"},   {"version", "c"},
      {"del_info", "c"},   {"", ""},
      {"5F3A9C01", ""},    {"5f3a9c012", ""},
      {"VERSION", ""},     {"zzzzzzz", ""},
      {"..", ""},          {"../x", ""},
      {"a/b", ""},         {"a\\b", ""},
      {" 5f3a9c0", ""},    {"5f3a9c0 ", ""},
      {"5f3a\0c01"sv, ""}, {"'.OR.''='", ""}};
  for (const auto& [text, forms] : examples) {
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(is_job_key(text, job_key_form::made), forms.find('m') != forms.npos);
    EXPECT_EQ(is_job_key(text, job_key_form::record), forms.find('r') != forms.npos);
    EXPECT_EQ(is_job_key(text, job_key_form::catalogue), forms.find('c') != forms.npos);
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
