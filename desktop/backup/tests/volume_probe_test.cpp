/*
 * Checks which messages a drive probe shows and whether it reports the drive as answering. The
 * table test replaces the probe with a scripted list of results, so each failure and each button
 * can be tried without a real drive. The fixture test leaves that argument out and lets the mapped
 * drives decide, with the medium inserted from inside the message callback.
 */
#include "desktop/backup/volume_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "desktop/backup/tests/backup_fixture.h"

namespace qr::desktop {
namespace {

struct probe_case {
  const char* title;
  std::vector<fs::result> probes;  // what the drive answers, in turn
  box_answer answer;               // the button the user presses on a Retry box
  std::vector<int> shown;          // messages shown, in order
  bool answered;
};

// A missing medium asks with 383 and a missing path or share with 382; if Retry fails again, 384
// ends the attempt. Denied access gives only 385, and an I/O failure shows nothing but still
// counts as not answered.
TEST(VolumeProbe, Messages) {
  const probe_case cases[] = {
      {"a drive that answers", {fs::ok}, box_answer::retry, {}, true},
      {"no medium, Retry, still none",
       {fs::not_ready, fs::not_ready},
       box_answer::retry,
       {383, 384},
       false},
      {"no medium, Retry, medium inserted",
       {fs::not_ready, fs::ok},
       box_answer::retry,
       {383},
       true},
      {"no medium, Cancel", {fs::not_ready}, box_answer::cancel, {383}, false},
      {"no such drive, Retry",
       {fs::path_not_found, fs::path_not_found},
       box_answer::retry,
       {382, 384},
       false},
      {"unknown share", {fs::bad_netpath}, box_answer::cancel, {382}, false},
      {"access denied: a warning, no Retry", {fs::access_denied}, box_answer::retry, {385}, false},
      {"another failure is passed over", {fs::io_device}, box_answer::retry, {}, false},
  };
  for (const probe_case& c : cases) {
    SCOPED_TRACE(c.title);
    size_t next = 0;
    std::vector<int> shown;
    const bool answered = probe_drive(
        u"D:\\",
        [&](const probe_message& m) {
          shown.push_back(m.id);
          return m.buttons == box_buttons::retry_cancel ? c.answer : box_answer::ok;
        },
        [&](std::u16string_view root) {
          EXPECT_EQ(root, u"D:\\");
          // A probe past the end of the script answers ok, which would turn an expected false into
          // true. The count checked below catches the opposite, a scripted probe that was not
          // made.
          return next < c.probes.size() ? c.probes[next++] : fs::ok;
        });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(next, c.probes.size());
  }
}

class probe_drive_map : public testing::backup_fixture {};

// The drive map's own medium flag decides, and inserting the medium lets Retry through.
TEST_F(probe_drive_map, RemovableDriveWithoutMedium) {
  std::vector<int> shown;
  bool insert = false;
  auto ask = [&](const probe_message& m) {
    shown.push_back(m.id);
    // The medium appears while the message is open, just before Retry is returned, so the second
    // probe finds it.
    if (insert) fs::set_medium_present(u'D', true);
    return m.buttons == box_buttons::retry_cancel ? box_answer::retry : box_answer::ok;
  };
  EXPECT_FALSE(probe_drive(u"D:\\", ask));
  EXPECT_EQ(shown, (std::vector<int>{383, 384}));
  shown.clear();
  // The empty drive had to be tried first, because the medium flag stays set once the callback has
  // run with this on.
  insert = true;
  EXPECT_TRUE(probe_drive(u"D:\\", ask));
  EXPECT_EQ(shown, std::vector<int>{383});
  shown.clear();
  // Q: is not mapped, so it asks with 382 where the empty D: asked with 383.
  EXPECT_FALSE(probe_drive(u"Q:\\", ask));
  EXPECT_EQ(shown, (std::vector<int>{382, 384}));
  EXPECT_TRUE(probe_drive(u"C:\\", ask));
}

}  // namespace
}  // namespace qr::desktop
