#pragma once
// The engine as its host sets it up, for tests in one process: a program folder (QR_HOME)
// that anybody may write to (jobs run as other users), a registry of its own, a namespace for
// named objects, the completion events, QrInit and gInitialized. The folder serves every test
// of the process, since the engine sets its path roots once.

#include <gtest/gtest.h>

#include <string>

#include "engine/qrkernel.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/sync/event.h"

namespace qr::engine::testing {

// The process's program folder (host path), made on first use.
const std::string& program_folder();

// A job script in the program folder: "<key>.xml" with a dataset of `body`.
std::string write_script(const std::string& key, const std::string& body);
// The run copy of a job script with a dataset of `body`, as the service keeps one for a job
// handed over ("~x/runs/<key>.xml", foundation/run_copy.h): the request's xmlfile.
std::string hand_over_script(const std::string& key, const std::string& body);
// Runs a python script from the program folder; what it printed (errors included).
std::string python_check(const std::string& script);
// The live rows of a catalogue table of the program folder, one line each: the named columns
// (blank-separated in `columns`), blank-separated, read with dbfread.
std::string rows_of(const std::string& table, const std::string& columns);
// `size` bytes that do not compress (xorshift), the same at every call.
std::string noise_text(size_t size);
// The whole text of a file ("" when it cannot be read).
std::string file_text(const std::string& path);

class engine_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A request as the host fills it.
  static _QR_JOBINFO request(const std::string& activity, const std::string& xmlfile,
                             int32_t identity_handle = 0);
  // Starts a job of `body` under `key` and waits until its thread has ended.
  int run_job(const std::string& key, const std::string& body, int32_t identity_handle = 0);
  // A gate the test holds shut: a job whose script starts with `before_command()` waits in
  // that command until the test opens it, so the job is surely running meanwhile, past its
  // script and before its work. The gate must outlive the job.
  class script_gate {
   public:
    script_gate();
    std::string before_command() const;
    void open();

   private:
    qr::testing::temp_folder folder_;
  };
  // Waits until every job thread has ended, notices included.
  static void wait_for_jobs();
  // The host path of the last job's log.
  static std::string last_log_path();

  sync::event job_done_;
  sync::event schedule_done_;
};

}  // namespace qr::engine::testing
