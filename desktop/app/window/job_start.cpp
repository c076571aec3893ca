/*
 * Sends one job to the engine and tells the user when that fails. Both public functions go through
 * start_job, which fills the request, connects and then sends; the first step that fails shows its
 * message and ends the attempt.
 */
#include "desktop/app/window/job_start.h"

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"

namespace qr::desktop {
namespace {

// An absent script means a plain job described by xml_file; a present one, even if empty, is
// handed on as given.
job_start_status start_job(std::string_view activity, std::string_view xml_file,
                           std::string_view script_path, std::optional<std::string_view> script,
                           wxWindow* parent) {
  // The lengths are checked before anything reaches the bus.
  _QR_JOBINFO request;
  job_start_outcome outcome = make_job_request(activity, xml_file, script_path, request);
  if (outcome.status == job_start_status::too_long) {
    show_text(parent, too_long_text(outcome.detail, outcome.limit),
              wxOK | wxICON_WARNING);
    return outcome.status;
  }
  desktop_state& state = desktop_state::get();
  // This can last as long as the wait for the tray, which the user may cancel; nothing has been
  // sent by then.
  switch (state.link.ConnectEngine(true, parent)) {
    case connect_result::connected:
      break;
    case connect_result::monitor_not_ready:
      show_message(parent, text_id::cannot_connect_engine, wxOK | wxICON_WARNING);
      return job_start_status::not_connected;
    case connect_result::engine_failed:
      show_message(parent, text_id::cannot_connect_engine, wxOK | wxICON_WARNING,
                   state.link.error());
      return job_start_status::not_connected;
  }
  // From here the outcome is the engine's answer, replacing that of the length check.
  outcome = send_job_request(state.engine, request, script);
  switch (outcome.status) {
    case job_start_status::job_running:
      show_message(parent, text_id::job_running, wxOK | wxICON_WARNING);
      break;
    case job_start_status::not_connected:
      show_message(parent, text_id::cannot_connect_engine, wxOK | wxICON_WARNING);
      break;
    case job_start_status::refused:
      show_text(parent, "The engine refused the job." +
                            (outcome.detail.empty() ? std::string() : "\n\n" + outcome.detail),
                wxOK | wxICON_WARNING);
      break;
    // Statuses without a message here, started among them, go back to the caller in silence.
    default:
      break;
  }
  return outcome.status;
}

}  // namespace

job_start_status StartEngineJob(std::string_view activity, std::string_view xml_file,
                                std::string_view script_path, wxWindow* parent) {
  return start_job(activity, xml_file, script_path, std::nullopt, parent);
}

job_start_status StartScriptJob(std::string_view activity, std::string_view script,
                                std::string_view script_path, wxWindow* parent) {
  // The service chooses the key and names the script's copy.
  return start_job(activity, "", script_path, script, parent);
}

}  // namespace qr::desktop
