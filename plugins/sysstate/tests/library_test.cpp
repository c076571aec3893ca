// The plug-in libraries as the engine loads them: by absolute path, with `operation` their
// only export and the engine's functions taken from the loading process; and the privilege
// hold on one thread.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/security/privileges.h"
#include "plugins/sysstate/privilege_hold.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/tests/recording_engine.h"
#include "plugins/sysstate/tests/system_state_fixture.h"

namespace qr::sysstate {
namespace {

using operation_fn = int (*)(bundle::BUNDLE_TRANSPORT_S*);

class Library : public testing::SystemStateTest {};

TEST_F(Library, LoadsByPathAndExportsOnlyItsEntry) {
  struct library_case {
    const char* file;
    const char* tag;
  };
  for (const library_case& c : {library_case{QR_BNDOSSTATE, "$sys$sysstate://"},
                                library_case{QR_BNDOSFILES, "$sys$sysfile://"}}) {
    void* library = ::dlopen(c.file, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<operation_fn>(::dlsym(library, "operation"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(::dlsym(library, "_ZN2qr8sysstate9operationEPN2qr6bundle18BUNDLE_TRANSPORT_SE"),
              nullptr);
    auto t = testing::request(request_bind, "");
    EXPECT_EQ(entry(&t), handled);
    EXPECT_STREQ(t.tag, c.tag);
    auto other = testing::request(request_import, "$sys$sysstate://x");
    EXPECT_EQ(entry(&other), not_mine);
    ::dlclose(library);
  }
}

// The effective capability set of one thread of this process.
uint64_t effective_capabilities(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("CapEff:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  return 0;
}

constexpr uint64_t read_search = uint64_t(1) << 2;  // CAP_DAC_READ_SEARCH

TEST_F(Library, PrivilegeHoldRaisesOnTheCallingThreadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a thread that may raise capabilities";
  const pid_t main_tid = pid_t(::syscall(SYS_gettid));
  const uint64_t main_before = effective_capabilities(main_tid);
  uint64_t lowered = 0, raised = 0, nested = 0, after = 0, main_during = 0;
  std::thread worker([&] {
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    sec::drop_privileges();
    lowered = effective_capabilities(tid);
    auto t = testing::request(request_backup, "");
    {
      const privilege_hold outer(sec::privilege::backup, t);
      raised = effective_capabilities(tid);
      { const privilege_hold inner(sec::privilege::backup, t); }
      nested = effective_capabilities(tid);
      main_during = effective_capabilities(main_tid);
    }
    after = effective_capabilities(tid);
  });
  worker.join();
  EXPECT_EQ(lowered & read_search, 0u);
  EXPECT_NE(raised & read_search, 0u);
  EXPECT_NE(nested & read_search, 0u);  // an inner hold leaves the outer one's privilege
  EXPECT_EQ(after & read_search, 0u);
  EXPECT_EQ(main_during, main_before);
}

// The service binds its plug-ins on its main thread, whose capabilities every later thread
// inherits: a hold there (the probe's) must leave the thread's set as it found it.
TEST_F(Library, PrivilegeHoldLeavesAThreadTheCapabilitiesItHad) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a thread with capabilities";
  uint64_t before = 0, after = 0, child = 0;
  std::thread worker([&] {
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    before = effective_capabilities(tid);
    auto t = testing::request(request_backup, "");
    for (sec::privilege p : {sec::privilege::backup, sec::privilege::restore}) {
      const privilege_hold hold(p, t);
    }
    after = effective_capabilities(tid);
    std::thread([&] { child = effective_capabilities(pid_t(::syscall(SYS_gettid))); }).join();
  });
  worker.join();
  EXPECT_NE(before, 0u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(child, before);
}

}  // namespace
}  // namespace qr::sysstate
