#pragma once
// The progress window: QrMonitor's view of the running job. Prompt code 5 and the tray menu's
// Display Progress open it (one at a time: a new one replaces the old); it polls the job's
// status every 100 ms, shows what progress_model makes of it, sends Pause, Resume and Stop to
// the service, and at the job's end shows the outcome and raises a job-end notice.
//
// Everything runs on the user-interface thread.

#include <cstdint>

namespace qr::monitor {

class engine_connection;

// Opens the progress window for the job that runs, replacing one that is open.
void open_progress_window(engine_connection& engine);
// Destroys the window, if there is one (the program's end, the connection's end).
void close_progress_window();
// The operation the progress window shows (the status record's curtask), -1 before any.
int32_t shown_operation();

}  // namespace qr::monitor
