// The erase steps over a disc that answers as a test says: the outcome of each start, the
// no-disc prompt's repeat, a disc that cannot be erased, and the poll to the end.
#include "desktop/devices/erase_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qr::desktop::devices {
namespace {

// A disc whose answers are plain fields, set by a test before or between steps. The defaults
// describe a disc that erases without trouble. Opening, erasing and ejecting are logged in order
// in calls; the queries are not logged, so they do not disturb comparisons of that list.
class scripted_disc : public disc_access {
 public:
  bool opens = true, loaded = true, rewritable = true, starts = true, status = true;
  bool signalled = false, failed = false;
  // Index of the one disc information entry that is reported as set; the not-erasable text is
  // chosen from it.
  int media_entry = 33;
  std::vector<std::string> calls;
  std::string text = "Erasing";

  bool OpenDrive(int drive) override {
    calls.push_back("open " + std::to_string(drive));
    return opens;
  }
  bool IsMediaLoaded() override { return loaded; }
  bool IsDiscReWritable() override { return rewritable; }
  bool EraseDisc(bool quick) override {
    calls.push_back(quick ? "erase quick" : "erase full");
    return starts;
  }
  void GetDiscInfo(int, int info[48]) override {
    // Everything is cleared to -1 first, so that exactly one entry remains set afterwards.
    for (int i = 0; i < 48; ++i) info[i] = -1;
    info[media_entry] = 1;
  }
  bool Eject() override {
    calls.push_back("eject");
    return true;
  }
  int64_t GetDiscFreeSpace() override { return 0; }
  std::string status_text() override { return text; }
  bool last_write_failed() override { return failed; }
  bool open_completion() override { return status; }
  bool completion_signalled() override { return signalled; }
};

// The first five cases each make one answer fail, in the order the flow needs them, and the last
// lets all succeed.
TEST(EraseFlow, EachStartEndsInItsStep) {
  const struct {
    bool opens, loaded, rewritable, starts, status;
    erase_step step;
  } cases[] = {
      {false, true, true, true, true, erase_step::open_failed},
      {true, false, true, true, true, erase_step::insert_disc},
      {true, true, false, true, true, erase_step::not_erasable},
      {true, true, true, false, true, erase_step::erase_refused},
      {true, true, true, true, false, erase_step::no_status},
      {true, true, true, true, true, erase_step::erasing},
  };
  for (const auto& c : cases) {
    scripted_disc disc;
    disc.opens = c.opens;
    disc.loaded = c.loaded;
    disc.rewritable = c.rewritable;
    disc.starts = c.starts;
    disc.status = c.status;
    erase_flow flow(disc, 2);
    EXPECT_EQ(flow.start(false), c.step) << int(c.step);
    // The drive is logged even when opening fails, so the list has a first entry in every case.
    EXPECT_EQ(disc.calls.front(), "open 2");
  }
}

TEST(EraseFlow, TheQuickChoiceOfStartHoldsAfterTheDiscIsInserted) {
  scripted_disc disc;
  disc.loaded = false;
  erase_flow flow(disc, 0);
  EXPECT_EQ(flow.start(true), erase_step::insert_disc);
  // Asking again with the drive still empty must only repeat the prompt.
  EXPECT_EQ(flow.check(), erase_step::insert_disc);
  disc.loaded = true;
  EXPECT_EQ(flow.check(), erase_step::erasing);
  // The whole log is compared: the drive was opened once, and the later checks neither reopened it
  // nor lost the quick choice, although check() takes no argument.
  EXPECT_EQ(disc.calls, (std::vector<std::string>{"open 0", "erase quick"}));
}

TEST(EraseFlow, ADiscThatCannotBeErasedIsEjectedAndNamed) {
  const struct {
    int entry;
    const char* text;
  } cases[] = {{34, "CD-R discs are not erasable"},
               {35, "DVD-ROM discs are not erasable"},
               {37, "DVD-R discs are not erasable"},
               {39, "DVD+R discs are not erasable"},
               {41, "The media in the drive is not erasable"}};
  for (const auto& c : cases) {
    scripted_disc disc;
    // The refusal comes from this answer alone; the entry set next affects only the wording. Entry
    // 41 has no name of its own and gets the general sentence.
    disc.rewritable = false;
    disc.media_entry = c.entry;
    erase_flow flow(disc, 0);
    EXPECT_EQ(flow.start(false), erase_step::not_erasable);
    EXPECT_EQ(flow.text(), c.text);
    // The eject is the last logged call, so no erase was started after it.
    EXPECT_EQ(disc.calls.back(), "eject");
  }
}

TEST(EraseFlow, PollFollowsTheStatusUntilTheEventAndEjectsOnce) {
  // Both outcomes must finish and eject: a failed erase also gives the disc back.
  for (const bool failed : {false, true}) {
    scripted_disc disc;
    erase_flow flow(disc, 0);
    ASSERT_EQ(flow.start(false), erase_step::erasing);
    erase_flow::progress p = flow.poll();
    EXPECT_FALSE(p.finished);
    EXPECT_EQ(p.status, "Erasing");
    // Changed between two polls, as if the erase had ended in the meantime; the flow sees it only
    // on the next poll.
    disc.signalled = true;
    disc.failed = failed;
    disc.text = failed ? "Write error" : "Erase complete";
    p = flow.poll();
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(p.failed, failed);
    // On failure the flow's own sentence replaces the disc's text, "Write error"; on success the
    // disc's text is passed through.
    EXPECT_EQ(p.status, failed ? "The erase operation failed." : "Erase complete");
    // One more poll after the end, to show that the disc is not ejected a second time.
    flow.poll();
    EXPECT_EQ(std::count(disc.calls.begin(), disc.calls.end(), "eject"), 1);
  }
}

}  // namespace
}  // namespace qr::desktop::devices
