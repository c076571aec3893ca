#pragma once
// The job-script reader: turns a job request into the job parameters (job_params.h), the mail
// settings and the job's device texts. Backup, verify and restore jobs come as XML job scripts;
// the activities "import", "dr" and "drestore" run without one and take their device from the
// request.
//
// The script, the request's paths and the job key are outside input. A job with a script must
// have a key of eight lower-case hexadecimal digits, since the key names its buffer folder; a
// tape set record to append to must be a catalogue record id; a script that breaks the XML
// reader's limits is refused with a message, like a missing one. Messages go to the job log (foundation/job_log.h) at error or
// warning level.
//
// Runs on the job thread; one job is read at a time.

#include <cstdint>
#include <string>

#include "engine/script/job_params.h"
#include "foundation/unistr.h"

namespace qr::engine {

// Results of parse_job_script.
inline constexpr int job_script_ok = 0;
inline constexpr int job_script_failed = -1;

// What the reader is given of the job request and the engine.
struct job_script_request {
  unistr activity;      // compared ignoring case: "import", "dr", "drestore" need no script
  unistr xmlfile;       // the script path ("~x/" + job key + ".xml"); for "drestore" the
                        // alternate location, or a text holding "set=" and a tape set
  unistr scriptpath;    // the device URL or set file path of "import", "dr", "drestore"
  std::string job_key;  // eight lower-case hexadecimal digits; unused without a script
  unistr rundir;        // the service's home folder: data folder and default buffer folder
};

// The job's own texts that the reader fills beside the job parameters. The operation text and
// the device open text are `operation_text` and `device_url` of the parameters.
struct job_script_result {
  unistr device_server;   // "[autodetect]", a server name, or empty for the local machine
  unistr set_record_id;   // catalogue record of a tape set to append to
  bool record_id_given = false;
};

// Widths of the mail settings' fixed fields, terminator included; longer values are cut to
// width - 1 bytes (never inside a UTF-8 character) with a warning.
inline constexpr size_t mail_user_name_width = 21;
inline constexpr size_t mail_password_width = 21;
inline constexpr size_t mail_sender_width = 75;
inline constexpr size_t mail_sender_addr_width = 260;
inline constexpr size_t mail_recipient_width = 260;
inline constexpr size_t mail_copy_width = 260;
inline constexpr size_t mail_server_width = 100;
inline constexpr size_t mail_subject_width = 260;

// The mail settings a script gives. Reading a script does not reset them: one without an
// enabled `mailinfo` clears only `send_mail` and leaves the rest as they were (the engine
// starts each job's settings from nothing, so none outlive their job).
struct mail_settings {
  std::string user_name;    // only with auth_state non-zero
  std::string password;     // only with auth_state non-zero
  std::string sender;       // display name
  std::string sender_addr;
  std::string recipient;
  std::string copy;
  std::string server;
  std::string subject;
  int auth_state = 0;  // non-zero: log in to the server
  int retry = 0;
  int time_int = 0;
  bool send_mail = false;
};

// What the reader needs of the rest of the engine: the bound plug-ins, the antivirus engine and
// the catalogue's job table, which plug-ins may consult while they describe their items.
class job_script_services {
 public:
  virtual ~job_script_services() = default;
  // The description of the first bound plug-in whose scheme is the item's; false when none.
  virtual bool describe_item(const std::string& item, std::string& description) = 0;
  // The file and byte counts the item's plug-in reports; false when no plug-in claims it.
  virtual bool size_of_item(const std::string& item, int64_t& files, int64_t& bytes) = 0;
  // Loads the antivirus engine; false when its modules are missing.
  virtual bool load_antivirus() = 0;
  // Opens the catalogue's job table in `data_folder` for the plug-ins' look-ups, and closes it.
  virtual int open_backup_table(const std::string& data_folder) = 0;
  virtual void close_backup_table() = 0;
};

// An engine with no plug-ins bound and no antivirus engine installed: no item is described or
// counted, loading the antivirus engine fails, and the job table is left closed since nothing
// would look in it.
class unbound_job_services : public job_script_services {
 public:
  bool describe_item(const std::string&, std::string&) override { return false; }
  bool size_of_item(const std::string&, int64_t&, int64_t&) override { return false; }
  bool load_antivirus() override { return false; }
  int open_backup_table(const std::string&) override { return 0; }
  void close_backup_table() override {}
};

// Reads the job request into the parameters (which the dispatcher has reset), the mail settings
// and the result. job_script_ok, or job_script_failed after an error in the job log; what was
// read before a failure stays in the parameters until the next reset.
int parse_job_script(const job_script_request& request, job_script_services& services,
                     job_params& params, mail_settings& mail, job_script_result& result);

// The catalogue key of the set a restore script was made for, in its index path
// ("<index folder>\\<key>.xml", blanks and line ends around it): its last name without ".xml",
// when that is a job key. Anything else (the wizard's single blank) names no set.
std::string set_key_of_index_path(const std::string& index_path);

}  // namespace qr::engine
