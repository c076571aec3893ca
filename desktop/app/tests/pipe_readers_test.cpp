// The desktop's readers of files that someone may have replaced by a pipe (the shared logs
// history, a file the user picked): each comes back at once and says what stands there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "desktop/app/log_history.h"
#include "desktop/app/private_file.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "platform/fs/tests/pipe_release.h"

namespace qr::desktop {
namespace {

class PipeReaders : public DesktopFixture {};

TEST_F(PipeReaders, EachReaderRefusesAPipeAtOnceNamingIt) {
  const std::string pipe = program_ + "/logs.db";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0660), 0);
  struct reader {
    const char* name;
    // What the reader tells the user; empty when it says nothing.
    std::function<std::string()> read;
  } readers[] = {
      {"logs view",
       [&] {
         bool opened = true;
         std::string problem;
         const bool empty = read_log_history(pipe, opened, &problem).empty();
         return empty && !opened ? problem : std::string("read as a history");
       }},
      {"private file", [&] {
         std::string bytes;
         return read_failure_text(read_private_file(pipe, bytes), pipe);
       }},
  };
  for (const reader& r : readers) {
    SCOPED_TRACE(r.name);
    bool waited = false;
    const std::string told = qr::testing::read_bounded(pipe, r.read, waited);
    EXPECT_FALSE(waited) << "the reader waited on the pipe";
    EXPECT_NE(told.find(pipe + " is "), std::string::npos) << told;
  }
}

}  // namespace
}  // namespace qr::desktop
