// A file that changes while its body is read is stored as it was read, and named in a warning:
// its stored copy may be neither the old content nor the new.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine/item/item_texts.h"
#include "engine/item/tests/item_fixture.h"

namespace qr::engine::testing {
namespace {

class ChangedWhileRead : public ItemTest {};

TEST_F(ChangedWhileRead, AFileChangedAsItIsReadIsNamedInAWarning) {
  const std::string host = c_host() + "/moving.bin";
  struct change_case {
    const char* what;
    std::function<void()> change;  // done as the body's first chunk goes out
    bool warned;
  };
  const auto moved_time = [&] {
    const timespec times[2] = {{0, UTIME_OMIT}, {1'500'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  };
  const change_case cases[] = {
      {"rewritten at the same size",
       [&] {
         std::ofstream(host, std::ios::binary | std::ios::in) << std::string(200'000, 'n');
         moved_time();
       },
       true},
      {"shrunk", [&] { ASSERT_EQ(::truncate(host.c_str(), 50'000), 0); }, true},
      // Neither its size nor its write time tell this one: only the change time its descriptor
      // gives moved.
      {"rewritten at the same size with its write time put back",
       [&] {
         struct stat before {};
         ASSERT_EQ(::stat(host.c_str(), &before), 0);
         std::ofstream(host, std::ios::binary | std::ios::in) << std::string(200'000, 'p');
         const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
       },
       true},

      {"left alone", [] {}, false},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << std::string(200'000, 'o');
    // The job's pause point comes as the item begins, and then before each chunk goes out:
    // the second is inside the body, its first chunk read.
    int points = 0;
    job_.pause_point = [&] {
      if (++points == 2) c.change();
    };
    clear_messages();
    backup({"C:\\moving.bin"});
    job_.pause_point = nullptr;
    EXPECT_GE(points, 3);
    EXPECT_EQ(saw_message("neither the old nor the new content: C:\\moving.bin"), c.warned);
  }
}

}  // namespace
}  // namespace qr::engine::testing
