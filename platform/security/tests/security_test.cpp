// Identities, the groups, taking an identity on one thread, the privileges and programs
// started for a caller. Tests that change identities need root (CI runs as root) and switch
// to the unprivileged user 65534.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/registry/tests/temp_folder.h"
#include "platform/security/groups.h"
#include "platform/security/identity_table.h"
#include "platform/security/privileges.h"
#include "platform/security/run_program.h"
#include "platform/security/thread_identity.h"

namespace qr::sec {
namespace {

constexpr uint32_t nobody = 65534;

bool can_read(const std::string& path) {
  std::ifstream in(path);
  return in.good();
}

TEST(IdentityTable, HandlesStandForTheirIdentityUntilReleased) {
  const identity a{1000, 1000, {4, 24}};
  const identity b{nobody, nobody, {}};
  const uint32_t ha = add_identity(a);
  const uint32_t hb = add_identity(b);
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  identity found;
  ASSERT_EQ(find_identity(ha, found), result::ok);
  EXPECT_EQ(found, a);
  ASSERT_EQ(find_identity(hb, found), result::ok);
  EXPECT_EQ(found, b);

  EXPECT_EQ(release_identity(ha), result::ok);
  EXPECT_EQ(find_identity(ha, found), result::not_found);
  EXPECT_EQ(release_identity(ha), result::not_found);
  EXPECT_EQ(find_identity(0, found), result::not_found);
  // A released handle is never given out again.
  EXPECT_NE(add_identity(a), ha);
}

TEST(IdentityOfUser, ReadsTheUserDatabase) {
  identity root;
  ASSERT_EQ(identity_of_user(0, root), result::ok);
  EXPECT_EQ(root.uid, 0u);
  EXPECT_EQ(root.gid, 0u);
  identity missing;
  EXPECT_EQ(identity_of_user(4000000000u, missing), result::not_found);
  EXPECT_EQ(missing.uid, 4000000000u);
  EXPECT_TRUE(missing.groups.empty());
}

TEST(Groups, RootBelongsToEveryGroupAndOthersOnlyByMembership) {
  const identity root{0, 0, {}};
  EXPECT_TRUE(is_user(root));
  EXPECT_TRUE(is_operator(root));
  EXPECT_TRUE(is_administrator(root));

  const identity plain{nobody, nobody, {}};
  EXPECT_FALSE(is_operator(plain));
  EXPECT_FALSE(is_administrator(plain));
  // Membership by primary or supplementary group of a group that exists ("root", gid 0).
  EXPECT_TRUE(is_member(identity{nobody, 0, {}}, "root"));
  EXPECT_TRUE(is_member(identity{nobody, nobody, {0}}, "root"));
  EXPECT_FALSE(is_member(plain, "root"));
  EXPECT_FALSE(is_member(identity{nobody, 0, {0}}, "qr-no-such-group"));
  EXPECT_FALSE(is_member(plain, nullptr));
}

// A folder anybody may write to, and a file only root may read.
class AsAnotherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root";
    ::chmod(folder_.path().c_str(), 0777);
    secret_ = folder_.path() + "/secret";
    std::ofstream(secret_) << "root only";
    ::chmod(secret_.c_str(), 0600);
  }

  testing::temp_folder folder_;
  std::string secret_;
  const identity nobody_id_{nobody, nobody, {}};
};

TEST_F(AsAnotherUser, OnlyTheThreadThatTookTheIdentityActsAsTheUser) {
  std::promise<void> taken, checked;
  std::shared_future<void> checked_future = checked.get_future().share();
  std::promise<std::string> outcome;
  std::thread job([&] {
    std::string report;
    if (take_identity(nobody_id_) != result::ok) report += "not taken;";
    std::ofstream(folder_.path() + "/made") << "x";
    if (can_read(secret_)) report += "read the secret;";
    if (::geteuid() != nobody) report += "euid;";
    taken.set_value();
    checked_future.wait();
    if (give_back_identity() != result::ok) report += "not given back;";
    if (!can_read(secret_)) report += "still unprivileged;";
    outcome.set_value(report);
  });
  taken.get_future().wait();
  // Meanwhile the rest of the process keeps its own rights.
  EXPECT_EQ(::geteuid(), 0u);
  EXPECT_TRUE(can_read(secret_));
  checked.set_value();
  job.join();
  EXPECT_EQ(outcome.get_future().get(), "");

  struct stat made {};
  ASSERT_EQ(::stat((folder_.path() + "/made").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, nobody);
  EXPECT_EQ(made.st_gid, nobody);
}

// The job's helper threads (its estimate, its free-space watch) are started by the thread that
// acts as the user and take the user's identity again.
TEST_F(AsAnotherUser, AThreadStartedByOneActingAsTheUserTakesTheUserOnAgain) {
  std::string report;
  std::thread([&] {
    if (take_identity(nobody_id_) != result::ok) report += "not taken;";
    std::thread([&] {
      if (take_identity(nobody_id_) != result::ok) report += "helper not taken;";
      if (::geteuid() != nobody || can_read(secret_)) report += "helper not the user;";
      if (give_back_identity() != result::ok) report += "helper not given back;";
      if (::geteuid() != nobody) report += "helper left the user;";
    }).join();
    if (give_back_identity() != result::ok) report += "not given back;";
  }).join();
  EXPECT_EQ(report, "");
}

// The number that names a thread's identity: steady while nothing changes, a new one at each
// take and give-back, and never one another thread had.
TEST_F(AsAnotherUser, TheIdentityEpochFollowsTheThreadsChangesAndNoOtherThread) {
  uint64_t other = 0;
  std::thread([&] { other = identity_epoch(); }).join();
  std::string report;
  std::thread([&] {
    const uint64_t own = identity_epoch();
    if (own == other) report += "another thread's;";
    if (identity_epoch() != own) report += "unsteady;";
    if (take_identity(nobody_id_) != result::ok) report += "not taken;";
    const uint64_t as_user = identity_epoch();
    if (as_user == own) report += "take unseen;";
    if (give_back_identity() != result::ok) report += "not given back;";
    if (identity_epoch() == as_user || identity_epoch() == own) report += "give-back unseen;";
  }).join();
  EXPECT_EQ(report, "");
}

// The user a thread acts for reaches only its effective ids: the real and saved ids stay the
// service's, so that the user may neither signal nor trace the thread, and who the thread
// acts for is the service's own record.
TEST_F(AsAnotherUser, ATakenIdentityLeavesTheRealAndSavedIdsTheServices) {
  std::string report;
  std::thread([&] {
    if (take_identity(identity{nobody, nobody, {nobody}}) != result::ok) report += "not taken;";
    uid_t ruid = 1, euid = 1, suid = 1;
    gid_t rgid = 1, egid = 1, sgid = 1;
    ::getresuid(&ruid, &euid, &suid);
    ::getresgid(&rgid, &egid, &sgid);
    if (ruid != 0 || suid != 0 || rgid != 0 || sgid != 0) report += "real or saved id the user's;";
    if (euid != nobody || egid != nobody) report += "not the user;";
    if (acting_user() != nobody) report += "acts for another;";
    if (can_read(secret_)) report += "read the secret;";
    if (give_back_identity() != result::ok) report += "not given back;";
    if (acting_user() != 0) report += "still acts for the user;";
  }).join();
  EXPECT_EQ(report, "");
}

// Identities nest: each give-back returns to the identity taken before it, whichever copy of
// the identity code took it, and a scope in a scope ends with the outer one held.
TEST_F(AsAnotherUser, TakenIdentitiesNest) {
  std::string report;
  std::thread([&] {
    const identity daemon_id{1, 1, {}};
    {
      identity_scope outer(nobody_id_);
      {
        identity_scope inner(daemon_id);
        if (::geteuid() != 1 || acting_user() != 1) report += "inner not taken;";
        {
          identity_scope same(daemon_id);
          service_scope as_service;
          if (::geteuid() != 0 || acting_user() != 1) report += "service scope;";
        }
        if (::geteuid() != 1) report += "same scope gave the inner back;";
      }
      if (::geteuid() != nobody || ::getegid() != nobody || acting_user() != nobody)
        report += "outer not held after the inner;";
      if (can_read(secret_)) report += "root after the inner;";
    }
    if (::geteuid() != 0 || !can_read(secret_) || holds_identity()) report += "not root at the end;";
  }).join();
  EXPECT_EQ(report, "");
}

TEST_F(AsAnotherUser, ScopeGivesTheIdentityBack) {
  std::thread([&] {
    {
      identity_scope scope(nobody_id_);
      EXPECT_EQ(scope.taken(), result::ok);
      EXPECT_TRUE(holds_identity());
      EXPECT_FALSE(can_read(secret_));
    }
    EXPECT_FALSE(holds_identity());
    EXPECT_TRUE(can_read(secret_));
  }).join();
}

// While a thread acts for a user, that user may lower its scheduling (a lower priority, the
// idle policy and I/O class, one CPU), as the thread does here in her name; it is as before
// once the identity is given back.
TEST_F(AsAnotherUser, WhatTheUserDidToTheThreadsSchedulingGoesWithHerIdentity) {
  std::thread([&] {
    const auto thread = static_cast<id_t>(::gettid());
    const auto io_priority = [] { return ::syscall(SYS_ioprio_get, 1, 0); };
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    const int policy = ::sched_getscheduler(0);
    const long io = io_priority();
    cpu_set_t cpus{};
    ASSERT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
    {
      identity_scope scope(nobody_id_);
      ASSERT_EQ(scope.taken(), result::ok);
      ASSERT_EQ(::setpriority(PRIO_PROCESS, thread, 19), 0);
      const sched_param idle{0};
      ASSERT_EQ(::sched_setscheduler(0, SCHED_IDLE, &idle), 0);
      ASSERT_EQ(::syscall(SYS_ioprio_set, 1, 0, 3 << 13), 0);  // the idle I/O class
      cpu_set_t one{};
      CPU_SET(0, &one);
      ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    EXPECT_EQ(::getpriority(PRIO_PROCESS, thread), nice);
    EXPECT_EQ(::sched_getscheduler(0), policy);
    EXPECT_EQ(io_priority(), io);
    cpu_set_t after{};
    ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &cpus));
  }).join();
}

// A thread acting as a user makes the service's files as the service inside the scope, and
// is the user again after it, with the privilege it held; so is a thread it started, which is
// the user from its start. The real id names the user throughout.
TEST_F(AsAnotherUser, AServiceScopeMakesFilesAsTheServiceAndGivesTheUserBack) {
  const std::string made = folder_.path() + "/service's";
  std::string report;
  const auto check = [&](const char* who) {
    const uint64_t epoch = identity_epoch();
    {
      service_scope as_service;
      if (identity_epoch() == epoch) report += std::string(who) + " epoch unchanged;";
      if (::geteuid() != 0 || !can_read(secret_)) report += std::string(who) + " not root;";
      if (acting_user() != nobody) report += std::string(who) + " acts for another;";
      std::ofstream(made) << "x";
      struct stat st {};
      if (::stat(made.c_str(), &st) != 0 || st.st_uid != 0 || st.st_gid != 0)
        report += std::string(who) + " made no root's file;";
      ::unlink(made.c_str());
      service_scope nested;  // acts as itself already: no change
    }
    if (::geteuid() != nobody || ::getegid() != nobody) report += std::string(who) + " not back;";
    if (identity_epoch() != epoch) report += std::string(who) + " epoch not its own again;";
    // Root counts as an operator: its privilege held before the scope is held after it.
    if (!can_read(secret_)) report += std::string(who) + " lost the privilege;";
  };
  std::thread([&] {
    if (take_identity(nobody_id_) != result::ok) report += "not taken;";
    keep_privilege(identity{0, 0, {}}, privilege::backup);
    check("job thread");
    std::thread([&] { check("helper"); }).join();
    if (give_back_identity() != result::ok) report += "not given back;";
  }).join();
  EXPECT_EQ(report, "");
  // The service's own thread is left as it is.
  {
    service_scope as_service;
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(acting_user(), 0u);
  }
  EXPECT_EQ(::geteuid(), 0u);
}

TEST_F(AsAnotherUser, PrivilegesOnlyForOperators) {
  std::thread([&] {
    identity_scope scope(nobody_id_);
    ASSERT_EQ(scope.taken(), result::ok);
    EXPECT_EQ(keep_privilege(nobody_id_, privilege::backup), result::not_entitled);
    EXPECT_FALSE(can_read(secret_));
    // Root is an operator: its job may read everything while acting as the user.
    EXPECT_EQ(keep_privilege(identity{0, 0, {}}, privilege::backup), result::ok);
    EXPECT_TRUE(can_read(secret_));
    EXPECT_EQ(drop_privileges(), result::ok);
    EXPECT_FALSE(can_read(secret_));
  }).join();
}

TEST_F(AsAnotherUser, ProgramsStartedForACallerRunAsTheCaller) {
  const std::string made = folder_.path() + "/touched";
  EXPECT_EQ(run_program({"touch", made}, &nobody_id_), 0);
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  // The caller cannot read what only root may read, nor regain root.
  EXPECT_NE(run_program({"cat", secret_}, &nobody_id_), 0);
}

TEST(RunProgram, ExitStatusOrMinusOneWhenItCannotStart) {
  EXPECT_EQ(run_program({"true"}), 0);
  EXPECT_EQ(run_program({"false"}), 1);
  EXPECT_EQ(run_program({"sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(run_program({"qr-no-such-program"}), -1);
  EXPECT_EQ(run_program({"/nonexistent/program"}), -1);
  EXPECT_EQ(run_program({}), -1);
}

// Whether the process is gone or only waits to be reaped.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(RunProgram, AStopEndsTheProgramAndWhatItStartedAndNothingOutlivesItsEnd) {
  struct case_t {
    const char* name;
    const char* command;  // prints the pid of what it leaves running, then "up"
    bool stop_once_up;
  };
  const case_t cases[] = {
      {"a command that never ends, stopped", "sleep 100000 & echo $!; echo up; wait", true},
      {"a command that ends and leaves a process behind", "sleep 100000 & echo $!; echo up",
       false},
  };
  for (const case_t& c : cases) {
    std::string output;
    const int status = run_program(
        {"sh", "-c", c.command}, nullptr, [&](std::string_view piece) { output += piece; },
        [&] { return c.stop_once_up && output.find("up\n") != std::string::npos; });
    EXPECT_EQ(status, c.stop_once_up ? 128 + SIGKILL : 0) << c.name;
    const pid_t left = pid_t(std::atol(output.c_str()));
    ASSERT_GT(left, 0) << c.name << ": " << output;
    while (!ended(left)) std::this_thread::yield();  // SIGKILL was sent: its end comes
  }
}

}  // namespace
}  // namespace qr::sec
