// Who may call what, walked against the running service: every method of the control and event
// interfaces, called as each kind of caller (a member who owns the object, another member, an
// operator, an administrator, root and a user of none of the groups), is refused with
// AccessDenied exactly where the table of service/bus_rights.h says so. A call the table lets
// through may still fail (the arguments here are mostly of the wrong size), but not for want of
// rights. The objects whose owner the service finds are set up first: the last job is
// qrmember1's, no prompt waits for anyone, and qrmember1 has a schedule and job logs.

#include <optional>

#include "control/interface_methods.h"
#include "service/bus_rights.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

constexpr char service_refusal[] = "org.quorlith.Quorkeeper.Error.AccessDenied";
constexpr char refusal_code[] = "0x80070005";

class InstalledBusRights : public InstalledLayout {
 protected:
  struct caller {
    std::string user;
    caller_roles roles;
  };
  // Each kind of caller, with the groups installed_layout.sh gives the user.
  std::vector<caller> callers() {
    const auto member = [&](const char* user, bool op, bool admin, bool in_users = true) {
      return caller{user, {uint32_t(uid(user)), op, admin, in_users}};
    };
    return {member("qrmember1", false, false), member("qrmember2", false, false),
            member("qroperator", true, false), member("qradmin", false, true),
            member("qroutsider", false, false, false), caller{"root", {0, true, true, true}}};
  }
  // Arguments of the signature `in` that no method takes for real work: records of one byte,
  // numbers and texts naming nothing.
  static std::string idle_arguments(const std::string& in) {
    std::string args;
    for (size_t i = 0; i < in.size(); ++i) {
      const char* arg = "";
      switch (in[i]) {
        case 'a':
          ++i;  // only arrays of bytes are taken
          arg = "array:byte:0";
          break;
        case 'i':
          arg = "int32:-1";
          break;
        case 'u':
          arg = "uint32:4294967295";
          break;
        case 's':
          arg = "string:";
          break;
      }
      args += std::string(args.empty() ? "" : " ") + arg;
    }
    return args;
  }
  static bool refused(const std::string& output) {
    return output.find(service_refusal) != std::string::npos ||
           output.find(refusal_code) != std::string::npos;
  }
  // Whether the service's methods gave the answer: a reply, or an error whose message begins
  // with the service's code, as the bus's own errors do not. dbus-send prints "Error <name>:
  // <message>"; a user's own process reads the message alone.
  static bool from_the_service(const std::string& output) {
    if (output.find("method return") != std::string::npos) return true;
    const std::string first = output.substr(0, output.find('\n'));
    const size_t message = first.rfind("Error ", 0) == 0 ? first.find(": ") + 2 : 0;
    return first.compare(message, 3, "0x8") == 0;
  }
  // What the service answered `who` calling `method` of `interface` with idle arguments.
  std::string answer(const std::string& interface, const ipc::method_spec& method,
                     const caller& who) {
    if (method.in.find('h') == std::string::npos)
      return call(method.name, idle_arguments(method.in), who.user, interface).output;
    // dbus-send passes no descriptor: the user's own process hands over an empty script.
    return hand_over(who.user, "", "").output;
  }
  // The object of a call the service finds: none looked at, or one of `owner`'s (nullopt:
  // nobody's).
  struct found {
    bool looked = false;
    std::optional<uint32_t> owner;
  };
  static found owned_by(std::optional<uint32_t> owner) { return {true, owner}; }
  // Whether the table refuses `who` the method on the object found.
  static bool table_refuses(const bus_right& right, const caller& who, const found& object) {
    if (!may_call(right, who.roles)) return true;
    return object.looked && !may_touch(right, who.roles, {object.owner});
  }
};

TEST_F(InstalledBusRights, EachMethodRefusesExactlyTheCallersTheTableRefuses) {
  ASSERT_TRUE(engine_free());
  const uint32_t owner = uid("qrmember1");
  ASSERT_EQ(run_backup("6a3b9000", "qrmember1"), "6a3b9000");
  const std::string script = work_ + "/sets/6a3b9001.qkp";
  write_as("qrmember1", script, backup_script(on_c(work_ + "/sets/6a3b9001.qk7")), "600");
  ASSERT_EQ(register_schedule("6a3b9001", "walked", script, "qrmember1", false).status, 0);

  // Whose object each kind of call finds, where it finds one without its arguments. The
  // hand-overs of the walk start no job, so the last job stays the member's.
  const auto arranged = [&](object_kind kind) -> found {
    if (kind == object_kind::running_job) return owned_by(owner);
    if (kind == object_kind::prompt) return owned_by(std::nullopt);
    return {};
  };
  for (const ipc::interface_spec* interface :
       {&control::control_methods(), &control::event_methods()}) {
    for (const ipc::method_spec& method : interface->methods) {
      // Close ends the service for whoever it lets through: it is walked last.
      if (method.name == "Close") continue;
      const bus_right* right = bus_right_of(method.name);
      ASSERT_NE(right, nullptr) << method.name << " has no row: nobody may call it";
      for (const caller& who : callers()) {
        const std::string told = answer(interface->name, method, who);
        EXPECT_EQ(refused(told), table_refuses(*right, who, arranged(right->object)))
            << method.name << " as " << who.user << ": " << told;
        // An answer of the bus itself (no such method, arguments of another signature) would
        // say nothing of the service's rights.
        EXPECT_TRUE(from_the_service(told)) << method.name << " as " << who.user << ": " << told;
      }
    }
  }

  // The schedule is found by its key: its owner, an administrator and root read it.
  for (const caller& who : callers()) {
    _QR_SCH_SETTINGS asked{};
    std::memcpy(asked.strRecID, "6a3b9001", sizeof asked.strRecID);
    const std::string told = call("SchGetSettings", record_text(asked), who.user).output;
    EXPECT_EQ(refused(told), table_refuses(*bus_right_of("SchGetSettings"), who,
                                           owned_by(owner)))
        << "SchGetSettings as " << who.user << ": " << told;
  }
  EXPECT_EQ(register_schedule("6a3b9001", "walked", script, "qrmember1", false, 2).status, 0);

  // A log is found by its name: for each caller the table lets delete the member's log, a log
  // of hers that each caller it refuses tries first.
  const bus_right& log_row = *bus_right_of("JobLogDelete");
  int logs_made = 0;
  for (const caller& deleter : callers()) {
    if (table_refuses(log_row, deleter, owned_by(owner))) continue;
    const std::string log = backup_with_log("6a3b901" + std::to_string(logs_made++), "qrmember1");
    ASSERT_FALSE(log.empty());
    for (const caller& who : callers()) {
      if (!table_refuses(log_row, who, owned_by(owner))) continue;
      const std::string told = call("JobLogDelete", "string:" + log + " string:", who.user).output;
      EXPECT_TRUE(refused(told)) << "JobLogDelete as " << who.user << ": " << told;
    }
    EXPECT_TRUE(fsys::exists(home_ + "/logs/" + log));
    const std::string told = call("JobLogDelete", "string:" + log + " string:", deleter.user).output;
    EXPECT_FALSE(refused(told)) << "JobLogDelete as " << deleter.user << ": " << told;
    EXPECT_FALSE(fsys::exists(home_ + "/logs/" + log)) << deleter.user;
  }

  const bus_right& close = *bus_right_of("Close");
  for (const caller& who : callers()) {
    const std::string told = call("Close", "uint32:0", who.user).output;
    EXPECT_EQ(refused(told), table_refuses(close, who, found{}))
        << "Close as " << who.user << ": " << told;
    if (refused(told)) continue;
    const command_result restarted = layout("restart " + state_);
    ASSERT_EQ(restarted.status, 0) << restarted.output;
  }
}

}  // namespace
}  // namespace qr::host
