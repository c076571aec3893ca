#pragma once
// Test helper: gives each test its own object namespace, so tests that run in parallel (or
// after a crashed run) never meet each other's named objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qr::test {

class object_namespace_test : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    space_ = 't' + std::to_string(getpid());
    if (namespace_per_test()) {
      for (const char* part : {".", info->test_suite_name(), ".", info->name()}) space_ += part;
    }
    setenv("QR_OBJECT_NAMESPACE", space_.c_str(), 1);
  }
  void TearDown() override { unsetenv("QR_OBJECT_NAMESPACE"); }

  const std::string& space() const { return space_; }
  // False for code that keeps objects open for the life of the process (they were made in the
  // namespace of the first test that used them): such tests share one namespace per process.
  virtual bool namespace_per_test() const { return true; }

 private:
  std::string space_;
};

}  // namespace qr::test
