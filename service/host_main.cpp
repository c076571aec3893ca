// QrHost: the service that hosts the engine and the scheduler and offers the control
// interface on the system bus (QR_BUS_ADDRESS names another bus: tests use a private one).
//
//   QrHost               run the service (systemd starts it as a Type=notify unit)
//   QrHost -Service      install the unit, the bus activation file and the bus policy
//   QrHost -RegServer    install only the activation and policy (the bus starts it on demand)
//   QrHost -UnregServer  remove all three
//   QrHost -Log          (with any of the above) write the debug log "C:\\qrhost.dbg"
// Switches may begin with "-" or "/" and are matched ignoring case.

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/job_owners.h"
#include "platform/fs/special_folders.h"
#include "platform/ipc/bus_server.h"
#include "platform/registry/hive_store.h"
#include "platform/security/groups.h"
#include "platform/security/installed_system.h"
#include "platform/service/folder_takeover.h"
#include "platform/service/install_files.h"
#include "platform/service/service_manager.h"
#include "platform/service/shared_folder.h"
#include "platform/security/run_program.h"
#include "platform/sync/abandoned_objects.h"
#include "platform/sync/event.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/semaphore.h"
#include "service/control_interface.h"
#include "service/control_object.h"
#include "service/debug_log.h"
#include "service/engine_startup.h"
#include "service/service_files.h"

namespace {

using namespace qr;

constexpr char service_name[] = "QrHost";
constexpr char instance_semaphore[] = "QrHostService";
constexpr int worker_threads = 4;

service::service_identity identity() {
  service::service_identity s;
  s.unit_name = qr::control::service_unit;
  s.bus_name = host::bus_name;
  s.description = "Quorkeeper backup service (QrHost)";
  s.program = fs::program_file_host();
  const char* home = std::getenv("QR_HOME");
  s.program_home = home && *home == '/' ? home : "/var/lib/quorkeeper";
  s.users_group = sec::users_group;
  s.prompt_interface = host::sink_interface;
  s.start_wait = service::start_wait();
  return s;
}

enum class command { run, install_service, install_server, uninstall };

command command_of(int argc, char** argv) {
  command c = command::run;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (*a != '-' && *a != '/') continue;
    ++a;
    if (::strcasecmp(a, "Log") == 0) host::enable_debug_log();
    if (::strcasecmp(a, "Service") == 0) c = command::install_service;
    if (::strcasecmp(a, "RegServer") == 0) c = command::install_server;
    if (::strcasecmp(a, "UnregServer") == 0) c = command::uninstall;
  }
  return c;
}

// The system's three groups. Installing to the system itself adds those missing to the
// system's group database; under another root (an image, a package's staging folder, a test)
// to that root's own database (groupadd --prefix). False, with why on stderr, when a group
// cannot be added.
bool create_groups(const std::filesystem::path& root) {
  // groupadd's "the group exists already".
  constexpr int group_exists = 9;
  for (const char* group : {sec::users_group, sec::operators_group, sec::administrators_group}) {
    if (root == "/" && ::getgrnam(group) != nullptr) continue;
    std::vector<std::string> command{"groupadd", "--system", group};
    if (root != "/") command.insert(command.begin() + 1, {"--prefix", root.string()});
    const int rc = sec::run_program(command);
    if (rc == 0 || rc == group_exists) continue;
    std::fprintf(stderr,
                 "%s: the group \"%s\" cannot be created (groupadd %s); the service needs it "
                 "to admit the system's users. Run this as root.\n",
                 service_name, group, rc < 0 ? "was not found" : "failed");
    return false;
  }
  return true;
}

// The shared program folder as an install leaves it. Under another root than the system's
// the group's id is the system's only by chance, so a folder that cannot be given to it is
// only reported.
int prepare_program_folder(const service::service_identity& s) {
  const std::filesystem::path root = service::install_root();
  if (!create_groups(root)) return 1;
  std::string message;
  if (service::prepare_shared_folder(root / std::filesystem::path(s.program_home).relative_path(),
                                     s.users_group, host::own_service_files(), message))
    return 0;
  std::fprintf(stderr, "%s: %s\n", service_name, message.c_str());
  return root == "/" ? 1 : 0;
}

int install(bool as_service) {
  if (!service::install(identity(), as_service)) return 1;
  return prepare_program_folder(identity());
}

bool refuse_start(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", service_name, problem.c_str());
  service::report(service::report_kind::error, "QrHost: " + problem);
  return false;
}

// The program folder at start: on the installed system only root and the users' group reach
// it, and as root the service puts its shared folders' owners and modes right again. The folders it reads as root (the registry
// above all, wherever it lies) are made before any member can take their names; one that a
// member made or may write keeps the service from starting, since it would steer root.
bool check_program_folder(const std::string& home) {
  // Only the installed system's folder is the group's: a development build's or a test's is
  // its own user's, whatever groups the machine has.
  const bool installed = sec::installed_system(home);
  const std::string problem =
      installed ? service::shared_folder_access_problem(home, sec::users_group) : "";
  if (!problem.empty()) return refuse_start(problem);
  if (::geteuid() != 0) return true;
  // A job folder taken over goes to the job's user as recorded in the machine's registry,
  // which is read only while it is root's alone.
  service::set_job_user_lookup([](std::string_view key) -> std::optional<uid_t> {
    if (!reg::machine_folder_problem().empty()) return std::nullopt;
    return engine::set_owner(key);
  });
  std::string message;
  if (installed &&
      !service::prepare_shared_folder(home, sec::users_group, host::own_service_files(), message))
    service::report(service::report_kind::warning, "QrHost: " + message);
  std::string refused = service::prepare_root_folders(home);
  if (refused.empty() && !(refused = reg::machine_folder_problem()).empty())
    refused += "; the registry there is not used, since a user of the system may have filled "
               "it. Remove it: it is made anew, owned by root, at the next start.";
  if (!refused.empty()) return refuse_start(refused + " The service does not start.");
  return true;
}

// Why a named object of the service's cannot be made, for a start that ends there.
std::string unmade_object(const char* what, const char* name) {
  const std::string problem = sync::object_folder_problem(sync::object_home::own);
  return std::string(what) + " (\"" + name + "\") cannot be made in " + sync::own_object_folder() +
         (problem.empty() ? std::string() : ": " + problem) + ". The service does not start.";
}

int run_service() {
  host::debug_log("Initializing...");
  // The start's two steps each tell systemd how long the next may take: the checks of the
  // program folder and the bus, then the engine's start-up.
  const std::chrono::seconds start_wait = service::start_wait();
  host::debug_log("Setting initial checkpoint");
  service::notify_start_pending(start_wait);
  // What the service makes in the shared program folder is its own, for its group to read at
  // most (the unit sets the same mask; this holds when the service is started by hand).
  ::umask(0027);
  // Its named objects live in its own folder, which nobody else may write: no user can make
  // one of their names first, write one, or hold one the service waits on.
  if (const std::string problem = sync::serve_objects(); !problem.empty()) {
    refuse_start(problem + ". The service does not start.");
    return 1;
  }
  // The users' group may watch those the service lets it (the presence and job-end events,
  // the job state), nobody else.
  sync::share_objects_with(sec::users_group);
  sync::remove_abandoned_objects();
  // The instance's mark is root's alone.
  sync::semaphore single;
  switch (single.create(instance_semaphore, 0, 1, sync::group_access::none)) {
    case sync::status::ok:
      break;
    case sync::status::already_exists:
      refuse_start("another instance of this program is already running.");
      return 1;
    default:
      refuse_start(unmade_object("the mark of the running instance", instance_semaphore));
      return 1;
  }
  if (!check_program_folder(fs::program_folder_host())) return 1;
  // Signals are taken by one thread of their own, never by whatever thread runs.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  ipc::bus_server bus;
  const char* address = std::getenv("QR_BUS_ADDRESS");
  if (!bus.connect(address ? address : "")) {
    service::report(service::report_kind::error, "QrHost: the bus cannot be reached.");
    return 1;
  }
  switch (bus.request_name(host::bus_name)) {
    case ipc::name_result::owned:
      break;
    case ipc::name_result::taken:
      refuse_start("another instance of this program is already running.");
      return 1;
    case ipc::name_result::failed:
      service::report(service::report_kind::error, "QrHost: the bus name cannot be owned.");
      return 1;
  }
  host::debug_log("Setting second checkpoint");
  service::notify_start_pending(start_wait);
  host::debug_log("Bus name owned. Creating events");
  // Their existence tells the scheduler and the clients that the service is up. The clients
  // only watch them (read-only): nothing a member opens or locks there holds the service.
  sync::event stopped, started;
  for (auto [presence, name] : {std::pair{&stopped, "hevQrStopped"}, {&started, "hevQrStarted"}}) {
    if (!sync::succeeded(presence->create(name, sync::reset_mode::manual, false,
                                          sync::group_access::read))) {
      refuse_start(unmade_object("the presence event", name));
      return 1;
    }
  }

  host::control_object control([&bus] { bus.stop(); });
  control.use_bus(&bus);
  host::engine_startup startup(control.scheduler_calls());
  startup.run(fs::program_folder_host());
  bus.add_object(host::object_path, {host::control_methods(), host::event_methods()},
                 [&control](const ipc::bus_call& c) { return control.call(c); });
  bus.on_client_gone([&control](const std::string& who) { control.client_gone(who); });
  // A hand-over copies and checks the script it is given (up to 64 MiB): on workers of their
  // own, so that the other callers are answered meanwhile, as many as the gate lets in at
  // once, so that none waits behind another's large script; the gate keeps any one caller
  // from taking more than one of them.
  bus.serve_apart({"JobStart", "JobStartWithScript"},
                  [&control](ipc::bus_call& c) { return control.admit_hand_over(c); },
                  int(host::hand_overs_at_once));
  // What a caller names (a set file, an item for a disc, a schedule's script) may lie on a
  // hung mount: read within the call's bound, on workers of their own, so that no other call
  // waits behind such a read meanwhile.
  bus.serve_apart(host::named_file_readers(), {}, host::named_reads_at_once);

  std::thread signals([&stops, &bus] {
    int sig = 0;
    if (sigwait(&stops, &sig) == 0) bus.stop();
  });
  signals.detach();

  service::report(service::report_kind::information, "QrHost: service started");
  host::debug_log("Service started and running");
  service::notify_ready();
  bus.run(worker_threads);
  service::notify_stopping();
  host::debug_log("Stopping service");
  service::report(service::report_kind::information, "QrHost: service stopped");
  // Neither a running job nor the scheduler is waited for. The named objects go with the
  // service (a client that still reads one keeps its view until it lets go), so that a stop
  // leaves none of them in the service's folder.
  sync::leave_named_objects();
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  switch (command_of(argc, argv)) {
    case command::install_service:
      return install(true);
    case command::install_server:
      return install(false);
    case command::uninstall:
      qr::service::uninstall(identity());
      return 0;
    case command::run:
      break;
  }
  return run_service();
}
