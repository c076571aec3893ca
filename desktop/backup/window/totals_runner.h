#pragma once
// The window side of one selection count (selection_totals.h), shared by the backup view's
// totals box and the restore view: the count's signals, which come on its own thread, only
// queue events here; on the user-interface thread a count that may take long starts the
// 200 ms timer after which the modal "Calculating Statistics..." dialog opens, a count that
// has published tells the owner to rewrite its texts, and Cancel in the dialog tells the owner
// to hide its totals. No window is touched from the count's thread.

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/backup/selection_totals.h"

class wxThreadEvent;
class wxWindow;

namespace qr::desktop {

class totals_runner : public wxEvtHandler {
 public:
  // `owner`: the window the dialog opens over; `table`: 0 backup, 1 restore. `published` runs
  // after each count that published, `cancelled` after the dialog's Cancel.
  totals_runner(wxWindow* owner, int table, std::function<void()> published,
                std::function<void()> cancelled);
  ~totals_runner() override;  // cancels the count running, without waiting for it

  // Starts a count in place of the one running.
  void Start(totals_request request, item_counter counter = {});
  // The totals are hidden: no dialog opens for the count running.
  void StopDialogTimer() { dialog_timer_.Stop(); }

  selection_totals& Totals() { return *totals_; }

 private:
  void OnCountEvent(wxThreadEvent& event);
  void OnDialogTimer(wxTimerEvent& event);

  wxWindow* owner_;
  std::function<void()> published_;
  std::function<void()> cancelled_;
  std::unique_ptr<selection_totals> totals_;
  wxTimer dialog_timer_;
  uint64_t slow_count_ = 0;  // the count the timer is for
  bool dialog_open_ = false;
};

}  // namespace qr::desktop
