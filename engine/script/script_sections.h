#pragma once
// The readers of a job script's sections, each filling the job parameters from one element.
// parse_job_script (job_script.h) calls them in the order the values depend on each other:
// `dr_bck` before the tape's `append`, `log_write_opt` before `mailinfo`.

#include "engine/script/job_params.h"
#include "engine/script/job_script.h"
#include "foundation/xml_node.h"

namespace qr::engine {

// `writedevice` text and `devinfo` (may be null): the device's open text, its type and name,
// the media name, and the tape or disc settings. Without a type in `devinfo` the type is the
// `devtype` of `operations` (may be null), else "Disk" for a set file's URL, and the media
// name follows from the URL, so the job's log names its medium. job_script_failed, with an
// error in the job log, when the tape set record to append to is not a catalogue record id.
int read_device(const unistr& write_device, xml_node* devinfo, xml_node* operations,
                job_params& params, job_script_result& result);

// The activities "import", "dr" and "drestore", which run without a script.
bool is_scriptless_activity(const unistr& activity);
void read_scriptless_activity(const job_script_request& request, job_script_services& services,
                              job_params& params);

// `mailinfo` (may be null): the mail settings and the send flag.
void read_mail_info(xml_node* mailinfo, int log_write_opt, mail_settings& mail);

// `filterlist`: the skip flags, the default exclusion and inclusion patterns.
void read_filter_list(xml_node& filterlist, job_params& params);

}  // namespace qr::engine
