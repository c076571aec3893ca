/*
 * Shows the restore choices for a last look and, on Finish, hands them to the writer that creates
 * and starts the job. Arriving forwards rebuilds the texts from the shared job record; finishing
 * copies that record into a writer's job and passes it on with a host that notes whether the user
 * was told of a failure. The record is reset only after a successful start, so a refused Finish
 * can be tried again with the same choices.
 */
#include "desktop/wizard/restore/window/complete_page.h"

#include <wx/sizer.h>


#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"
#include "desktop/restore/restore_texts.h"
#include "desktop/restore/window/restore_writer_window.h"
#include "desktop/wizard/restore/restore_summary.h"
#include "desktop/wizard/restore/window/restore_page_parts.h"
#include "desktop/wizard/road_map/window/road_map.h"

namespace qr::desktop {
namespace {

// The window host, remembering whether the user has been told anything: a writer's refusal
// that said nothing (its run copy could not be made) is then told by the page.
class telling_host : public window_restore_host {
 public:
  using window_restore_host::window_restore_host;
  void warn(const std::string& text) override {
    told = true;
    window_restore_host::warn(text);
  }
  bool start_job(const std::string& script) override {
    const bool started = window_restore_host::start_job(script);
    // A job that does not start counts as told, so Finish adds no message of its own. The `||`
    // keeps an earlier warning remembered when a later start succeeds.
    told = told || !started;
    return started;
  }
  bool told = false;
};

int program_writer(restore_wizard_job& job, restore_writer_host& host) {
  desktop_state& state = desktop_state::get();
  return WriteWizardRestoreJobScript(job, {state.default_options, state.job_options}, host);
}

}  // namespace

CWizRstCompletePropPage::CWizRstCompletePropPage(wxWizard* parent, WizardJobRecord& job,
                                                 complete_page_services services)
    : wxWizardPageSimple(parent), job_(job), services_(std::move(services)) {
  // After this `write` is set, so Finish calls it unchecked; `finished` may stay empty and is
  // tested there.
  if (!services_.write) services_.write = program_writer;
  const int gap = FromDIP(6);
  wxSizer* sizer = lay_out_restore_page(this, restore_step::complete, complete_page_id::heading,
                                        "Complete the Restore Process");
  sizer->Add(new wxStaticText(this, wxID_ANY, "Please verify your restore settings"), 0, wxBOTTOM,
             2 * gap);
  auto* grid = new wxFlexGridSizer(2, gap, 2 * gap);
  grid->AddGrowableCol(1);
  // Adds one label and value row and returns the value's control. A caller passing label_out also
  // gets the label, so that Arrive can hide both; that branch sets the contents label's identifier
  // and so fits this one row only.
  auto value = [&](const char* label, int id, wxStaticText** label_out = nullptr) {
    auto* l = new wxStaticText(this, wxID_ANY, label);
    if (label_out) {
      l->SetId(complete_page_id::contents_label);
      *label_out = l;
    }
    grid->Add(l);
    auto* v = new wxStaticText(this, id, "");
    grid->Add(v, 1, wxEXPAND);
    return v;
  };
  source_ = value("Restore Source", complete_page_id::source);
  destination_ = value("Restore Destination", complete_page_id::destination);
  contents_ = value("Contents", complete_page_id::contents, &contents_label_);
  sizer->Add(grid, 0, wxEXPAND);

  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    if (e.GetDirection()) Arrive();
    e.Skip();
  });
  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
    // The order matters: Finish has effects and must run only when going forward with no page
    // after this one. Its false vetoes the change, which keeps the wizard open.
    if (e.GetDirection() && GetNext() == nullptr && !Finish()) e.Veto();
  });
}

void CWizRstCompletePropPage::Arrive() {
  const restore_summary s = make_restore_summary(job_.restore);
  source_->SetLabel(wxString::FromUTF8(s.source));
  destination_->SetLabel(wxString::FromUTF8(s.destination));
  contents_->SetLabel(wxString::FromUTF8(s.contents));
  contents_label_->Show(s.show_contents);
  contents_->Show(s.show_contents);
  // Showing or hiding the contents row changes the space needed, so the sizers are run again.
  Layout();
}

bool CWizRstCompletePropPage::Finish() {
  // A separate copy: changes the writer makes to it do not reach the wizard's record.
  restore_wizard_job job = wizard_restore_job(job_.restore);
  telling_host host(this);
  if (services_.write(job, host) != restore_started) {
    if (!host.told)
      show_text(this, restore_message(restore_text_id::cannot_create_job), wxOK | wxICON_WARNING);
    return false;
  }
  // The reset comes before the callback, so `finished` already sees the default record.
  ResetWizardJob(job_, services_.defaults);
  if (services_.finished) services_.finished();
  return true;
}

}  // namespace qr::desktop
