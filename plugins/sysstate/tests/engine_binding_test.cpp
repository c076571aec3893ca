// The plug-in libraries in a process that carries the real engine library: everything they
// take from the engine resolves against qrkernel when they are loaded by path.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/bundle/transport_record.h"
#include "engine/qrkernel.h"

namespace {

using operation_fn = int (*)(qr::bundle::BUNDLE_TRANSPORT_S*);

TEST(EngineBinding, PluginsResolveAgainstTheEngine) {
  // The engine must be in the process: its functions are what the plug-ins import.
  ASSERT_NE(QrJobState(), nullptr);
  char home[] = "/tmp/qr-sysstate-XXXXXX";
  ASSERT_NE(::mkdtemp(home), nullptr);
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(home), 0);
  for (const char* file : {QR_BNDOSSTATE, QR_BNDOSFILES}) {
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<operation_fn>(::dlsym(library, "operation"));
    ASSERT_NE(entry, nullptr);
    qr::bundle::BUNDLE_TRANSPORT_S t{};
    t.op = '?';
    EXPECT_EQ(entry(&t), 0);
    EXPECT_EQ(std::string(t.tag).substr(0, 5), "$sys$");
    ::dlclose(library);
  }
  EXPECT_EQ(::chdir(previous), 0);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

}  // namespace
