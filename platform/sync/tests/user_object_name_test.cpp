// Each user's desktop objects are the user's own: the names of two users never meet.

#include "platform/sync/user_object_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/sync/event.h"
#include "platform/sync/tests/object_namespace.h"

namespace qr::sync {
namespace {

class UserObjectName : public test::object_namespace_test {};

TEST_F(UserObjectName, TwoUsersGetDistinctNamesAndObjects) {
  for (const char* base : {"Quorkeeper", "QrQrMonitor", "hevQrCtrlInit", "Global\\QrQrMonitor"}) {
    EXPECT_NE(per_user_name(base, 0), per_user_name(base, 65534)) << base;
    EXPECT_NE(per_user_name(base, 1), per_user_name(base, 11)) << base;
  }
  EXPECT_EQ(per_user_name("hevQrCtrlInit", 1000), "hevQrCtrlInit.u1000");
  EXPECT_EQ(per_user_name("Global\\QrQrMonitor", 1000), per_user_name("QrQrMonitor", 1000));
  EXPECT_EQ(per_user_name("QrQrMonitor"), per_user_name("QrQrMonitor", ::getuid()));

  // One user's ready event is not another's.
  event mine, theirs;
  ASSERT_EQ(mine.create(per_user_name("hevQrCtrlInit", 0), reset_mode::manual, false),
            status::ok);
  EXPECT_EQ(theirs.open(per_user_name("hevQrCtrlInit", 65534)), status::not_found);
  EXPECT_EQ(theirs.open(per_user_name("hevQrCtrlInit", 0)), status::ok);
}

}  // namespace
}  // namespace qr::sync
