// Names, lifetimes and permissions of named objects within one process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/object_name.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/tests/object_namespace.h"
#include "platform/sync/wait.h"

namespace qr::sync {
namespace {

class NamedObjects : public test::object_namespace_test {
 protected:
  // The file behind an object name.
  static std::string file_of(const std::string& name) {
    return own_object_folder() + "/" + object_file_name(name);
  }
  static bool file_exists(const std::string& name) {
    struct stat st;
    return stat(file_of(name).c_str(), &st) == 0;
  }
};

TEST_F(NamedObjects, SecondCreateOpensTheSameObject) {
  event first, second;
  ASSERT_EQ(first.create("ev", reset_mode::manual, false), status::ok);
  ASSERT_EQ(second.create("Global\\ev", reset_mode::automatic, true), status::already_exists);
  EXPECT_EQ(wait_one(second, 0), wait_timeout);  // the existing state and mode stay
  first.set();
  EXPECT_EQ(wait_one(second, 0), wait_object_0);
  EXPECT_EQ(wait_one(second, 0), wait_object_0);  // still manual reset
}

TEST_F(NamedObjects, ExistsWhileAnyHandleHoldsIt) {
  event a;
  ASSERT_EQ(a.create("ev", reset_mode::manual, false), status::ok);
  event b = a;  // a duplicate handle
  a.close();
  event c;
  EXPECT_EQ(c.open("ev"), status::ok);
  b.close();
  c.close();
  EXPECT_EQ(c.open("ev"), status::not_found);
  EXPECT_FALSE(file_exists("ev"));
  EXPECT_EQ(c.create("ev", reset_mode::manual, false), status::ok);  // a new object
}

TEST_F(NamedObjects, OneNamespaceForEveryKind) {
  event ev;
  ASSERT_EQ(ev.create("thing", reset_mode::manual, false), status::ok);
  mutex m;
  semaphore s;
  file_mapping f;
  EXPECT_EQ(m.create("thing", false), status::wrong_type);
  EXPECT_EQ(s.open("thing"), status::wrong_type);
  EXPECT_EQ(f.create("thing", 16), status::wrong_type);
  EXPECT_FALSE(m.valid());
}

TEST_F(NamedObjects, NamespacesDoNotMeet) {
  event ev;
  ASSERT_EQ(ev.create("ev", reset_mode::manual, false), status::ok);
  setenv("QR_OBJECT_NAMESPACE", (space() + "-other").c_str(), 1);
  event other;
  EXPECT_EQ(other.open("ev"), status::not_found);
}

TEST_F(NamedObjects, MappingIsZeroFilledWhenNew) {
  file_mapping a;
  ASSERT_EQ(a.create("map", 10000), status::ok);
  ASSERT_EQ(a.size(), 10000u);
  const auto* bytes = static_cast<const unsigned char*>(a.data());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  std::memset(a.data(), 0xAB, a.size());

  file_mapping b;
  ASSERT_EQ(b.create("map", 50), status::already_exists);
  EXPECT_EQ(b.size(), 10000u);  // an existing mapping keeps its own size
  EXPECT_EQ(static_cast<unsigned char*>(b.data())[9999], 0xAB);
  a.close();
  b.close();
  ASSERT_EQ(a.create("map", 10000), status::ok);
  EXPECT_EQ(static_cast<unsigned char*>(a.data())[9999], 0);  // the last holder took it away
}

// Nobody but the owner, and the group only where the owner lets it read: an object the group
// may write is no longer made at all.
TEST_F(NamedObjects, ObjectsAreOpenToTheirOwnerOnly) {
  set_object_group(int(getegid()));
  event ev, watched;
  ASSERT_EQ(ev.create("private", reset_mode::manual, false), status::ok);
  ASSERT_EQ(watched.create("watched", reset_mode::manual, false, group_access::read), status::ok);
  set_object_group(-1);
  struct stat st;
  ASSERT_EQ(stat(file_of("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  ASSERT_EQ(stat(file_of("watched").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_gid, getegid());
  // The folder is the user's, and nobody else may make a name in it.
  ASSERT_EQ(stat(own_object_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST_F(NamedObjects, RefusesAnObjectOpenToEveryone) {
  // A held object file that lets other users in (the write lock stands in for its holder):
  // none of ours.
  const std::string path = file_of("planted");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  fchmod(fd, 0666);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  event ev;
  EXPECT_EQ(ev.create("planted", reset_mode::manual, false), status::access_denied);
  EXPECT_EQ(ev.open("planted"), status::access_denied);
  EXPECT_EQ(ev.open_to_watch("planted"), status::access_denied);
  close(fd);
  unlink(path.c_str());
}

TEST_F(NamedObjects, OpenOfAnUnheldLeftoverFindsNothingAndTidiesUp) {
  const int fd = open(file_of("leftover").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  event ev;
  EXPECT_EQ(ev.open("leftover"), status::not_found);
  EXPECT_FALSE(file_exists("leftover"));
}

TEST_F(NamedObjects, RefusesNamesTooLong) {
  event ev;
  EXPECT_EQ(ev.create(std::string(max_object_name + 1, 'x'), reset_mode::manual, false),
            status::invalid_name);
  EXPECT_EQ(ev.open(""), status::not_found);
}

}  // namespace
}  // namespace qr::sync
