// The named objects of the installed system against its members: where each program's objects
// lie, how far a member reaches the service's, and that nothing a member makes, holds or
// locks stands in the way of the service, of root's or another member's qrjob run, or of
// another member's tray and desktop. The attacks are those a member could make while objects
// lived in /dev/shm, where every user could make a name first; the layout gives the system a
// /dev/shm of its own, where they are made.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "control/desktop_objects.h"
#include "devices/device_list.h"
#include "devices/scsi/drive_lock_table.h"
#include "devices/scsi/hardware_table.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/object_name.h"
#include "platform/sync/segment.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/tests/byte_lock.h"
#include "platform/sync/user_object_name.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

// Where a member's process puts its notes for the test: one line each.
class note_pipe {
 public:
  note_pipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~note_pipe() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void send(const std::string& note) const {
    (void)!::write(fds_[1], (note + "\n").data(), note.size() + 1);
  }
  int read_end() const { return fds_[0]; }
  // The parent's: its end for writing goes, so that a child that ends is seen.
  void receiving() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  // The next line, or "" when every writer has gone or nothing came for `guard_ms` (a hang
  // guard: what the test waits for is the line).
  std::string receive(int guard_ms = 120000) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd p{fds_[0], POLLIN, 0};
      char chunk[4096];
      if (::poll(&p, 1, guard_ms) != 1) return "";
      const ssize_t n = ::read(fds_[0], chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, size_t(n));
    }
  }

 private:
  int fds_[2];
  std::string buffer_;
};

using qr::test::lock_bytes;

// A file `path` made as a member would to take a name first: open to the group or to all,
// `size` bytes, and left behind or held as the caller says.
int plant(const std::string& path, mode_t mode, off_t size = 4096) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
  if (fd >= 0 && (::fchmod(fd, mode) != 0 || ::ftruncate(fd, size) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class InstalledNamedObjects : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    space_ = env_["QR_OBJECT_NAMESPACE"];
    service_folder_ = env_["QR_SERVICE_OBJECTS"];
    ::setenv("QR_OBJECT_NAMESPACE", space_.c_str(), 1);
    ::setenv("QR_SERVICE_OBJECTS", service_folder_.c_str(), 1);
    // Root's programs in the layout keep their objects in a runtime folder of root's.
    fsys::create_directories(state_ + "/run/0");
    ::chmod((state_ + "/run/0").c_str(), 0700);
  }
  void TearDown() override {
    for (const pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    ::unsetenv("QR_OBJECT_NAMESPACE");
    ::unsetenv("QR_SERVICE_OBJECTS");
    InstalledLayout::TearDown();
  }

  // Runs `body` as `user` ("root" too) in the layout's namespace with the user's runtime
  // folder, until the test ends.
  void start_as(const std::string& user, const std::function<void()>& body) {
    const uid_t u = user == "root" ? 0 : uid(user);
    const gid_t g = user == "root" ? 0 : users_gid();
    children_.push_back(child_in_layout(env_["QR_INSTALLED_NAMESPACE"], u, g, body));
  }
  // Runs `body` as `user` in the layout to its end; its exit code (-1 when a signal ended it).
  int run_as(const std::string& user, const std::function<int()>& body) {
    const uid_t u = user == "root" ? 0 : uid(user);
    const gid_t g = user == "root" ? 0 : users_gid();
    const pid_t child =
        child_in_layout(env_["QR_INSTALLED_NAMESPACE"], u, g, [&] { ::_exit(body()); });
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A command as `user` in the layout's namespace (root too), with the user's runtime folder.
  command_result in_layout(const std::string& user, const std::string& command) {
    return layout("as " + state_ + " " + user + " sh -c '" + command + "'");
  }

  // Ends the service (it lets go of its objects as it stops) and waits until it has.
  void stop_service() {
    const int ended = int(::syscall(SYS_pidfd_open, host_pid(), 0));
    ASSERT_GE(ended, 0);
    ASSERT_EQ(::kill(host_pid(), SIGTERM), 0);
    pollfd gone{ended, POLLIN, 0};
    ASSERT_EQ(::poll(&gone, 1, 120000), 1);
    ::close(ended);
    restart_at_end_ = true;
  }

  // The folders named objects lie in.
  std::string runtime_of(uid_t u) const { return state_ + "/run/" + std::to_string(u); }
  std::string own_folder_of(uid_t u) const { return runtime_of(u) + "/quorkeeper"; }
  std::string service_file(const std::string& name) const {
    return service_folder_ + "/" + sync::object_file_name(name);
  }
  // Where an object of the service's namespace lay while objects were in /dev/shm.
  std::string shm_file(const std::string& name) const {
    return "/dev/shm/" + sync::object_file_name(name);
  }

  // qrjob as `user` in the layout, backing up, verifying and restoring the work folder's
  // source: its result.
  command_result qrjob_as(const std::string& user) {
    const std::string own = work_ + "/sets/" + user;
    return in_layout(user, env_["QR_INSTALLED_PREFIX"] + "/bin/qrjob --quiet --home " + own +
                               "/home " + work_ + "/src " + own + "/set.qk7 " + own + "/restore");
  }

  // The tape drives GetDevices lists to `user` when it rebuilds the list; -1 without an answer.
  int tapes_listed_to(const std::string& user) {
    const std::string answer = devices_rebuilt(user);
    if (answer.size() != sizeof(_QR_DEVICES)) return -1;
    _QR_DEVICES devices{};
    std::memcpy(&devices, answer.data(), sizeof devices);
    int tapes = 0;
    for (int i = 0; i < devices.numdevices && i < engine::device_command_entry; ++i)
      tapes += devices.devtype[i] == dev::devtype_tape ? 1 : 0;
    return tapes;
  }

  std::string space_, service_folder_;
  std::vector<pid_t> children_;
};

// 1. The service's hardware table and its lock are root's alone: a member that makes their
// names and takes the lock first holds only its own, and the device list answers with the
// drive, to members and root alike.
TEST_F(InstalledNamedObjects, AMembersHardwareTableLockLeavesTheServicesDeviceListAlone) {
  add_tape_drive();
  note_pipe notes;
  start_as("qrmember1", [&] {
    // As the tray and tapeconf were: their objects the group's.
    sync::share_objects_with("quorkeeper");
    sync::mutex lock;
    sync::file_mapping table;
    const bool made =
        sync::succeeded(lock.create(hardware_mutex_name, true)) &&
        sync::succeeded(table.create(hardware_mapping_name, hardware_records * sizeof(hardware_entry)));
    // Its table claims a device nobody has.
    if (made) std::memset(table.data(), 0, table.size());
    const int planted = plant(service_file(hardware_mutex_name), 0666);
    notes.send(std::string(made ? "made" : "not made") + (planted >= 0 ? " planted" : ""));
    for (;;) ::pause();
  });
  notes.receiving();
  EXPECT_EQ(notes.receive(), "made") << "the member made a name in the service's folder";

  for (const char* user : {"qrmember2", "root"}) {
    EXPECT_EQ(tapes_listed_to(user), 1) << user;
  }
  // The table and its lock live only while a list is built: the test of where every object
  // lies sees them made in the service's folder.
}

// 2. A member that takes the name of the service's instance mark while the service is down,
// as a folder of its own, or that re-makes the name as fast as it can, wherever it can, and at
// once each time root takes it away, keeps no start of the service from happening.
TEST_F(InstalledNamedObjects, AMemberTakingTheInstanceMarksNameKeepsNoStartOfTheService) {
  constexpr char mark[] = "QrHostService";
  const std::string places[] = {shm_file(mark), service_file(mark)};
  stop_service();
  const int folders = run_as("qrmember1", [&] {
    int made = 0;
    for (const std::string& place : places) made += ::mkdir(place.c_str(), 0777) == 0 ? 1 : 0;
    return made;
  });
  EXPECT_EQ(folders, 1) << "the member made a name in the service's folder, or none at all";
  const command_result started = layout("restart " + state_);
  in_layout("root", "rmdir " + places[0]);
  ASSERT_EQ(started.status, 0) << started.output;

  for (int remakers = 0; remakers < 3; ++remakers) {
    note_pipe notes;
    start_as("qrmember1", [&] {
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ::inotify_add_watch(watch, "/dev/shm", IN_DELETE);
      ::inotify_add_watch(watch, service_folder_.c_str(), IN_DELETE);
      notes.send("ready");
      for (;;) {
        for (const std::string& place : places) {
          const int fd = plant(place, 0666);
          if (fd >= 0) ::close(fd);
        }
        sync::semaphore own;  // and through the library, as a program would
        own.create(mark, 0, 1);
        char events[4096];
        (void)!::read(watch, events, sizeof events);
      }
    });
    notes.receiving();
    ASSERT_EQ(notes.receive(), "ready");
  }
  for (int start = 0; start < 3; ++start) {
    const command_result restarted = layout("restart " + state_);
    ASSERT_EQ(restarted.status, 0) << "start " << start << ": " << restarted.output;
  }
  const std::string log = qr::testing::read_file(state_ + "/qrhost.log");
  EXPECT_EQ(log.find("cannot be made"), std::string::npos) << log;
  struct stat st {};
  ASSERT_EQ(::stat(service_file(mark).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// 3. A member that made the names a qrjob run would take, for every process id the run could
// get, and left them open to all, blocks no run: neither another member's nor root's.
TEST_F(InstalledNamedObjects, AnotherUsersNamesBlockNoQrjobRun) {
  const int made = run_as("qrmember1", [&] {
    std::ifstream max_file("/proc/sys/kernel/pid_max");
    int pid_max = 0;
    max_file >> pid_max;
    int planted = 0;
    for (int pid = 2; pid < pid_max; ++pid) {
      ::setenv("QR_OBJECT_NAMESPACE", ("qrjob-" + std::to_string(pid)).c_str(), 1);
      for (const char* name : {engine::job_complete_event_name,
                               engine::schedule_complete_event_name}) {
        const int fd = plant(shm_file(name), 0666);
        if (fd >= 0) ::close(fd);
        planted += fd >= 0 ? 1 : 0;
      }
    }
    // Nor can it make any name in another user's folder.
    for (const std::string& other : {own_folder_of(uid("qrmember2")), own_folder_of(0)}) {
      if (::open((other + "/" + sync::object_file_name("x")).c_str(), O_RDWR | O_CREAT, 0666) >= 0 ||
          errno != EACCES)
        return 2;
    }
    return planted > 0 ? 0 : 1;
  });
  ASSERT_EQ(made, 0);
  for (const char* user : {"qrmember2", "root"}) {
    const command_result r = qrjob_as(user);
    EXPECT_EQ(r.status, 0) << user << ": " << r.output;
    EXPECT_EQ(r.output.find("cannot be made"), std::string::npos) << user << ": " << r.output;
  }
  in_layout("root", "find /dev/shm -name \"qr-qrjob*\" -delete");
}

// 4. Another member's names for a member's tray and desktop, open to the group, with their
// gate and holder bytes locked, hold neither start: the objects are the member's own, in the
// member's folder, where the other cannot make a name.
TEST_F(InstalledNamedObjects, AnotherMembersNamesHoldNeitherTheTrayNorTheDesktopOfAMember) {
  const uid_t victim = uid("qrmember2");
  note_pipe planted;
  start_as("qrmember1", [&] {
    int held = 0;
    for (const char* base : {control::monitor_instance_name, control::desktop_instance_name}) {
      const std::string name = sync::per_user_name(base, victim);
      for (const std::string& place :
           {shm_file(name), own_folder_of(victim) + "/" + sync::object_file_name(name)}) {
        const int fd = plant(place, 0660);
        // The holder's byte and the gate, as a reader could lock them.
        if (fd >= 0 && lock_bytes(fd, F_RDLCK, 0, 2)) ++held;
      }
    }
    planted.send(std::to_string(held));
    for (;;) ::pause();
  });
  planted.receiving();
  EXPECT_EQ(planted.receive(), "2") << "the member made a name in the other's folder";

  note_pipe started;
  start_as("qrmember2", [&] {
    // The calls the tray and the desktop make first.
    sync::semaphore tray, desktop;
    const sync::status a = tray.create(sync::per_user_name(control::monitor_instance_name), 0, 1);
    const sync::status b =
        desktop.create(sync::per_user_name(control::desktop_instance_name), 0, 1);
    started.send(std::to_string(int(a)) + " " + std::to_string(int(b)));
    for (;;) ::pause();
  });
  started.receiving();
  // A start held by the other's gate never answers: the guard ends the wait.
  EXPECT_EQ(started.receive(60000), "0 0") << "the tray's or the desktop's start was held";
  for (const char* base : {control::monitor_instance_name, control::desktop_instance_name}) {
    struct stat st {};
    const std::string file =
        own_folder_of(victim) + "/" + sync::object_file_name(sync::per_user_name(base, victim));
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << base;
    EXPECT_EQ(st.st_uid, victim) << base;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << base;
  }
}

// 5. A member's reservation of the service's drive, in a drive table the member made first and
// opened to the group, makes no drive look held to the service: the device list still has it.
TEST_F(InstalledNamedObjects, AMembersDriveReservationsLeaveTheServicesDeviceListAlone) {
  add_tape_drive();
  note_pipe notes;
  start_as("qrmember1", [&] {
    sync::share_objects_with("quorkeeper");
    drive_lock_table locks;
    const bool reserved = locks.open() == lock_ok &&
                          locks.reserve(make_scsi_address(0, 3, 0)) == lock_ok &&
                          locks.state(make_scsi_address(0, 3, 0)) == drive_held_by_us;
    const int planted = plant(service_file(drive_lock_mapping_name), 0666);
    notes.send(std::string(reserved ? "reserved" : "not reserved") +
               (planted >= 0 ? " planted" : ""));
    for (;;) ::pause();
  });
  notes.receiving();
  EXPECT_EQ(notes.receive(), "reserved") << "the member made a name in the service's folder";

  for (const char* user : {"qrmember2", "root"}) {
    EXPECT_EQ(tapes_listed_to(user), 1) << user << ": the member's reservation hid the drive";
  }
}

// 5. A member may read the job state and lock the bytes its holders lock, for as long as it
// likes, over a stop of the service: the next start makes a new state, with none of the old
// values.
TEST_F(InstalledNamedObjects, AMembersLocksOnTheJobStateMakeNoStartTakeUpTheOldState) {
  run_backup("6a3b5200", "qrmember1");
  const auto jobs_ended = [&] {
    const std::string files[] = {service_file(engine::job_state_mapping_name),
                                 shm_file(engine::job_state_mapping_name)};
    return run_as("root", [&] {
      const off_t offset =
          off_t(sync::detail::data_offset + offsetof(engine::job_state, JobsEnded));
      for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        uint32_t ended = 0;
        if (fd >= 0 && ::pread(fd, &ended, sizeof ended, offset) == sizeof ended)
          return int(std::min<uint32_t>(ended, 100));
      }
      return 200;
    });
  };
  ASSERT_GE(jobs_ended(), 1);
  ASSERT_LT(jobs_ended(), 200);

  note_pipe notes, go;
  start_as("qrmember1", [&] {
    for (const std::string& file : {service_file(engine::job_state_mapping_name),
                                    shm_file(engine::job_state_mapping_name)}) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      // The first holder's byte, or, where a writer's lock keeps it from the member while the
      // service holds the state, every other holder's byte.
      const bool first = lock_bytes(fd, F_RDLCK, 0, 1);
      if (!first && !lock_bytes(fd, F_RDLCK, 1, 1023)) continue;
      notes.send("locked");
      go.receive();
      notes.send(first || lock_bytes(fd, F_RDLCK, 0, 1) ? "all" : "not all");
      for (;;) ::pause();
    }
    notes.send("no state");
  });
  notes.receiving();
  ASSERT_EQ(notes.receive(), "locked");

  // The service ends (it lets go of its objects); the member locks what it could not before.
  stop_service();
  go.send("go");
  EXPECT_EQ(notes.receive(), "all");

  const command_result restarted = layout("restart " + state_);
  ASSERT_EQ(restarted.status, 0) << restarted.output;
  EXPECT_EQ(jobs_ended(), 0) << "the start took up the old job state";
}

// The service's objects as the tray and the desktop open them, and as a member could try
// anything else on them: the group watches or reads those the service lets it, writes none,
// reaches the rest not at all; the folder and every object in it are root's.
TEST_F(InstalledNamedObjects, AMemberReachesTheServicesObjectsOnlyAsFarAsEachLets) {
  run_backup("6a3b5210", "qrmember1");  // the job-end event
  enum class opening { watch, read, none };
  const struct {
    const char* name;
    opening member;
    mode_t mode;
  } objects[] = {
      {control::service_started_event_name, opening::watch, 0640},
      {control::service_stopped_event_name, opening::watch, 0640},
      {engine::job_ended_event_name, opening::watch, 0640},
      {engine::job_state_mapping_name, opening::read, 0640},
      {"QrHostService", opening::none, 0600},
      {engine::job_complete_event_name, opening::none, 0600},
      {engine::schedule_complete_event_name, opening::none, 0600},
      {"QrMsgIf", opening::none, 0600},
  };
  struct stat folder {};
  ASSERT_EQ(::stat(service_folder_.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  for (const auto& o : objects) {
    struct stat st {};
    ASSERT_EQ(::stat(service_file(o.name).c_str(), &st), 0) << o.name;
    EXPECT_EQ(st.st_uid, 0u) << o.name;
    EXPECT_EQ(st.st_mode & 0777, o.mode) << o.name;
    if (o.mode == 0640) {
      EXPECT_EQ(st.st_gid, users_gid()) << o.name;
    }
    const std::string file = service_file(o.name);
    const int got = run_as("qrmember1", [&] {
      sync::event event;
      sync::file_mapping mapping;
      sync::semaphore semaphore;
      // Writing is refused, through the library and around it.
      if (::open(file.c_str(), O_RDWR | O_CLOEXEC) >= 0 || errno != EACCES) return 10;
      if (event.open(o.name, sync::object_home::service) != sync::status::access_denied) return 11;
      if (semaphore.open(o.name, sync::object_home::service) != sync::status::access_denied)
        return 12;
      switch (o.member) {
        case opening::watch:
          return event.open_to_watch(o.name, sync::object_home::service) == sync::status::ok &&
                         event.set() == sync::status::access_denied
                     ? 0
                     : 13;
        case opening::read:
          return mapping.open_read_only(o.name, sync::object_home::service) == sync::status::ok
                     ? 0
                     : 14;
        case opening::none:
          return ::open(file.c_str(), O_RDONLY | O_CLOEXEC) < 0 && errno == EACCES &&
                         event.open_to_watch(o.name, sync::object_home::service) ==
                             sync::status::access_denied
                     ? 0
                     : 15;
      }
      return 16;
    });
    EXPECT_EQ(got, 0) << o.name;
  }
  // No name at all: not an object's, not the gate's, not the name a new object is made under.
  const int made = run_as("qrmember1", [&] {
    for (const std::string& name : {std::string(".qr-gate"), std::string(".qr-new"),
                                   sync::object_file_name("anything")}) {
      if (::open((service_folder_ + "/" + name).c_str(), O_RDWR | O_CREAT, 0666) >= 0 ||
          errno != EACCES)
        return 10;
    }
    return 0;
  });
  EXPECT_EQ(made, 0);
}

// Every object made while the service runs a member's job, a member and root run qrjob, a
// member's tray and desktop start, and a member's tapeconf scans the buses, lies in a folder
// only its owner may write: the service's in the service's, root's and each member's in their
// own runtime folder; none in /dev/shm.
TEST_F(InstalledNamedObjects, EveryObjectLiesInAFolderOnlyItsOwnerMayWrite) {
  const uid_t member1 = uid("qrmember1"), member2 = uid("qrmember2");
  // Each user's folder is made at the user's first object.
  for (const char* user : {"qrmember1", "qrmember2", "root"}) {
    const int made = run_as(user, [] {
      return sync::object_folder_problem(sync::object_home::own).empty() ? 0 : 1;
    });
    ASSERT_EQ(made, 0) << user;
  }
  // What is made where, as it is made: a watcher in the layout's namespace.
  const std::vector<std::pair<std::string, uid_t>> folders = {
      {"/dev/shm", uid_t(-1)},
      {service_folder_, 0},
      {own_folder_of(0), 0},
      {own_folder_of(member1), member1},
      {own_folder_of(member2), member2}};
  note_pipe seen, stop;
  start_as("root", [&] {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    std::map<int, std::string> watched;
    for (const auto& [folder, owner] : folders) {
      const int wd = ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
      if (wd < 0) {
        seen.send("cannot watch " + folder);
        return;
      }
      watched[wd] = folder;
    }
    seen.send("watching");
    std::string all;
    for (bool stopping = false;;) {
      alignas(inotify_event) char events[65536];
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->len > 0) all += watched[e->wd] + "\t" + e->name + "\n";
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
      if (n > 0) continue;
      if (stopping) break;  // all that came before the stop is read
      pollfd p[2] = {{watch, POLLIN, 0}, {stop.read_end(), POLLIN, 0}};
      ::poll(p, 2, -1);
      stopping = (p[1].revents & POLLIN) != 0;
    }
    seen.send(all + "end");
  });
  seen.receiving();
  ASSERT_EQ(seen.receive(), "watching");

  // The service, with a tape drive, its device list and a member's job.
  add_tape_drive();
  ASSERT_EQ(devices_rebuilt("qrmember1").size(), sizeof(_QR_DEVICES));
  run_backup("6a3b5220", "qrmember1");
  // A member's and root's qrjob runs.
  for (const char* user : {"qrmember1", "root"}) {
    const command_result r = qrjob_as(user);
    EXPECT_EQ(r.status, 0) << user << ": " << r.output;
  }
  // A member's tray and desktop, and its tapeconf's scan of the buses, by the calls they make.
  note_pipe programs;
  start_as("qrmember2", [&] {
    sync::semaphore tray, desktop;
    sync::event ready, reconnect;
    hardware_table hardware;
    drive_lock_table locks;
    const bool made =
        sync::succeeded(tray.create(sync::per_user_name(control::monitor_instance_name), 0, 1)) &&
        sync::succeeded(
            desktop.create(sync::per_user_name(control::desktop_instance_name), 0, 1)) &&
        sync::succeeded(ready.create(sync::per_user_name(control::ctrl_init_event_name),
                                     sync::reset_mode::manual, false)) &&
        sync::succeeded(reconnect.create(sync::per_user_name(control::reconnect_event_name),
                                         sync::reset_mode::automatic, false)) &&
        hardware.load({1, 1, 1}, [](scsi_address, uint8_t(&)[hardware_inquiry_size]) {
          return false;
        }) && locks.open() == lock_ok;
    programs.send(made ? "made" : "not made");
    for (;;) ::pause();
  });
  programs.receiving();
  ASSERT_EQ(programs.receive(), "made");
  // Every object the service holds now lies in its folder.
  const std::string fds = "/proc/" + std::to_string(host_pid()) + "/fd";
  for (const auto& entry : fsys::directory_iterator(fds)) {
    std::error_code ec;
    const fsys::path target = fsys::read_symlink(entry.path(), ec);
    if (ec || target.filename().string().rfind("qr-", 0) != 0) continue;
    EXPECT_EQ(target.parent_path(), fsys::canonical(service_folder_)) << target;
  }

  stop.send("stop");
  std::map<std::string, std::set<std::string>> made;
  for (std::string line = seen.receive(); !line.empty() && line != "end"; line = seen.receive()) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) made[line.substr(0, tab)].insert(line.substr(tab + 1));
  }
  for (const auto& [folder, owner] : folders) {
    for (const std::string& name : made[folder]) {
      if (folder == "/dev/shm") {
        EXPECT_NE(name.rfind("qr-", 0), 0u) << "an object in /dev/shm: " << name;
        continue;
      }
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_uid, owner) << folder;
      EXPECT_EQ(st.st_mode & 022, 0u) << folder << " may be written by others";
      // One still there is its folder owner's, and no other user's to open.
      if (::stat((folder + "/" + name).c_str(), &st) == 0) {
        EXPECT_EQ(st.st_uid, owner) << folder << "/" << name;
        EXPECT_EQ(st.st_mode & 0007, 0u) << folder << "/" << name;
      }
    }
  }
  // And the objects each was to make are among them.
  const auto has = [&](const std::string& folder, const std::string& object) {
    for (const std::string& name : made[folder])
      if (name.ends_with(object)) return true;
    return false;
  };
  for (const char* name : {"QrHostService", "hevQrStarted", "hevQrStopped", "QrKernelJobState",
                           "QrJobEnded", "QrJobComplete", "QrSchJobComplete", "QrMsgIf",
                           hardware_mutex_name, hardware_mapping_name, drive_lock_mutex_name})
    EXPECT_TRUE(has(service_folder_, std::string("-") + name)) << "the service's " << name;
  for (const uid_t user : {member1, uid_t(0)})
    for (const char* name : {"QrJobComplete", "QrKernelJobState", "QrJobEnded"})
      EXPECT_TRUE(has(own_folder_of(user), std::string("-") + name)) << user << "'s qrjob " << name;
  for (const char* base : {control::monitor_instance_name, control::desktop_instance_name,
                           control::ctrl_init_event_name, control::reconnect_event_name})
    EXPECT_TRUE(has(own_folder_of(member2), "-" + sync::per_user_name(base, member2))) << base;
  for (const char* name : {hardware_mutex_name, hardware_mapping_name, drive_lock_mutex_name,
                           drive_lock_mapping_name})
    EXPECT_TRUE(has(own_folder_of(member2), std::string("-") + name)) << "tapeconf's " << name;
}

// The unit gives the service the folder it looks for when none is named: its runtime folder,
// made for it at each start, which only root may write.
TEST_F(InstalledNamedObjects, TheUnitsRuntimeFolderIsTheServicesFolderOfNamedObjects) {
  const std::string unit =
      qr::testing::read_file(env_["QR_INSTALLED_PREFIX"] + "/lib/systemd/system/qrhost.service");
  EXPECT_NE(unit.find("\nRuntimeDirectory=quorkeeper\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nRuntimeDirectoryMode=0755\n"), std::string::npos) << unit;
  ::unsetenv("QR_SERVICE_OBJECTS");
  EXPECT_EQ(sync::service_object_folder(), "/run/quorkeeper");
}

}  // namespace
}  // namespace qr::host
