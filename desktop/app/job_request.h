#pragma once
// The one road by which every desktop job reaches the engine: the job request record
// (_QR_JOBINFO) built from the activity word, the script's reference and the script path, and
// its JobStart; a job with a script hands the script itself to the service (JobStartWithScript),
// which keeps its own copy where only it writes: the desktop writes nothing into the program
// folder. The window side (StartEngineJob, desktop/app/window/job_start.h) first makes sure of
// the engine connection and shows what this answers.
//
// A text is never cut to fit its field: a text longer than the field's room (39, 259 and 259
// bytes before the terminator) refuses the request before anything is sent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/engine_session.h"

namespace qr::desktop {

enum class job_start_status {
  started,
  too_long,       // a text does not fit its field; nothing was sent
  not_connected,  // no engine connection; nothing was sent
  job_running,    // the engine refused: a job runs (message 490)
  refused,        // the engine refused for another reason (detail: the bus's message)
};

struct job_start_outcome {
  job_start_status status = job_start_status::started;
  std::string detail;  // too_long: which text; refused: the service's message
  size_t limit = 0;    // too_long: the most bytes that text may have
};

// Fills a zeroed request: the three texts whole, showProgress 1, every other field 0.
job_start_outcome make_job_request(std::string_view activity, std::string_view xml_file,
                                   std::string_view script_path, _QR_JOBINFO& request);

// Sends a filled request on the session's connection: through JobStartWithScript with the
// `script`'s bytes when it is given, else through JobStart (an activity without a script).
// The service answers with the job's key (chosen by it) in the request's cjobid.
job_start_outcome send_job_request(engine_session& engine, _QR_JOBINFO& request,
                                   std::optional<std::string_view> script = std::nullopt);

// A descriptor the service reads the script's bytes from: an unnamed file in memory (nothing
// is written to disk or left behind), read from its start. -1 when none can be made.
int script_descriptor(std::string_view script);

// The key of a job started now: time() as eight lower-case hexadecimal digits, or, when this
// process gave that key or a later one already, the next after the last it gave. It names a
// schedule the user registers; for a job it is only asked for: the service gives the job this
// key when nothing holds it, else one of its own.
std::string new_job_key();
// The request's reference to the job's key: "~x/" + key + ".xml" (the form JobStart names its
// script by).
std::string run_copy_reference(const std::string& key);

inline constexpr int tape_device_type = 2;
// The device numbers of the tape drives in the engine's device list.
std::vector<int> tape_drives(const _QR_DEVICES& devices);
// The import source of a tape drive: "tape://" + its address text.
std::string tape_address(const _QR_DEVICES& devices, int device);

}  // namespace qr::desktop
