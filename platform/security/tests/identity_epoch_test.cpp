// The number that names a thread's identity is one per process: a change of identity made
// through another library's copy of the identity code is seen by this one, as a change made by
// the engine must be seen by the catalogue.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/security/thread_identity.h"

namespace qr::sec {
namespace {

constexpr uint32_t nobody = 65534;

class SecondCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root";
    library_ = ::dlopen(QR_SECOND_COPY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    take_ = reinterpret_cast<int (*)(uint32_t, uint32_t)>(
        ::dlsym(library_, "second_copy_take_identity"));
    give_back_ = reinterpret_cast<int (*)()>(::dlsym(library_, "second_copy_give_back_identity"));
    ASSERT_TRUE(take_ && give_back_);
  }
  void TearDown() override {
    if (library_) ::dlclose(library_);
  }

  void* library_ = nullptr;
  int (*take_)(uint32_t, uint32_t) = nullptr;
  int (*give_back_)() = nullptr;
};

TEST_F(SecondCopy, ChangesOfIdentityThroughAnotherCopyRenewTheEpochSeenHere) {
  std::string report;
  std::thread([&] {
    const uint64_t own = identity_epoch();
    if (take_(nobody, nobody) != static_cast<int>(result::ok)) report += "not taken;";
    if (::geteuid() != nobody) report += "not the user;";
    const uint64_t as_user = identity_epoch();
    if (as_user == own) report += "take unseen;";
    if (give_back_() != static_cast<int>(result::ok)) report += "not given back;";
    if (identity_epoch() == as_user || identity_epoch() == own) report += "give-back unseen;";
  }).join();
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace qr::sec
