/*
 * Sets up the engine inside a test process and gives tests the means to feed it scripts and read
 * what its jobs leave behind. The environment is fixed once, on the first call of
 * program_folder(), and scripts, tables and logs lie below that folder. SetUp() then puts a fresh
 * job state over the shared folder: it waits for job threads, wipes settings and history, and only
 * then initialises the engine. A test writes a script, starts a job through a request, waits for
 * its thread and reads the log or tables.
 */
#include "engine/tests/engine_fixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/job_thread.h"
#include "foundation/job_script_limits.h"
#include "foundation/run_copy.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine::testing {

// Both statics are built on the first call: the folder comes first because the lambda for the path
// uses it, and the lambda sets the environment just that once.
const std::string& program_folder() {
  static qr::testing::temp_folder folder;
  static const std::string path = [] {
    ::chmod(folder.path().c_str(), 0777);
    // As the service leaves it: every job's user makes its log's files there.
    ::chmod(folder.make("logs").c_str(), 0777);
    // The process id keeps test processes that run side by side from meeting in the same named
    // objects.
    const std::string namespace_name = "engine-test-" + std::to_string(::getpid());
    ::setenv("QR_OBJECT_NAMESPACE", namespace_name.c_str(), 1);
    ::setenv("QR_HOME", folder.path().c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", folder.make("registry").c_str(), 1);
    ::chmod((folder.path() + "/registry").c_str(), 0755);
    return folder.path();
  }();
  return path;
}

std::string write_script(const std::string& key, const std::string& body) {
  const std::string path = program_folder() + "/" + key + ".xml";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a job can read it.
  std::ofstream(path) << "<?xml version=\"1.0\"?>\r\n<dataset>" << body << "</dataset>\r\n";
  ::chmod(path.c_str(), 0666);
  return path;
}

std::string hand_over_script(const std::string& key, const std::string& body) {
  const std::string text = "<?xml version=\"1.0\"?>\r\n<dataset>" + body + "</dataset>\r\n";
  const int bytes = ::memfd_create("job script", MFD_CLOEXEC);
  EXPECT_EQ(::write(bytes, text.data(), text.size()), ssize_t(text.size()));
  EXPECT_EQ(make_run_copy(key, bytes, job_script_limits.bytes), run_copy_made::made);
  ::close(bytes);
  return run_copy_reference(key);
}

std::string python_check(const std::string& script) {
  // The name is the same for each call in a process, so two threads must not run checks at once.
  const std::string path = program_folder() + "/check-" + std::to_string(::getpid()) + ".py";
  std::ofstream(path) << script;
  std::string out;
  FILE* pipe = ::popen(("/usr/bin/python3 " + path + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "python3 did not start";
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::filesystem::remove(path);
  return out;
}

std::string rows_of(const std::string& table, const std::string& columns) {
  // A row whose first requested column reads "version" is left out, so the order of the columns
  // matters. If python fails, its error text comes back in place of rows.
  return python_check("from dbfread import DBF\n"
                      "for r in DBF('" + program_folder() + "/Data/" + table +
                      "', ignore_missing_memofile=True):\n"
                      "    v = [str(r[c]).strip() for c in '" + columns + "'.split()]\n"
                      "    if v[0] != 'version': print(' '.join(v))\n");
}

std::string noise_text(size_t size) {
  std::string text(size, 0);
  // The seed must not be zero, since xorshift would then yield zeros for ever. The first step
  // gives 0x2B1F4D63, whose low byte makes the text begin with 'c'.
  uint32_t x = 2463534242u;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x);
  }
  return text;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that is empty and one that cannot be opened both give "", so a test that must tell them
  // apart has to check existence itself.
  s << in.rdbuf();
  return s.str();
}

void engine_test::SetUp() {
  program_folder();
  // A job thread still running would use the state and the files that are cleared below.
  wait_for_job_threads();
  // Every test starts without the product's settings of an earlier one.
  reg::key software;
  if (reg::key::open(reg::hive::local_machine, u"SOFTWARE", software) == reg::ok)
    software.delete_tree(u"Quorlith");
  // Nor with its catalogue and job history: tests count their own rows and records, and keys
  // recur from one test to the next.
  std::filesystem::remove_all(program_folder() + "/Data");
  std::filesystem::remove(program_folder() + "/logs/logs.db");
  job_state* state = QrJobState();
  // This also puts gInitialized back to 0; it is set again only after the events exist.
  std::memset(state, 0, sizeof *state);
  QrInit(nullptr);
  // Written after QrInit, so this value stands whatever QrInit left in rundir.
  std::snprintf(rundir, sizeof rundir, "%s", program_folder().c_str());
  ASSERT_TRUE(sync::succeeded(
      job_done_.create(job_complete_event_name, sync::reset_mode::automatic, false)));
  ASSERT_TRUE(sync::succeeded(
      schedule_done_.create(schedule_complete_event_name, sync::reset_mode::automatic, false)));
  state->gInitialized = 1;
}

// The events are members and go with the test object, so the job threads must have ended before
// that.
void engine_test::TearDown() { wait_for_job_threads(); }

_QR_JOBINFO engine_test::request(const std::string& activity, const std::string& xmlfile,
                                 int32_t identity_handle) {
  _QR_JOBINFO r{};
  std::snprintf(r.activity, sizeof r.activity, "%s", activity.c_str());
  std::snprintf(r.xmlfile, sizeof r.xmlfile, "%s", xmlfile.c_str());
  r.ljobid = identity_handle;
  r.showProgress = 1;
  return r;
}

// Returns what QrJobStart answered, not how the job went: a job that logs errors can still give
// engine_ok here. Its outcome is in the log or in QrJobGetStatus.
int engine_test::run_job(const std::string& key, const std::string& body,
                         int32_t identity_handle) {
  write_script(key, body);
  _QR_JOBINFO r = request("backup", "~x/" + key + ".xml", identity_handle);
  const int started = QrJobStart(&r);
  wait_for_jobs();
  return started;
}

engine_test::script_gate::script_gate() {
  // The job may act for another user: she must be able to look for the gate.
  ::chmod(folder_.path().c_str(), 0755);
}

std::string engine_test::script_gate::before_command() const {
  return R"(<custom before="while [ ! -e )" + folder_.path() + R"(/open ]; do sleep 0.05; done"/>)";
}

// The file's existence is the whole signal, so it stays empty; the waiting command looks for it
// every 0.05 seconds.
void engine_test::script_gate::open() { std::ofstream(folder_.path() + "/open").flush(); }

void engine_test::wait_for_jobs() { wait_for_job_threads(); }

std::string engine_test::last_log_path() {
  return program_folder() + "/logs/" + the_job().start_time_text + ".txt";
}

}  // namespace qr::engine::testing
