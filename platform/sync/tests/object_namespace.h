#pragma once
// Test helper: gives each test its own object namespace, so tests that run in parallel (or
// after a crashed run) never meet each other's named objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qr::test {

// An environment variable set for the life of the object, and put back as it was after.
class scoped_variable {
 public:
  scoped_variable(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) {
      was_ = was;
      had_ = true;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~scoped_variable() {
    if (had_) {
      ::setenv(name_, was_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  const char* name_;
  std::string was_;
  bool had_ = false;
};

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
