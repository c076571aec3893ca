/*
 * Repeats a probe until it succeeds or the user cancels. The probe is tried once first, and the
 * modal box is built only when that fails; from then on one timer drives tick while a second only
 * animates the gauge. The result of ShowModal tells the two endings apart.
 */
#include "desktop/app/window/busy_wait.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/controls/window_spacing.h"

namespace qr::desktop {
namespace {
constexpr int pulse_ms = 100;
}

busy_wait::busy_wait(wxWindow* parent, const wxString& caption, const wxString& text,
                     probe check, int interval_ms)
    : wxDialog(parent, wxID_ANY, caption), check_(std::move(check)) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, FromDIP(window_edge));
  bar_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(280, -1));
  column->Add(bar_, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(window_edge));
  column->Add(new wxButton(this, wxID_CANCEL), 0, wxALIGN_CENTER | wxALL, FromDIP(window_edge));
  SetSizerAndFit(column);
  Centre();
  // The bar moves on its own timer so the user sees the program is alive between probes.
  pulse_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { bar_->Pulse(); });
  pulse_.Start(pulse_ms);
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
  timer_.Start(interval_ms);
}

void busy_wait::tick() {
  if (!check_()) return;
  // Both timers stop before the modal loop ends, so no further probe runs after the one that
  // succeeded.
  timer_.Stop();
  pulse_.Stop();
  EndModal(wxID_OK);
}

bool busy_wait::run(wxWindow* parent, const wxString& caption, const wxString& text,
                    probe check, int interval_ms) {
  // Must come before the move below, after which check can no longer be relied on.
  if (check()) return true;
  busy_wait box(parent, caption, text, std::move(check), interval_ms);
  return box.ShowModal() == wxID_OK;
}

}  // namespace qr::desktop
