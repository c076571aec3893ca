#pragma once
// StartEngineJob: the one road by which every desktop job reaches the engine; StartScriptJob
// the same for a job with a script, which hands the script's text to the service (it writes
// nothing into the program folder, which members may not write). Callers call it last. It
// makes sure of the tray and the engine connection (ConnectEngine with the engine), fills the
// job request (desktop/app/job_request.h) and sends it.
//
// It answers what happened and has told the user already: a text too long for its field
// (nothing sent), no engine (message 661 with the bus's error), a job already running
// (message 490), another refusal (its message). A caller that changed things for the job
// undoes them unless the answer is started.

#include <string_view>

#include <wx/window.h>

#include "desktop/app/job_request.h"

namespace qr::desktop {

job_start_status StartEngineJob(std::string_view activity, std::string_view xml_file,
                                std::string_view script_path, wxWindow* parent = nullptr);
// `script` is the whole job script; `script_path` the saved job file it came from, if any.
job_start_status StartScriptJob(std::string_view activity, std::string_view script,
                                std::string_view script_path, wxWindow* parent = nullptr);

}  // namespace qr::desktop
