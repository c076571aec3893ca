// The control object's rules for callers, without a bus: who may call what, the prompt sink
// of each user, and what a client's departure releases.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "service/control_interface.h"
#include "service/control_object.h"

namespace qr::host {
namespace {

ipc::bus_call call_of(const std::string& member, const std::string& sender, uint32_t uid,
                      std::vector<ipc::bus_value> args, const char* interface = control_interface) {
  ipc::bus_call c;
  c.interface = interface;
  c.member = member;
  c.sender = sender;
  c.caller.uid = c.caller.gid = uid;
  c.args = std::move(args);
  return c;
}

std::vector<uint8_t> environment(int32_t tag) {
  _QR_ENVIRONMENT env{};
  std::strcpy(env.homeDir, "/home/someone");
  env.pMsgProc = tag;
  const auto* p = reinterpret_cast<const uint8_t*>(&env);
  return std::vector<uint8_t>(p, p + sizeof env);
}

std::string error_of(const ipc::bus_reply& r) { return r.error ? r.error->name : ""; }

// The engine's job state is a machine-wide object: an engine another process runs beside this
// test (another test, a job driver) must not be taken for this process's own. The name is set
// before anything looks at the state, which each process maps once.
[[maybe_unused]] const bool own_objects = [] {
  return ::setenv("QR_OBJECT_NAMESPACE", ("control-object-" + std::to_string(::getpid())).c_str(),
                  0) == 0;
}();

TEST(ControlObject, RefusesOutsidersAndEverythingBeforeStartUp) {
  bool quit = false;
  control_object control([&] { quit = true; });
  // 65534 belongs to none of the system's groups.
  EXPECT_EQ(error_of(control.call(call_of("Open", ":1.5", 65534, {environment(0)}))),
            error_name(e_accessdenied));
  EXPECT_EQ(error_of(control.call(call_of("Close", ":1.5", 65534, {uint32_t(0)}))),
            error_name(e_accessdenied));
  EXPECT_FALSE(quit);
  // Nothing that steers the engine or a drive works before the engine is up.
  for (const auto& [member, arg] : std::vector<std::pair<std::string, ipc::bus_value>>{
           {"JobStop", int32_t(0)}, {"CdGetDriveCount", int32_t(0)}, {"Progress", int32_t(2)},
           {"SchControl", int32_t(1)}})
    EXPECT_EQ(error_of(control.call(call_of(member, ":1.6", 0, {arg}))), error_name(e_fail))
        << member;
  // Before the engine is up, Close fails and the service keeps running.
  EXPECT_EQ(error_of(control.call(call_of("Close", ":1.6", 0, {uint32_t(0)}))),
            error_name(e_fail));
  EXPECT_FALSE(quit);
  EXPECT_EQ(error_of(control.call(call_of("Open", ":1.6", 0, {std::vector<uint8_t>(787)}))),
            error_name(e_invalidarg));
}

TEST(ControlObject, EachUserHasOneSinkReleasedOnlyWithItsOwnConnection) {
  control_object control(nullptr);
  ASSERT_FALSE(control.call(call_of("Open", ":1.7", 0, {environment(monitor_caller_tag)})).error);
  EXPECT_EQ(control.prompt_sink_of(0), ":1.7");
  // Another client of the same user takes the sink over; a client going away that does not
  // hold it changes nothing.
  const ipc::bus_reply advised = control.call(
      call_of("Advise", ":1.8", 0, {std::string("/sink")}, events_interface));
  ASSERT_FALSE(advised.error);
  EXPECT_EQ(control.prompt_sink_of(0), ":1.8");
  control.client_gone(":1.7");
  EXPECT_EQ(control.prompt_sink_of(0), ":1.8");
  EXPECT_EQ(error_of(control.call(call_of("Unadvise", ":1.8", 0, {uint32_t(999)}, events_interface))),
            error_name(e_invalidarg));
  control.client_gone(":1.8");
  EXPECT_EQ(control.prompt_sink_of(0), "");
  // Every later prompt of the user is a call to the sink's path: what is no object path is
  // refused and takes no sink.
  for (const char* path : {"", "sink", "/sink/", "//sink", "/sink.x", "/sink/../root"}) {
    const ipc::bus_reply refused =
        control.call(call_of("Advise", ":1.9", 0, {std::string(path)}, events_interface));
    EXPECT_EQ(error_of(refused), error_name(e_invalidarg)) << path;
    EXPECT_EQ(control.prompt_sink_of(0), "") << path;
  }
}

TEST(ControlObject, OnlyTheUserWhoseSinkWasAskedMayAnswer) {
  control_object control(nullptr);
  // No prompt is in hand: nobody's answer is taken, root's neither.
  EXPECT_EQ(error_of(control.call(call_of("SendResponse", ":1.9", 0, {int32_t(6)}))),
            error_name(e_accessdenied));
  // Without a sink a prompt is cancelled at once.
  EXPECT_EQ(control.prompt(0, 42, "overwrite?", "", ""), 2);
}

TEST(ControlObject, DiscWritesAreForOperatorsAndSchedulesNeedTheirRecord) {
  control_object control(nullptr);
  EXPECT_EQ(error_of(control.call(call_of("CdWriteCD", ":1.10", 65534, {std::string("v")}))),
            error_name(e_accessdenied));
  EXPECT_EQ(error_of(control.call(call_of("SchUpdate", ":1.10", 0, {std::vector<uint8_t>(499)}))),
            error_name(e_invalidarg));
}

}  // namespace
}  // namespace qr::host
