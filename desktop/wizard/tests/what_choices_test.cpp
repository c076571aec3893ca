// The what page: its boxes after each click, and what Next puts into the job for each road.
#include "desktop/wizard/what_choices.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {
namespace {

// Fills the record in list order, so a device's place in the list is its index. The zeroed record
// makes the count start at 0.
_QR_DEVICES devices_with(std::initializer_list<std::pair<int, const char*>> list) {
  _QR_DEVICES devices{};
  for (const auto& [kind, name] : list) {
    devices.devtype[devices.numdevices] = kind;
    // Names given here must be shorter than the record's name field.
    std::strcpy(devices.name[devices.numdevices], name);
    ++devices.numdevices;
  }
  return devices;
}

// Plays one click: the box flips first, then the page's rules run on the new state. The boxes are
// taken by value, so one starting state can branch into several click sequences.
what_boxes click(what_boxes boxes, what_choice choice, bool documents_on_system_drive) {
  boxes.checked[choice] = !boxes.checked[choice];
  what_clicked(boxes, choice, documents_on_system_drive);
  return boxes;
}

TEST(WhatChoices, TheSystemDriveTakesMyDocumentsOnlyWhenTheyLieOnIt) {
  what_boxes start;
  what_start(start, false, true);
  // The inner click runs first, so My Documents is already checked when the system drive is
  // clicked and has to be cleared by that second click.
  what_boxes on_drive = click(click(start, all_my_documents, true), all_of_system_drive, true);
  EXPECT_FALSE(on_drive.checked[all_my_documents]);
  EXPECT_FALSE(on_drive.enabled[all_my_documents]);
  EXPECT_FALSE(on_drive.enabled[saved_script]);

  // The same two clicks with the documents elsewhere: now the earlier check must survive.
  what_boxes elsewhere = click(click(start, all_my_documents, false), all_of_system_drive, false);
  EXPECT_TRUE(elsewhere.checked[all_my_documents]);
  EXPECT_TRUE(elsewhere.enabled[all_my_documents]);

  // Unchecking one of two leaves the saved script disabled; the last one enables it again.
  what_boxes one_left = click(elsewhere, all_of_system_drive, false);
  EXPECT_FALSE(one_left.enabled[saved_script]);
  EXPECT_TRUE(click(one_left, all_my_documents, false).enabled[saved_script]);
}

TEST(WhatChoices, TheSavedScriptGoesAloneAndTheLocalDrivesExcludeTheRest) {
  what_boxes start;
  what_start(start, false, true);
  what_boxes saved = click(start, saved_script, true);
  EXPECT_TRUE(saved.path_enabled);
  for (what_choice c : {all_of_system_drive, all_local_drives, all_my_documents, select_manually})
    EXPECT_FALSE(saved.enabled[c]) << c;
  // A second click on the same box undoes the first, leaving nothing checked.
  what_boxes back = click(saved, saved_script, true);
  EXPECT_FALSE(back.path_enabled);
  EXPECT_FALSE(back.any_checked());

  // The disaster-recovery start comes with the local drives already checked, before a click is
  // made.
  what_boxes dr;
  what_start(dr, true, true);
  EXPECT_TRUE(dr.checked[all_local_drives]);
  EXPECT_FALSE(dr.enabled[all_of_system_drive]);
  EXPECT_FALSE(dr.enabled[all_my_documents]);
  EXPECT_FALSE(dr.enabled[saved_script]);
  EXPECT_TRUE(dr.enabled[select_manually]);
}

// Runs what_next against a context and job that last for the whole test, so a second call shows
// what Next clears from the first.
class WhatNext : public ::testing::Test {
 protected:
  void SetUp() override {
    // A tape and a removable drive sit among the two fixed disks, so an expected list of just "C:"
    // and "D:" shows that other kinds are passed over.
    devices_ = devices_with({{device_tape, "Tape0"},
                             {device_disk, "C: fixed"},
                             {device_removable, "R: removable"},
                             {device_disk, "D: fixed"}});
    context_.system_drive = "C:";
    context_.program_folder = "C:\\qr";
    context_.dr_windows_folder = "C:\\Windows";
    // Lies off the system drive, so it appears as an item of its own beside "C:".
    context_.my_documents = "E:\\home\\me";
    context_.devices = &devices_;
    job_.record.operation = 1;
  }
  // Sets the boxes directly, without the click rules, so a test can combine any choices.
  what_result next(std::initializer_list<what_choice> checked, const std::string& path = {}) {
    what_boxes boxes;
    for (what_choice c : checked) boxes.checked[c] = true;
    return what_next(boxes, path, context_, job_);
  }
  _QR_DEVICES devices_{};
  what_context context_;
  wizard_job job_;
};

TEST_F(WhatNext, TheDrRoadYieldsTheDrivesAndTheRecoveryItemsInOrder) {
  job_.record.operation = 2;
  EXPECT_EQ(next({all_local_drives}).target, wizard_page::destination);
  // The disks come in device order, then the two recovery items, then the Windows and program
  // folders.
  EXPECT_EQ(job_.record.inclusions,
            (std::vector<std::string>{"C:", "D:", "System State", "Program Database", "C:\\Windows",
                                      "C:\\qr"}));
  // Every Next starts again: nothing accumulates.
  next({all_local_drives});
  // Two drives, two recovery items and two folders make six; a call that appended to the old list
  // would leave twelve.
  EXPECT_EQ(job_.record.inclusions.size(), 6u);
}

TEST_F(WhatNext, ChoicesGiveTheirItemsAndTheirPage) {
  EXPECT_EQ(next({all_of_system_drive, all_my_documents}).target, wizard_page::destination);
  EXPECT_EQ(job_.record.inclusions,
            (std::vector<std::string>{"C:", "System State", "Program Database", "E:\\home\\me"}));
  EXPECT_EQ(job_.choices.all_of_system_drive, 1);
  EXPECT_EQ(job_.choices.my_documents, 1);
  // Choosing manual selection alone must reset the flags and inclusions left by the call above.
  EXPECT_EQ(next({select_manually}).target, wizard_page::select);
  EXPECT_EQ(job_.choices.my_documents, 0);
  EXPECT_TRUE(job_.record.inclusions.empty());
}

TEST_F(WhatNext, ASavedScriptNeedsItsPath) {
  // No path is passed, so the default empty one is what gets refused.
  const what_result refused = next({saved_script});
  EXPECT_EQ(refused.refusal, wizard_message::no_script_file);
  EXPECT_EQ(wizard_message_text(refused.refusal), "Please select a backup job file.");
  const what_result taken = next({saved_script}, "/jobs/a.qkp");
  EXPECT_EQ(taken.refusal, 0);
  EXPECT_EQ(taken.target, wizard_page::overview);
  EXPECT_EQ(job_.record.script_path, "/jobs/a.qkp");
  EXPECT_EQ(job_.choices.saved_script, 1);
}

}  // namespace
}  // namespace qr::desktop
