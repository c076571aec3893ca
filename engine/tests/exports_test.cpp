// The engine library as a shared library: its exported names, and nothing else of it.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/qrkernel.h"

namespace {

// RTLD_DEFAULT searches the program and the libraries loaded with it, so a name is found only if
// the dynamic symbol table carries it.
TEST(Exports, TheFunctionsAndTextsOfTheHostAreExportedAndNothingElse) {
  for (const char* name : {"QrInit", "QrOpen", "QrClose", "QrJobStart", "QrJobStop", "QrJobGetStatus",
                           "QrJobSetStatus", "QrJobGetInfo", "QrGetStatus", "QrGetDevices",
                           "QrGetEmailInfo", "QrPluginQuery", "QrIsDrCompatible", "QrIsKeyCorrect",
                           "QrGetBackupSetID", "EngineExec", "fnQrkernel", "QrJobState", "atimekey",
                           "pgmversion", "pgmtitle", "rundir", "nQrkernel"})
    EXPECT_NE(::dlsym(RTLD_DEFAULT, name), nullptr) << name;
  // The engine's insides stay hidden.
  EXPECT_EQ(::dlsym(RTLD_DEFAULT, "_ZN2qr6engine7the_jobEv"), nullptr);
  // These are the mangled names of qr::engine::the_job() and qr::engine::start_job_thread(). They
  // must match the real signatures: a misspelt name would be null too and the check would prove
  // nothing.
  EXPECT_EQ(::dlsym(RTLD_DEFAULT, "_ZN2qr6engine16start_job_threadEv"), nullptr);
}

// Uses no fixture, since engine_test would set gInitialized. Starting and stopping must both be
// refused with -1 and leave JobInProgress at 0.
TEST(Exports, BeforeTheHostInitialisesOnlyTheUntestedFunctionsAnswer) {
  const std::string space = "engine-export-test-" + std::to_string(::getpid());
  ::setenv("QR_OBJECT_NAMESPACE", space.c_str(), 1);
  EXPECT_EQ(fnQrkernel(), 42);
  EXPECT_NE(QrOpen(), nullptr);
  _QR_JOBINFO request{};
  EXPECT_EQ(QrJobStart(&request), -1);
  EXPECT_EQ(QrJobStop(0), -1);
  EXPECT_EQ(QrJobState()->gInitialized, 0);
  EXPECT_EQ(QrJobState()->JobInProgress, 0);
}

}  // namespace
