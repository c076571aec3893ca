// Fuzz target: the job-script reader, given the input as the job's script.
#include "engine/script/job_params.h"
#include "engine/script/job_script.h"
#include "foundation/path_roots.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qr::engine;
  // The static's initialiser runs once, so the root is set on the first input and holds for later
  // ones.
  static const bool rooted = [] {
    qr::set_root(u"~x/", u"C:\\app");
    return true;
  }();
  (void)rooted;
  // With "~x/" rooted at C:\app, the request's xmlfile names this very file; folder, file name and
  // xmlfile must change together.
  qr::fuzz::put_input("app/5f3a21c0.xml", data, size);
  job_script_request request;
  request.activity = "backup";
  request.xmlfile = "~x/5f3a21c0.xml";
  request.job_key = "5f3a21c0";
  request.rundir = "C:\\srv";
  unbound_job_services services;
  job_params params;
  reset_job_parameters(params);
  mail_settings mail;
  job_script_result result;
  parse_job_script(request, services, params, mail, result);
  return 0;
}
