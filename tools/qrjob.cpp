// qrjob: backs a folder up into a set file with the engine library, verifies the set and
// restores it into another folder, driving the library as the service host does. Each run
// works in its own program folder (catalogue, logs, settings), never in the source tree. A
// restore brings back every file the set holds under the source's name, whatever has become
// of the source since (it need not exist); a set the program folder's catalogue does not
// know is imported first. Exit status: 0 when every job completed, 1 when one did not (or a
// restore's SOURCE is no folder of the set), 2 for wrong arguments, 130 after Ctrl+C, which
// stops the running job.
//
//   qrjob [--home DIR] [--password-file FILE] [--no-compress] [--only backup,verify,restore]
//         [--quiet] SOURCE SET.qk7 RESTORE_FOLDER
//
// The set's password comes from the first line of FILE, or else from QRJOB_PASSWORD; never
// from the command line, which every user of the machine can read.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_codes.h"
#include "engine/qrkernel.h"
#include "foundation/path_roots.h"
#include "platform/fs/name_mapping.h"
#include "platform/sync/abandoned_objects.h"
#include "platform/sync/object_folder.h"
#include "tools/catalogue_rows.h"
#include "tools/job_runner.h"
#include "tools/job_script_text.h"
#include "tools/set_contents.h"

namespace fsys = std::filesystem;
using namespace qr::tools;

namespace {

// As a shell reports a program that Ctrl+C ended.
constexpr int exit_interrupted = 130;

struct options {
  std::string home;
  std::string source, set, restore;
  std::string only = "backup,verify,restore";
  job_choice choice;
  bool quiet = false;
};

int usage() {
  std::fprintf(stderr,
               "usage: qrjob [--home DIR] [--password-file FILE] [--no-compress] "
               "[--only backup,verify,restore] [--quiet] SOURCE SET.qk7 RESTORE_FOLDER\n"
               "  the set's password: first line of FILE, or else $QRJOB_PASSWORD\n");
  return 2;
}

// The password's first line of `file`; false when the file cannot be read.
bool read_password_file(const std::string& file, std::string& password) {
  std::ifstream in(file);
  if (!in) return false;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

// Takes the password out of the environment too, so no program started later inherits it.
bool take_password(const std::string& password_file, std::string& password) {
  if (const char* text = std::getenv("QRJOB_PASSWORD")) password = text;
  ::unsetenv("QRJOB_PASSWORD");
  if (password_file.empty()) return true;
  if (read_password_file(password_file, password)) return true;
  std::fprintf(stderr, "qrjob: the password file %s cannot be read\n", password_file.c_str());
  return false;
}

// `p` as an absolute path: the driver works in its program folder, so a path given relative to
// where it was started would name another place once it has moved there.
std::string full_path(const std::string& p) { return fsys::weakly_canonical(fsys::absolute(p)).string(); }

bool parse(int argc, char** argv, options& o) {
  std::vector<std::string> plain;
  std::string password_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--home") {
      if (!value(o.home)) return false;
    } else if (a == "--password-file") {
      if (!value(password_file)) return false;
    } else if (a == "--only") {
      if (!value(o.only)) return false;
    } else if (a == "--no-compress") {
      o.choice.compress = false;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 3) return false;
  if (!take_password(password_file, o.choice.password)) return false;
  if (!fits_script_value(o.choice.password)) {
    std::fprintf(stderr, "qrjob: a password cannot hold \" or <\n");
    return false;
  }
  o.source = full_path(plain[0]);
  o.set = full_path(plain[1]);
  o.restore = full_path(plain[2]);
  if (o.home.empty()) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* user_home = std::getenv("HOME");
    const std::string base = data && *data ? data : std::string(user_home ? user_home : "/tmp") + "/.local/share";
    o.home = base + "/quorkeeper/qrjob";
  }
  o.home = full_path(o.home);
  o.choice.source_name = fsys::path(o.source).filename().string();
  o.choice.set_name = fsys::path(o.set).filename().string();
  return true;
}

// The program folder as the catalogue names it: drive C: is the host's root.
std::string drive_path(const std::string& host) {
  std::string text = "C:" + host;
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// A name as the drive map shows it, where the scripts and the catalogue name it.
std::string windows_form(const std::string& linux_name) {
  return qr::fs::to_utf8(qr::fs::windows_name(linux_name));
}

// The engine's settings live in the program folder; named objects are the user's, in the
// user's own folder, with a namespace of the run's, so that a run never meets another run.
void set_environment(const options& o) {
  ::setenv("QR_HOME", o.home.c_str(), 1);
  ::setenv("QR_REGISTRY_ROOT", (o.home + "/registry").c_str(), 1);
  ::setenv("QR_OBJECT_NAMESPACE", ("qrjob-" + std::to_string(::getpid())).c_str(), 1);
  const std::string drives = "C=/;D=" + fsys::path(o.source).parent_path().string() +
                             ";E=" + fsys::path(o.set).parent_path().string() + ";F=" + o.restore;
  ::setenv("QR_DRIVES", drives.c_str(), 1);
}

// The log's totals and its errors and warnings.
void print_summary(const std::string& log_path) {
  std::ifstream log(log_path);
  std::string line;
  while (std::getline(log, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("Total ") != std::string::npos || line.rfind("ERROR", 0) == 0 ||
        line.rfind("WARNING", 0) == 0 || line.find("Job Type:") != std::string::npos)
      std::printf("  %s\n", line.c_str());
  }
}

bool wanted(const options& o, const char* step) {
  return ("," + o.only + ",").find(std::string(",") + step + ",") != std::string::npos;
}

// One line for a job that ran, and its log's totals; true when it completed.
bool report(const char* name, const job_result& r) {
  std::printf("%s: %s in %.2f s (%s)\n", name, r.status.status, r.seconds,
              progress_text(r.status, r.seconds).c_str());
  print_summary(r.log);
  return r.status.jobComplete == qr::engine::outcome_completed;
}

// When a file was last written, as the catalogue dates its rows (local time); empty when it
// cannot be told.
std::string modified_text(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string();
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

// What a restore of the set selects: the files the set holds under the source's name, as the
// catalogue records them, whatever has become of the source since. A set this program
// folder's catalogue does not know is imported first (with the key given: an enciphered set's
// index is read through it), which records its index. `unknown` when neither tells (a set
// that cannot be read): the restore then reads the whole set. An import that did not read the
// set whole lost what the set held where it could not: `completed` is cleared.
set_record count_set_files(const options& o, job_choice& choice, std::vector<run_job_key>& keys,
                           bool& completed) {
  const std::string data = drive_path(o.home + "/Data");
  const std::string folder = "D:\\" + windows_form(choice.source_name);
  const std::string set = "E:\\" + windows_form(choice.set_name);
  set_totals totals;
  std::string key = set_id(set);
  set_record found = recorded_totals(data, key, folder, totals);
  // A set imported here before is known by the import's key.
  if (found == set_record::unknown) {
    key = imported_set_key(data, "disk://" + set, modified_text(o.set));
    found = recorded_totals(data, key, folder, totals);
  }
  if (found == set_record::unknown) {
    const job_result imported = run_job(import_activity, import_script(choice), !o.quiet, set);
    if (imported.started == qr::engine::engine_ok) {
      keys.push_back({imported.key, "import"});
      key = imported.key;
      // An import that did not read the set whole recorded what it could read: the restore
      // counts and names those, and the driver fails.
      if (!report("import", imported)) completed = false;
      found = recorded_totals(data, imported.key, folder, totals);
    }
  }
  choice.files = static_cast<long long>(totals.files);
  choice.bytes = static_cast<long long>(totals.bytes);
  choice.set_key = found == set_record::unknown ? std::string() : key;
  return found;
}

// Ends the process once the last job's thread has closed its log. The job thread may still be
// unwinding (its message pump) after that: the process ends without running the exit-time
// destructors of the library's tables, which that thread could still be using.
[[noreturn]] void finish(int code) {
  wait_for_job_thread();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) return usage();
  std::error_code ec;
  for (const std::string& folder : {o.home, o.home + "/registry", o.restore,
                                    fsys::path(o.set).parent_path().string()})
    fsys::create_directories(folder, ec);
  // A restore needs no source: it brings back what the set holds, also after the source
  // folder was removed.
  if ((wanted(o, "backup") || wanted(o, "verify")) && !fsys::is_directory(o.source)) {
    std::fprintf(stderr, "qrjob: %s is not a folder\n", o.source.c_str());
    return 2;
  }
  set_environment(o);
  // Each run names its objects afresh: those of the user's runs that were killed go now.
  qr::sync::remove_abandoned_objects();
  std::snprintf(pgmtitle, sizeof pgmtitle, "%s", "Quorkeeper");
  std::snprintf(pgmversion, sizeof pgmversion, "%s", "0.1");
  std::snprintf(rundir, sizeof rundir, "%s", o.home.c_str());
  if (::chdir(o.home.c_str()) != 0) return 2;
  QrInit(nullptr);
  // The engine library arms its own copy of the interrupt flag; this program reads its own.
  qr::arm_interrupt_handler();
  if (!prepare_host()) {
    // Its objects are its user's, in the user's own folder: another user's names never stand
    // in their way, so what stops them is that folder.
    const std::string problem = qr::sync::object_folder_problem(qr::sync::object_home::own);
    std::fprintf(stderr, "qrjob: the completion events cannot be made in %s%s%s\n",
                 qr::sync::own_object_folder().c_str(), problem.empty() ? "" : ": ",
                 problem.c_str());
    return 1;
  }
  std::printf("Program folder: %s\n", o.home.c_str());

  std::vector<run_job_key> keys;
  bool all_completed = true;
  bool interrupted_run = false;
  for (const char* name : {"backup", "verify", "restore"}) {
    if (!wanted(o, name)) continue;
    if (qr::interrupted()) {
      interrupted_run = true;
      break;
    }
    const std::string step = name;
    if (step == "verify" && o.choice.set_key.empty())
      o.choice.set_key = set_id("E:\\" + windows_form(o.choice.set_name));
    if (step == "restore") {
      const set_record counted = count_set_files(o, o.choice, keys, all_completed);
      if (counted == set_record::folder_absent) {
        std::fprintf(stderr, "qrjob: the set %s holds no folder named %s: nothing to restore\n",
                     o.set.c_str(), o.choice.source_name.c_str());
        all_completed = false;
        break;
      }
      if (counted == set_record::unknown)
        std::fprintf(stderr, "qrjob: the set's files cannot be counted; the restore reads the whole set\n");
    }
    const std::string script = step == "backup"   ? backup_script(o.choice)
                               : step == "verify" ? verify_script(o.choice)
                                                  : restore_script(o.choice);
    const job_result r = run_job(name, script, !o.quiet);
    if (r.started != qr::engine::engine_ok) {
      std::fprintf(stderr, "qrjob: the %s did not start (%d)\n", name, r.started);
      finish(1);
    }
    keys.push_back({r.key, name});
    // The verify after it reads the set this backup wrote, known by the backup's key.
    if (step == "backup") o.choice.set_key = r.key;
    const bool completed = report(name, r);
    all_completed = all_completed && completed;
    if (r.interrupted || qr::interrupted()) {
      std::fprintf(stderr, "qrjob: interrupted: the %s was stopped, and nothing after it runs\n", name);
      interrupted_run = true;
      break;
    }
    if (!completed) break;
  }
  if (!print_catalogue_rows(drive_path(o.home + "/Data"), keys))
    std::fprintf(stderr, "qrjob: the catalogue cannot be opened\n");
  finish(interrupted_run ? exit_interrupted : all_completed ? 0 : 1);
}
