#pragma once
// A job whose program folder ~x/ is C:\app on a temporary drive C:, with its job log in
// ~x/logs, and helpers that write a job script under the job key, read it and keep the log.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/script/job_params.h"
#include "engine/script/job_script.h"
#include "foundation/job_log.h"
#include "foundation/path_roots.h"
#include "foundation/tests/temp_drive.h"

namespace qr::engine::testing {

inline constexpr const char* test_job_key = "5f3a21c0";

// Plug-ins and an antivirus engine as a test wants them, recording the catalogue calls.
class fake_services : public job_script_services {
 public:
  std::map<std::string, std::string> descriptions;  // item scheme -> description
  std::map<std::string, std::pair<int64_t, int64_t>> sizes;  // item scheme -> files, bytes
  bool antivirus_present = false;
  std::vector<std::string> calls;

  bool describe_item(const std::string& item, std::string& description) override {
    for (const auto& [scheme, text] : descriptions) {
      if (item.starts_with(scheme)) {
        description = text;
        return true;
      }
    }
    return false;
  }
  bool size_of_item(const std::string& item, int64_t& files, int64_t& bytes) override {
    for (const auto& [scheme, counts] : sizes) {
      if (item.starts_with(scheme)) {
        files = counts.first;
        bytes = counts.second;
        return true;
      }
    }
    return false;
  }
  bool load_antivirus() override { return antivirus_present; }
  int open_backup_table(const std::string& folder) override {
    calls.push_back("open " + folder);
    return 0;
  }
  void close_backup_table() override { calls.push_back("close"); }
};

// The elements wrapped into a script as the desktop program writes one.
inline std::string script_of(const std::string& elements) {
  return "<?xml version=\"1.0\"?>\r\n<dataset>\r\n" + elements + "\r\n</dataset>\r\n";
}

// A backup to a disk set with the elements added.
inline std::string backup_script(const std::string& elements) {
  return script_of(R"(<bkpscript operation="backup"/>)"
                   R"(<writedevice>disk://C:\sets\Weekly</writedevice>)" +
                   elements);
}

class JobScriptTest : public qr::testing::temp_drive_test {
 protected:
  void SetUp() override {
    temp_drive_test::SetUp();
    root_.make("app");
    root_.make("app/logs");
    set_root(u"~x/", u"C:\\app");
    set_log_settings(log_settings{});
    set_log_main_path("~x/logs/job.txt");
    reset_job_parameters(params_);
    request_.activity = "backup";
    request_.xmlfile = unistr("~x/") ;
    request_.xmlfile.append(test_job_key);
    request_.xmlfile.append(".xml");
    request_.job_key = test_job_key;
    request_.rundir = "C:\\srv";
  }

  // Writes the script as the job's copy and reads it.
  int parse(const std::string& script) {
    put(std::string("app/") + test_job_key + ".xml", script);
    return run();
  }

  // Reads the request as it stands, inside a job log that is kept in log_.
  int run() {
    int result_code;
    {
      log_scope job(unistr(""));
      result_code = parse_job_script(request_, services_, params_, mail_, result_);
    }
    log_ = get("app/logs/job.txt");
    return result_code;
  }

  bool logged(const std::string& text) const { return log_.find(text) != std::string::npos; }

  job_script_request request_;
  fake_services services_;
  job_params params_;
  mail_settings mail_;
  job_script_result result_;
  std::string log_;
};

}  // namespace qr::engine::testing
