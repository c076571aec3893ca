// The progress window's layout on the display, through the toolkit's own geometry: while a
// backup's totals are still being counted the waiting text shows, and the four buttons keep
// their full height below it, inside the window; when the totals come the window keeps its
// height, so the buttons stay where they were, and every figure shows whole.

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "desktop/harness/button_row_probe.h"
#include "desktop/harness/gui_probe.h"
#include "desktop/harness/wx_session.h"
#include "monitor/progress_dialog.h"
#include "monitor/progress_model.h"

namespace qr::monitor {
namespace {

using std::chrono::milliseconds;

constexpr int64_t sec = 1000;  // the model's times are milliseconds

_QR_JOBSTATUS backup_status(bool scan_complete) {
  _QR_JOBSTATUS s{};
  s.curtask = operation_backup;
  s.scanComplete = scan_complete ? 1 : 0;
  s.files_selected = scan_complete ? 120 : 0;
  s.bytes_selected = scan_complete ? 81920000 : 0;
  return s;
}

// Every button lies below the waiting text (when it shows), inside the window's client area,
// at no less than the height it asks for.
void expect_buttons_whole(progress_dialog& dialog, const char* when) {
  SCOPED_TRACE(when);
  const wxSize client = dialog.GetClientSize();
  const wxStaticText* waiting = dialog.waiting_text();
  for (wxWindow* button : {dialog.stop_button(), dialog.pause_button(), dialog.resume_button(),
                           dialog.close_button()}) {
    const wxRect r = button->GetRect();
    SCOPED_TRACE(button->GetLabel().utf8_string());
    EXPECT_GE(r.height, button->GetBestSize().y);
    EXPECT_LE(r.GetBottom(), client.y - 1);
    if (waiting->IsShown()) {
      EXPECT_GT(r.y, waiting->GetRect().GetBottom());
    }
  }
  gui_test::expect_command_buttons(dialog, {"&Stop", "&Pause", "&Resume", "&Hide Progress"},
                                   "progress window");
}

// Every text the window shows that takes the width of its text has that width, inside its
// parent: none is cut.
void expect_texts_whole(const wxWindow& window) {
  for (const wxWindow* child : window.GetChildren()) {
    const auto* text = dynamic_cast<const wxStaticText*>(child);
    if (text != nullptr && text->IsShown() && !text->HasFlag(wxST_NO_AUTORESIZE)) {
      SCOPED_TRACE(text->GetLabel().utf8_string());
      EXPECT_GE(text->GetSize().x, text->GetBestSize().x);
      EXPECT_LE(text->GetRect().GetRight(), window.GetClientSize().x - 1);
    }
    expect_texts_whole(*child);
  }
}

// The window's toolkit work done: what a change of texts and parts sets off has happened.
void settle(gui_test::wx_session& wx) {
  ASSERT_TRUE(wx.pump_until([] { return !wxTheApp->Pending(); }));
}

TEST(ProgressLayout, ButtonsKeepTheirHeightBelowTheWaitingText) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  progress_memory memory;
  progress_model model(memory, false, 0, 1000);
  auto* dialog = new progress_dialog();
  dialog->show_display(model.display());
  dialog->Show();
  ASSERT_TRUE(wx.pump_until([&] { return dialog->IsShownOnScreen(); }));
  wx.pump_for(milliseconds(200));

  // The scan runs: the waiting text shows.
  auto no_database = [] { return false; };
  model.tick(backup_status(false), 0, nullptr, 1001, no_database);
  ASSERT_TRUE(model.display().waiting_shown);
  dialog->show_display(model.display());
  wx.pump_for(milliseconds(200));
  ASSERT_TRUE(dialog->waiting_text()->IsShown());
  expect_buttons_whole(*dialog, "while waiting on totals");

  // The totals come: the text goes, the buttons stay whole.
  model.tick(backup_status(true), 0, nullptr, 1002, no_database);
  dialog->show_display(model.display());
  wx.pump_for(milliseconds(200));
  EXPECT_FALSE(dialog->waiting_text()->IsShown());
  expect_buttons_whole(*dialog, "with the totals");
  dialog->Destroy();
  wx.pump_for(milliseconds(50));
}

// The window on the display over a model of its own: each poll goes to the model and its
// display onto the window.
class ProgressPolls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wx_.started());
    dialog_ = new progress_dialog();
    dialog_->show_display(model_.display());
    dialog_->Show();
    ASSERT_TRUE(wx_.pump_until([&] { return dialog_->IsShownOnScreen(); }));
  }
  void TearDown() override {
    if (dialog_) dialog_->Destroy();
    wx_.pump_for(milliseconds(50));
  }
  // One poll of `s`, shown; the job's end when it came.
  std::optional<job_end_report> poll(const _QR_JOBSTATUS& s) {
    const auto end = model_.tick(s, 0, nullptr, now_ += 1000, [] { return false; });
    dialog_->show_display(model_.display());
    settle(wx_);
    return end;
  }

  gui_test::wx_session wx_;
  progress_memory memory_;
  progress_model model_{memory_, false, 0, 1000};
  progress_dialog* dialog_ = nullptr;
  int64_t now_ = 1000;
};

// A backup that ends before its totals came: the window waits on them no more, and its
// figures show whole.
TEST_F(ProgressPolls, TheWaitingTextGoesWhenABackupEndsBeforeItsTotalsCame) {
  _QR_JOBSTATUS s = backup_status(false);
  poll(s);
  ASSERT_TRUE(dialog_->waiting_text()->IsShown());
  s.jobComplete = outcome_with_errors;
  ASSERT_TRUE(poll(s).has_value());
  EXPECT_FALSE(dialog_->waiting_text()->IsShown());
  expect_texts_whole(*dialog_);
}

// An import's window shows no bar and counts nothing it skips: neither the bar's label nor a
// row of blank figures stands there.
TEST_F(ProgressPolls, AnImportShowsNoLabelOfABarAndNoBlankSkippedRow) {
  _QR_JOBSTATUS s = backup_status(false);
  s.curtask = operation_import;
  poll(s);
  EXPECT_FALSE(dialog_->operation_label()->IsShown());
  EXPECT_FALSE(dialog_->skipped_files_text()->IsShown());
  expect_buttons_whole(*dialog_, "an import");
}

TEST(ProgressLayout, TheWindowKeepsItsHeightAndEveryFigureShowsWholeWhenTheTotalsCome) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  progress_memory memory;
  progress_model model(memory, false, 0, 1000 * sec);
  auto* dialog = new progress_dialog();
  dialog->show_display(model.display());
  dialog->Show();
  ASSERT_TRUE(wx.pump_until([&] { return dialog->IsShownOnScreen(); }));

  auto no_database = [] { return false; };
  _QR_JOBSTATUS s = backup_status(false);
  s.files_finished = s.files_processed = 7;
  s.bytes_finished = s.bytes_processed = 3 << 20;
  model.tick(s, 0, nullptr, 1000 * sec, no_database);
  dialog->show_display(model.display());
  settle(wx);
  ASSERT_TRUE(dialog->waiting_text()->IsShown());
  EXPECT_FALSE(dialog->estimated_text()->IsShown()) << "beside a time not yet estimated";
  const int height = dialog->GetSize().y;
  const wxPoint stop = dialog->stop_button()->GetPosition();

  // The totals come, with a speed and a time left to show.
  s = backup_status(true);
  s.files_finished = s.files_processed = 9;
  s.bytes_finished = s.bytes_processed = 23 << 20;
  model.tick(s, 0, nullptr, 1002 * sec + 500, no_database);
  s.bytes_finished = s.bytes_processed = 43 << 20;
  model.tick(s, 0, nullptr, 1004 * sec + 500, no_database);
  ASSERT_FALSE(model.display().speed.empty());
  ASSERT_NE(model.display().remaining, "-");
  dialog->show_display(model.display());
  EXPECT_EQ(dialog->GetSize().y, height);
  settle(wx);
  EXPECT_FALSE(dialog->waiting_text()->IsShown());
  EXPECT_EQ(dialog->GetSize().y, height);
  EXPECT_EQ(dialog->stop_button()->GetPosition(), stop);
  expect_texts_whole(*dialog);
  expect_buttons_whole(*dialog, "with the totals");
  EXPECT_TRUE(dialog->estimated_text()->IsShown());
  if (std::getenv("QR_SCREENSHOTS")) {
    wx.pump_for(milliseconds(500));  // drawn, for the picture alone
    gui_test::save_display("progress_totals");
  }

  // The job ends: no time is left, and nothing is said to be estimated.
  s.jobComplete = outcome_completed;
  ASSERT_TRUE(model.tick(s, 0, nullptr, 1006 * sec, no_database).has_value());
  ASSERT_EQ(model.display().remaining, "");
  dialog->show_display(model.display());
  settle(wx);
  EXPECT_FALSE(dialog->estimated_text()->IsShown());
  dialog->Destroy();
  wx.pump_for(milliseconds(50));
}

}  // namespace
}  // namespace qr::monitor
