// Who may take back, import, erase and overwrite which set or medium, and change a set's rows:
// the table of uses against callers of each role and sets of each kind of owner; the refusals
// name the set and say why; the recorded owner is found under the spellings a medium gives.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/job_owners.h"
#include "engine/set_rights.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine {
namespace {

constexpr uint32_t her = 1001, another = 1002;

const caller_roles member{her, false, false};
const caller_roles operator_role{her, true, false};
const caller_roles administrator{her, false, true};

const owned_set hers{"6a3c0001", her};
const owned_set anothers{"6a3c0002", another};
const owned_set unknown{"6a3c0003", std::nullopt};
const owned_set no_set{"", std::nullopt};

struct rights_case {
  const char* name;
  caller_roles caller;
  set_use use;
  std::vector<owned_set> sets;
  set_refusal expected;
  const char* refused_key;
};

TEST(SetRights, TheTableOfUsesDecidesForEachRoleAndOwner) {
  const rights_case cases[] = {
      {"a member restores her own", member, set_use::restore, {hers}, set_refusal::none, ""},
      {"a member restores another's", member, set_use::restore, {anothers},
       set_refusal::anothers, "6a3c0002"},
      {"a member verifies a set no record names", member, set_use::verify, {unknown},
       set_refusal::unknown, "6a3c0003"},
      {"a member imports a set no record names", member, set_use::import_set, {unknown},
       set_refusal::unknown, "6a3c0003"},
      {"an operator restores another's", operator_role, set_use::restore, {anothers},
       set_refusal::none, ""},
      {"an operator imports a set no record names", operator_role, set_use::import_set,
       {unknown}, set_refusal::none, ""},
      {"an administrator verifies another's", administrator, set_use::verify, {anothers},
       set_refusal::none, ""},
      {"a member erases a blank disc", member, set_use::erase_medium, {}, set_refusal::none, ""},
      {"a member erases a disc of her own sets", member, set_use::erase_medium, {hers, hers},
       set_refusal::none, ""},
      {"a member erases a disc holding another's set beside hers", member,
       set_use::erase_medium, {hers, anothers}, set_refusal::anothers, "6a3c0002"},
      {"a member writes over a tape holding data that is no set", member,
       set_use::overwrite_medium, {hers, no_set}, set_refusal::unknown, ""},
      {"an operator writes over a tape of another's", operator_role, set_use::overwrite_medium,
       {anothers, unknown}, set_refusal::none, ""},
      {"a member changes her own set's rows", member, set_use::change_rows, {hers},
       set_refusal::none, ""},
      {"an operator changes another's set's rows", operator_role, set_use::change_rows,
       {anothers}, set_refusal::anothers, "6a3c0002"},
      {"an administrator changes another's set's rows", administrator, set_use::change_rows,
       {anothers}, set_refusal::none, ""},
  };
  for (const rights_case& c : cases) {
    SCOPED_TRACE(c.name);
    const set_verdict verdict = judge(c.caller, c.use, c.sets);
    EXPECT_EQ(verdict.refusal, c.expected);
    EXPECT_EQ(verdict.key, c.refused_key);
  }
}

TEST(SetRights, ARefusalNamesTheSetWhereItLiesAndWhy) {
  EXPECT_EQ(refusal_text(set_use::restore, {set_refusal::anothers, "6a3c0002"}, "the tape in T1"),
            "The set 6a3c0002 on the tape in T1 belongs to another user: only its own user, an "
            "operator or an administrator may restore it, and nothing of it was read");
  EXPECT_EQ(refusal_text(set_use::import_set, {set_refusal::unknown, "6a3c0003"}, "the tape in T1"),
            "The set 6a3c0003 on the tape in T1 is not one the catalogue records a user for: only "
            "an operator or an administrator may import it, and nothing of it was read");
  EXPECT_EQ(refusal_text(set_use::verify, {set_refusal::unknown, ""}, "the disc F:\\x.qk7"),
            "The set on the disc F:\\x.qk7 names no key in its header: only an operator or an "
            "administrator may verify it, and nothing of it was read");
  EXPECT_EQ(refusal_text(set_use::erase_medium, {set_refusal::anothers, "6a3c0002"}, "the disc in F:"),
            "The disc in F: holds the set 6a3c0002 of another user: only an operator or an "
            "administrator may erase a medium that holds sets not the caller's own, and nothing "
            "was written to it");
  EXPECT_EQ(refusal_text(set_use::overwrite_medium, {set_refusal::unknown, ""}, "the tape in the drive"),
            "The tape in the drive holds what is no set the catalogue records a user for: only an "
            "operator or an administrator may write over a medium that holds sets not the "
            "caller's own, and nothing was written to it");
  EXPECT_EQ(refusal_text(set_use::restore, {}, "the tape"), "");
}

// A tape gives a set's id without its leading zeros, a set's header and the catalogue with
// them: each finds the one record.
TEST(SetRights, TheRecordedOwnerIsFoundUnderEverySpellingOfTheKey) {
  qr::testing::temp_folder folder;
  ::setenv("QR_REGISTRY_ROOT", folder.make("registry").c_str(), 1);
  ASSERT_TRUE(record_owner({"0a3c0001"}, "", her));
  ASSERT_TRUE(record_owner({"b3c0002"}, "", another));
  EXPECT_EQ(recorded_set("0a3c0001").owner, her);
  EXPECT_EQ(recorded_set("a3c0001").owner, her);
  EXPECT_EQ(recorded_set("0b3c0002").owner, another);
  EXPECT_EQ(recorded_set("0c3c0003").owner, std::nullopt);
  EXPECT_EQ(recorded_set("not a key").owner, std::nullopt);
  ::unsetenv("QR_REGISTRY_ROOT");
}

// A key is open to a user's job unless another user's set is recorded under it, or a shared
// medium was found to hold a set of it no record names a user for (under any spelling); a set
// found so stays nobody's, and becomes its importer's when she is recorded.
TEST(SetRights, AKeyOfAnothersSetOrOfASetFoundWithNoUserIsOpenToNoJob) {
  qr::testing::temp_folder folder;
  ::setenv("QR_REGISTRY_ROOT", folder.make("registry").c_str(), 1);
  ASSERT_TRUE(record_owner({"0a3c0001"}, "", her));
  note_set_found({"a3c0002", std::nullopt});
  note_set_found({"a3c0001", her});  // recorded already: stays hers alone
  EXPECT_TRUE(key_open_to("0a3c0001", her));
  EXPECT_FALSE(key_open_to("0a3c0001", another));
  EXPECT_FALSE(key_open_to("0a3c0002", her));
  EXPECT_FALSE(key_open_to("a3c0002", another));
  EXPECT_EQ(recorded_set("0a3c0002").owner, std::nullopt);
  EXPECT_TRUE(key_open_to("0a3c0003", her));
  ASSERT_TRUE(record_owner({"a3c0002"}, "", another));
  EXPECT_TRUE(key_open_to("0a3c0002", another));
  EXPECT_FALSE(key_open_to("0a3c0002", her));
  ::unsetenv("QR_REGISTRY_ROOT");
}

}  // namespace
}  // namespace qr::engine
