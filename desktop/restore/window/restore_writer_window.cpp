/*
 * Runs the restore writers on behalf of a window. Each entry point puts a window_restore_host on
 * its stack, bundles the shared default and job options, and hands both to the writer overload of
 * the same name, whose result comes back unchanged. The host lives only until that call returns.
 */
#include "desktop/restore/window/restore_writer_window.h"

#include <ctime>

#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/job_start.h"
#include "desktop/app/window/message.h"
#include "desktop/restore/restore_texts.h"

namespace qr::desktop {
namespace {

restore_write_place place_now() {
  restore_write_place place;
  place.program_folder = desktop_state::get().program_folder;
  place.now = std::time(nullptr);
  return place;
}

}  // namespace

bool window_restore_host::confirm(int text_id) {
  // Only wxID_YES counts as consent; any other result of the box reaches the writer as a refusal.
  return show_text(parent_, restore_message(text_id), wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

void window_restore_host::warn(const std::string& text) {
  show_text(parent_, text, wxOK | wxICON_WARNING);
}

bool window_restore_host::start_job(const std::string& script) {
  // Any status other than started is reported as false, so the writer cannot tell the reasons
  // apart.
  return StartScriptJob("restore", script, " ", parent_) == job_start_status::started;
}

int WriteRestoreJobScript(wxWindow* parent, const restore_view_job& job, bool save,
                          const std::string& target) {
  desktop_state& state = desktop_state::get();
  window_restore_host host(parent);
  return WriteRestoreJobScript(job, {state.default_options, state.job_options}, place_now(), save,
                               target, host);
}

int WriteWizardRestoreJobScript(wxWindow* parent, restore_wizard_job& job) {
  desktop_state& state = desktop_state::get();
  window_restore_host host(parent);
  return WriteWizardRestoreJobScript(job, {state.default_options, state.job_options}, host);
}

}  // namespace qr::desktop
