#include "desktop/backup/window/totals_runner.h"

#include <wx/toplevel.h>
#include <wx/window.h>

#include "desktop/backup/window/calc_stats_dialog.h"

namespace qr::desktop {
namespace {

// After this long a count that has not completed opens the statistics dialog.
constexpr int dialog_delay_ms = 200;

}  // namespace

totals_runner::totals_runner(wxWindow* owner, int table, std::function<void()> published,
                             std::function<void()> cancelled)
    : owner_(owner),
      published_(std::move(published)),
      cancelled_(std::move(cancelled)),
      dialog_timer_(this) {
  totals_ = std::make_unique<selection_totals>(
      [this](selection_totals::signal s, uint64_t n) {
        auto* event = new wxThreadEvent(wxEVT_THREAD);
        event->SetInt(static_cast<int>(s));
        event->SetExtraLong(static_cast<long>(n));
        wxQueueEvent(this, event);
      },
      table);
  Bind(wxEVT_THREAD, &totals_runner::OnCountEvent, this);
  Bind(wxEVT_TIMER, &totals_runner::OnDialogTimer, this);
}

totals_runner::~totals_runner() {
  dialog_timer_.Stop();
  // The count is cancelled and left to end by itself (a folder's listing may hang): from here
  // on it queues no event for this handler.
  totals_.reset();
}

void totals_runner::Start(totals_request request, item_counter counter) {
  dialog_timer_.Stop();
  totals_->start(std::move(request), std::move(counter));
}

void totals_runner::OnCountEvent(wxThreadEvent& event) {
  const auto number = static_cast<uint64_t>(event.GetExtraLong());
  if (event.GetInt() == static_cast<int>(selection_totals::signal::slow)) {
    slow_count_ = number;
    dialog_timer_.StartOnce(dialog_delay_ms);
    return;
  }
  if (published_) published_();
}

void totals_runner::OnDialogTimer(wxTimerEvent&) {
  const totals_progress p = totals_->progress();
  if (dialog_open_ || p.count != slow_count_ || p.complete || p.ended) return;
  dialog_open_ = true;
  totals_->dialog_shown(p.count);
  calc_stats_dialog dialog(wxGetTopLevelParent(owner_), *totals_, p.count);
  const int answer = dialog.ShowModal();
  dialog_open_ = false;
  // The count is stopped; the totals no longer stand for the selection.
  if (answer == wxID_CANCEL && cancelled_) cancelled_();
}

}  // namespace qr::desktop
