// What a member's disc job keeps in her stage (the program folder's Buffered/<key>, hers):
// her own set files, and nothing of another user's. A session appended to a disc carries the
// earlier sessions' files on; a file whose records need a continuation area is written again,
// from a copy of its data read off the disc, and the image's cache names every file of the
// session. Both are the service's alone, so the member reads neither another's data nor the
// names of another's private files there, and the carried file still reads whole on the disc.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <vector>

#include "service/tests/installed_set_owner_fixture.h"

namespace qr::host {
namespace {

// Watches the stages' folder for the stage of a job to come, and in it for a file written
// whole: the image's cache, which the write makes after the copies of earlier data.
class stage_watch {
 public:
  explicit stage_watch(const std::string& stages)
      : stages_(stages), watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    ::inotify_add_watch(watch_, stages.c_str(), IN_CREATE);
  }
  ~stage_watch() { ::close(watch_); }
  stage_watch(const stage_watch&) = delete;
  stage_watch& operator=(const stage_watch&) = delete;

  // Waits (a hang guard of two minutes) until the stage `key` holds a file ending in `ending`
  // written and closed; whether it came.
  bool written(const std::string& key, const std::string& ending) {
    for (int waits = 0; waits < 1200; ++waits) {
      pollfd p{watch_, POLLIN, 0};
      ::poll(&p, 1, 100);
      alignas(inotify_event) char events[8192];
      for (ssize_t got; (got = ::read(watch_, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          at += ssize_t(sizeof(inotify_event) + event->len);
          const std::string name = event->len ? event->name : "";
          if ((event->mask & IN_CREATE) && name == key)
            ::inotify_add_watch(watch_, (stages_ + "/" + key).c_str(), IN_CLOSE_WRITE);
          else if ((event->mask & IN_CLOSE_WRITE) && name.size() > ending.size() &&
                   name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return true;
        }
      }
    }
    return false;
  }

 private:
  std::string stages_;
  int watch_;
};

// An operator's private file of a long name (its Rock Ridge records need a continuation
// area) on the disc; a member's disc backup appends a session. While her job holds the copy
// of that file's data in her stage (the drive's next command held by its lock), she reads
// nothing of the file there, nor the cache of the image; the job completes, and the newest
// session still holds the operator's file whole, hers alone to read. Before, the copy and the
// cache were the member's own files.
TEST_F(InstalledDiscSetOwners, AMembersAppendedSessionLeavesNothingOfAnothersInHerStage) {
  const std::string mine = work_ + "/operator";
  fsys::create_directories(mine);
  ASSERT_EQ(::chown(mine.c_str(), uid("qroperator"), users_gid()), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  const std::string name = std::string(200, 'n') + ".txt";
  // Larger than the write's buffer: the image is still being read, the copy and the cache
  // still there, while the drive's commands are held.
  std::string secret;
  for (int line = 0; line < 500000; ++line) secret += "OPERATOR SECRET\n";
  ASSERT_NO_FATAL_FAILURE(write_as("qroperator", mine + "/" + name, secret, "600"));
  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
  ASSERT_EQ(call("CdClearIsoImage", "", "qroperator").status, 0);
  ASSERT_EQ(answer("CdInsertIsoItem",
                   "\"string:\\" + name + "\" \"string:" + on_c(mine + "/" + name) + "\"",
                   "qroperator"),
            1);
  ASSERT_EQ(answer("CdWriteCD", "string:Quorlith", "qroperator"), 1);
  ASSERT_EQ(write_end(), 4);
  load();

  stage_watch watch(home_ + "/Buffered");
  const handed_job handed =
      hand_over("qrmember1", "", script("backup", disc(), selection_of("qrmember1")));
  ASSERT_TRUE(handed.started) << handed.output;
  const std::string stage = home_ + "/Buffered/" + handed.key;
  ASSERT_TRUE(watch.written(handed.key, ".isf")) << "the job wrote no image cache in its stage";
  {
    // The drive's next command waits for its lock while she looks.
    const int lock = ::open((writer_ + "/lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(lock, F_OFD_SETLKW, &whole), 0);
    // The copies of earlier data, as the write holds them.
    std::vector<struct stat> copies;
    for (const auto& entry : fsys::directory_iterator(stage)) {
      struct stat st {};
      if (entry.path().string().ends_with(".isf.1") && ::stat(entry.path().c_str(), &st) == 0)
        copies.push_back(st);
    }
    const command_result seen = as("qrmember1", "cat " + stage + "/*.isf* 2>&1 | head -c 100000");
    ::close(lock);
    EXPECT_EQ(seen.output.find("OPERATOR SECRET"), std::string::npos) << seen.output.substr(0, 200);
    EXPECT_EQ(seen.output.find(std::string(60, 'n')), std::string::npos) << seen.output.substr(0, 200);
    ASSERT_EQ(copies.size(), 1u) << "the job holds no copy of the earlier file";
    EXPECT_NE(copies[0].st_uid, uid("qrmember1"));
  }
  ASSERT_TRUE(engine_free());
  const std::string log = newest_log();
  EXPECT_NE(log.find("0 error(s)"), std::string::npos) << log;

  // The view shows the file by its Joliet name, the first 64 characters of its name.
  load();
  const std::string shown = view_ + "/" + name.substr(0, 60) + ".txt";
  EXPECT_EQ(as("qroperator", "cat " + shown).output, secret);
  EXPECT_NE(as("qrmember1", "cat " + shown).status, 0);
}

}  // namespace
}  // namespace qr::host
