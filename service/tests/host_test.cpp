// QrHost as a process on a private bus: readiness and stop for systemd, the control
// interface's methods and records, callers' identities, a second instance, and the files of
// its install switches.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

#include <atomic>
#include <thread>

#include "platform/ipc/bus_server.h"
#include "platform/registry/tests/temp_folder.h"
#include "engine/current_job.h"
#include "engine/message_procedures.h"
#include "platform/security/identity_table.h"
#include "service/control_object.h"
#include "control/control_records.h"
#include "platform/sync/event.h"
#include "platform/sync/object_name.h"
#include "service/control_interface.h"
#include "service/tests/host_fixture.h"
#include "service/tests/sink_client.h"

namespace qr::host {
namespace {

namespace fsys = std::filesystem;

TEST_F(Host, SaysReadyMakesItsEventsAndTablesAndStopsOnSigterm) {
  start_host();
  for (const char* name : {"hevQrStarted", "hevQrStopped", "Global\\QrJobComplete",
                           "Global\\QrSchJobComplete", "QrMsgIf"}) {
    sync::event e;
    EXPECT_EQ(e.open(name, sync::object_home::service), sync::status::ok) << name;
  }
  EXPECT_TRUE(fsys::exists(fsys::path(home_) / "Data" / "SCHEDULE.DBF"));
  EXPECT_TRUE(fsys::exists(fsys::path(home_) / "Data" / "SCHLOGS.DBF"));
  // A job makes the engine's job objects too.
  write_script("5f3a33ab", no_device, 0);
  _QR_JOBINFO info{};
  std::strcpy(info.activity, "backup");
  std::strcpy(info.xmlfile, "~x/5f3a33ab.xml");
  ASSERT_EQ(call("JobStart", record_arg(info)).status, 0);
  _QR_STATUS status{};
  do ASSERT_TRUE(reply_record("GetStatus", status));
  while (status.JobInProgress != 0);
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(notify_.next(), "STOPPING=1");
  EXPECT_EQ(wait_host(), 0);
  // Its named objects went with it: nothing of its namespace stays in its folder.
  const std::string x = sync::object_file_name("x");
  const std::string ours = x.substr(0, x.size() - 1);  // "qr-<namespace>-"
  for (const auto& entry : fsys::directory_iterator(objects_))
    EXPECT_NE(entry.path().filename().string().rfind(ours, 0), 0u) << entry.path();
}

// Each of the start's two steps tells systemd how long the next may take: the wait hint of
// QrMaxSvcWait (whole seconds), 30 seconds without one or with one that is no positive number.
TEST_F(Host, EachStepOfTheStartExtendsTheStartTimeoutByTheWaitHint) {
  const struct {
    const char* value;
    const char* extend;
  } cases[] = {{nullptr, "EXTEND_TIMEOUT_USEC=30000000"},
               {"120", "EXTEND_TIMEOUT_USEC=120000000"},
               {"7 seconds", "EXTEND_TIMEOUT_USEC=7000000"},
               {"0", "EXTEND_TIMEOUT_USEC=30000000"},
               {"soon", "EXTEND_TIMEOUT_USEC=30000000"}};
  const std::vector<std::string> base = environment_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    environment_ = base;
    if (c.value) environment_.push_back(std::string("QrMaxSvcWait=") + c.value);
    start_host();
    EXPECT_EQ(starting_, (std::vector<std::string>{c.extend, c.extend}));
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(notify_.next(), "STOPPING=1");
    EXPECT_EQ(wait_host(), 0);
  }
}

TEST_F(Host, TheLogSwitchWritesTheDebugLog) {
  start_host({"/log"});
  std::ifstream in(drive_.path() + "/qrhost.dbg");
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("M: Service started and running\n"), std::string::npos) << text;
}

TEST_F(Host, IntrospectionListsTheMethodsInTheirOrder) {
  start_host();
  const command_result r = run("gdbus introspect --address " + bus_.address() + " --dest " +
                               bus_name + " --object-path " + object_path);
  ASSERT_EQ(r.status, 0) << r.output;
  const size_t start = r.output.find(std::string("interface ") + control_interface + " ");
  ASSERT_NE(start, std::string::npos) << r.output;
  const std::string body = r.output.substr(start, r.output.find("};", start) - start);
  size_t at = 0;
  for (const ipc::method_spec& m : control_methods().methods) {
    const size_t found = body.find(" " + m.name + "(", at);
    ASSERT_NE(found, std::string::npos) << m.name << " missing or out of order";
    at = found;
  }
}

TEST_F(Host, ARecordRoundTripsAndOneOfTheWrongLengthIsRefused) {
  start_host();
  const command_result ok = call("GetStatus", bytes(24));
  ASSERT_EQ(ok.status, 0) << ok.output;
  EXPECT_EQ(reply_bytes(ok).size(), 24u) << ok.output;
  for (size_t n : {23u, 25u, 0u}) {
    const command_result bad = call("GetStatus", n ? bytes(n) : "array:byte:");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.output.find("InvalidArgs"), std::string::npos) << bad.output;
  }
}

TEST_F(Host, AnOutsiderIsSeenAsItselfAndMayNotCloseTheService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to call as another user";
  start_host();
  // 65534 belongs to none of the system's groups (the machine has them not, or not with it):
  // refused at the door, told which group it would need.
  const struct {
    std::string method;
    const char* group;
  } cases[] = {{"Close uint32:0", "\"quorkeeper-admins\""},
               {"GetStatus " + bytes(24), "\"quorkeeper\""}};
  for (const auto& c : cases) {
    const command_result r = call(c.method, "", "65534");
    EXPECT_TRUE(refused_with(r, "AccessDenied")) << r.output;
    EXPECT_NE(r.output.find("0x80070005"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("user 65534"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.group), std::string::npos) << r.output;
  }
  // Still running, and root may close it.
  EXPECT_EQ(call("GetStatus", bytes(24)).status, 0);
  EXPECT_EQ(call("Close", "uint32:0").status, 0);
  EXPECT_EQ(wait_host(), 0);
}

TEST_F(Host, ASecondInstanceSaysSoAndEndsWithAFailure) {
  start_host();
  qr::testing::temp_folder out;
  const std::string log = out.path() + "/second";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t second = spawn({}, fd);
  ::close(fd);
  int status = -1;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  std::ifstream in(log);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("already running"), std::string::npos) << text;
  EXPECT_EQ(call("GetStatus", bytes(24)).status, 0);
}

// A folder for its named objects that another user could write, or that is a link, is
// never used: the start says which folder and why, and ends with a failure before it answers.
TEST_F(Host, AStartThatCannotUseItsFolderOfNamedObjectsSaysWhichAndWhy) {
  const struct {
    const char* what;
    mode_t mode;
    bool link;
    const char* said;
  } cases[] = {{"writable by all", 0777, false, "may be written by its group or by other users"},
               {"a link", 0755, true, "is no folder of its own"}};
  for (const auto& c : cases) {
    std::error_code ignored;
    fsys::remove_all(objects_, ignored);
    const std::string target = drive_.make(std::string("objects-") + c.what);
    ::chmod(target.c_str(), c.mode);
    if (c.link) {
      ASSERT_EQ(::symlink(target.c_str(), objects_.c_str()), 0);
    } else {
      fsys::rename(target, objects_);
    }
    qr::testing::temp_folder out;
    const std::string log = out.path() + "/start";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = spawn({}, fd);
    ::close(fd);
    EXPECT_EQ(wait_host(), 1) << c.what;
    const std::string text = qr::testing::read_file(log);
    EXPECT_NE(text.find(objects_), std::string::npos) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_NE(text.find("The service does not start."), std::string::npos) << text;
    // It never came as far as the bus.
    EXPECT_NE(call("GetStatus", bytes(24)).status, 0) << c.what;
  }
}

TEST(Prompts, GoToTheSinkOfTheJobsOwnerOnly) {
  // The engine's job state is a named mapping: this process's own.
  const std::string space = "prompts-" + std::to_string(::getpid());
  ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
  private_bus bus;
  ASSERT_TRUE(bus.start());
  ipc::bus_server server;
  ASSERT_TRUE(server.connect(bus.address()));
  ASSERT_EQ(server.request_name(bus_name), ipc::name_result::owned);
  control_object control([&server] { server.stop(); });
  control.use_bus(&server);
  ASSERT_TRUE(server.add_object(object_path, {control_methods(), event_methods()},
                                [&control](const ipc::bus_call& c) { return control.call(c); }));
  server.on_client_gone([&control](const std::string& who) { control.client_gone(who); });
  std::thread loop([&server] { server.run(2); });

  {
    sink_client sink;
    ASSERT_TRUE(sink.connect(bus.address()));
    ASSERT_TRUE(sink.advise());
    sink.serve();
    // The sink is root's: a prompt of root's job reaches it, one of another user's does not.
    EXPECT_EQ(control.prompt(0, 5, "Insert the next disc", "", ""), 7);
    EXPECT_EQ(sink.last_message.load(), 5);
    EXPECT_EQ(sink.last_text, "Insert the next disc");
    EXPECT_EQ(control.prompt(65534, 6, "", "", ""), 2);
    EXPECT_EQ(sink.last_message.load(), 5);
    // An answer given through SendResponse is the one the engine gets.
    sink.respond_with = 6;
    EXPECT_EQ(control.prompt(0, 34, "Destroy the tape's data?", "", ""), 6);
    EXPECT_EQ(sink.last_message.load(), 34);
    // The engine's prompt procedure of the control object's jobs asks the sink of the user
    // the running job belongs to.
    sec::identity root;
    const uint32_t handle = sec::add_identity(root);
    engine::the_job().identity_handle.store(handle);
    const dev::prompt_sink procedure = engine::message_procedure(control.message_procedure());
    ASSERT_TRUE(procedure);
    sink.respond_with = 0;
    EXPECT_EQ(procedure(42, "The set file exists", nullptr, nullptr), 7);
    EXPECT_EQ(sink.last_message.load(), 42);
    EXPECT_EQ(sink.last_text, "The set file exists");
    engine::the_job().identity_handle.store(0);
    sec::release_identity(handle);
  }
  // The sink's connection went away: the service forgets it (on its own time) and answers
  // cancel meanwhile as well.
  EXPECT_EQ(control.prompt(0, 5, "", "", ""), 2);
  server.stop();
  loop.join();
}

TEST_F(Host, ASinkAnsweringWhileTheJobStartsGetsThrough) {
  start_host();
  sink_client sink;
  ASSERT_TRUE(sink.connect(bus_.address()));
  ASSERT_TRUE(sink.advise());
  sink.respond_with = 1;
  sink.serve();
  write_script("5f3a33aa", no_device, 0);
  _QR_JOBINFO info{};
  std::strcpy(info.activity, "backup");
  std::strcpy(info.xmlfile, "~x/5f3a33aa.xml");
  const command_result started = call("JobStart", record_arg(info));
  ASSERT_EQ(started.status, 0) << started.output;
  // The sink is told that a job starts once the start has answered, and its answer through
  // SendResponse gets through.
  for (int i = 0; i < 600 && sink.last_message.load() != 5; ++i) ::usleep(100000);
  EXPECT_EQ(sink.last_message.load(), 5);
  EXPECT_EQ(call("JobStop", "int32:0").status, 0);
}

class Install : public Host {
 protected:
  void SetUp() override {
    Host::SetUp();
    environment_.push_back("QR_INSTALL_ROOT=" + root_.path());
  }
  int switch_(const std::string& which) {
    pid_ = spawn({which});
    return wait_host();
  }
  fsys::path unit() const { return fsys::path(root_.path()) / "etc/systemd/system/qrhost.service"; }
  fsys::path activation() const {
    return fsys::path(root_.path()) / "usr/share/dbus-1/system-services" /
           (std::string(bus_name) + ".service");
  }
  fsys::path policy() const {
    return fsys::path(root_.path()) / "usr/share/dbus-1/system.d" /
           (std::string(bus_name) + ".conf");
  }
  qr::testing::temp_folder root_;
};

TEST_F(Install, ServiceWritesAUnitThatVerifiesAndAPolicyTheBusLoads) {
  ASSERT_EQ(switch_("-Service"), 0);
  ASSERT_TRUE(fsys::exists(unit()));
  ASSERT_TRUE(fsys::exists(activation()));
  ASSERT_TRUE(fsys::exists(policy()));
  const command_result verify = run("systemd-analyze verify " + unit().string());
  EXPECT_EQ(verify.status, 0) << verify.output;
  const auto unit_text = [this] {
    std::ifstream in(unit());
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The start's wait hint is the unit's start timeout, and the service's too.
  EXPECT_NE(unit_text().find("\nTimeoutStartSec=30\nEnvironment=QrMaxSvcWait=30\n"),
            std::string::npos) << unit_text();
  environment_.push_back("QrMaxSvcWait=120");
  ASSERT_EQ(switch_("-Service"), 0);
  EXPECT_NE(unit_text().find("\nTimeoutStartSec=120\nEnvironment=QrMaxSvcWait=120\n"),
            std::string::npos) << unit_text();
  environment_.pop_back();
  private_bus with_policy;
  EXPECT_TRUE(with_policy.start("<include>" + policy().string() + "</include>"));
  // A plain server: no unit, and the bus starts the program itself.
  ASSERT_EQ(switch_("/regserver"), 0);
  EXPECT_FALSE(fsys::exists(unit()));
  std::ifstream in(activation());
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text.find("SystemdService"), std::string::npos) << text;
  ASSERT_EQ(switch_("-UnregServer"), 0);
  EXPECT_FALSE(fsys::exists(activation()));
  EXPECT_FALSE(fsys::exists(policy()));
}

// What README's "Installing" section says an install lays out, and that its removal takes away.
TEST_F(Install, TheInstallRulesLayOutTheSystemAndTheFilesTheServiceWrites) {
  qr::testing::temp_folder prefix_folder;
  const fsys::path prefix = prefix_folder.path();
  const command_result installed = run(std::string(QR_CMAKE_COMMAND) + " --install " +
                                       QR_BUILD_DIR + " --prefix " + prefix.string());
  ASSERT_EQ(installed.status, 0) << installed.output;
  // What the install wrote, as README's removal takes it (the next install writes the list anew).
  std::vector<fsys::path> manifest;
  {
    std::ifstream list(std::string(QR_BUILD_DIR) + "/install_manifest.txt");
    for (std::string line; std::getline(list, line);)
      if (line.rfind(prefix.string() + "/", 0) == 0) manifest.emplace_back(line);
  }
  ASSERT_FALSE(manifest.empty());
  const fsys::path home = prefix / "var/lib/quorkeeper";
  for (const fsys::path& p :
       {prefix / "bin/QrHost", prefix / "bin/qrjob", home / "Data", home / "logs",
        home / "plugins/bndosstate.so", home / "plugins/bndosfiles.so",
        home / "plugins/bndlegacy.so"})
    EXPECT_TRUE(fsys::exists(p)) << p;
  const fsys::path unit = prefix / "lib/systemd/system/qrhost.service";
  const fsys::path policy =
      prefix / "share/dbus-1/system.d" / (std::string(bus_name) + ".conf");
  const fsys::path activation =
      prefix / "share/dbus-1/system-services" / (std::string(bus_name) + ".service");
  const command_result verify = run("systemd-analyze verify " + unit.string());
  EXPECT_EQ(verify.status, 0) << verify.output;
  // The installed program finds its libraries, and writes the very same files.
  const command_result service =
      run("QR_INSTALL_ROOT=" + root_.path() + " QR_HOME=" + home.string() + " " +
          (prefix / "bin/QrHost").string() + " -Service");
  ASSERT_EQ(service.status, 0) << service.output;
  const auto text = [](const fsys::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(text(unit), text(this->unit()));
  EXPECT_EQ(text(policy), text(this->policy()));
  EXPECT_EQ(text(activation), text(this->activation()));
  EXPECT_NE(text(unit).find("ExecStart=" + (prefix / "bin/QrHost").string() + "\n"),
            std::string::npos);

  // README's removal leaves nothing of the system below the prefix: the listed files, the
  // libraries' folder (lib/quorkeeper, or the multiarch folder's) and the program folder go.
  std::error_code ignored;
  for (const fsys::path& p : manifest) fsys::remove(p, ignored);
  std::vector<fsys::path> library_folders{prefix / "lib/quorkeeper"};
  for (const auto& entry : fsys::directory_iterator(prefix / "lib"))
    library_folders.push_back(entry.path() / "quorkeeper");
  for (const fsys::path& p : library_folders) fsys::remove_all(p, ignored);
  fsys::remove_all(home, ignored);
  for (const auto& entry : fsys::recursive_directory_iterator(prefix)) {
    EXPECT_TRUE(entry.is_directory() && !entry.is_symlink()) << entry.path() << " stayed";
    EXPECT_NE(entry.path().filename(), "quorkeeper") << entry.path() << " stayed";
  }
}

TEST_F(Install, ServiceAddsTheThreeGroupsToTheRootsDatabase) {
  for (int round = 0; round < 2; ++round) {  // the second finds them there
    ASSERT_EQ(switch_("-Service"), 0) << round;
    std::ifstream in(fsys::path(root_.path()) / "etc/group");
    const std::string groups = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    for (const char* group : {"quorkeeper", "quorkeeper-operators", "quorkeeper-admins"}) {
      const size_t at = groups.find("\n" + std::string(group) + ":x:");
      EXPECT_NE(at, std::string::npos) << group << groups;
      EXPECT_EQ(groups.find("\n" + std::string(group) + ":x:", at + 1), std::string::npos)
          << group << groups;
    }
  }
}

TEST_F(Install, ServiceEndsWithAnErrorWhenAGroupCannotBeAdded) {
  // A folder where the root's group database should be.
  fsys::create_directories(fsys::path(root_.path()) / "etc/group");
  qr::testing::temp_folder out;
  const std::string log = out.path() + "/install";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = spawn({"-Service"}, fd);
  ::close(fd);
  EXPECT_NE(wait_host(), 0);
  std::ifstream in(log);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("the group \"quorkeeper\" cannot be created"), std::string::npos) << text;
}

}  // namespace
}  // namespace qr::host
