#pragma once
// wxWidgets once for a whole window-test program, on the harness's display: register it with
//   const auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);
// and begin each test with ASSERT_TRUE(qr::gui_test::wx_test_environment::ready()). A failed
// check of the toolkit fails the test instead of opening a window that waits for a click.

#include <gtest/gtest.h>

#include <memory>

#include "desktop/harness/toolkit_complaints.h"
#include "desktop/harness/wx_session.h"

namespace qr::gui_test {

class wx_test_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                          const wxString& msg) {
      ADD_FAILURE() << file << ":" << line << " " << cond << " " << msg;
    });
    count_toolkit_complaints();
    session_ = std::make_unique<wx_session>();
    ready_flag() = session_->started();
  }
  void TearDown() override { session_.reset(); }

  // Whether the toolkit started (false without a display).
  static bool ready() { return ready_flag(); }

 private:
  static bool& ready_flag() {
    static bool started = false;
    return started;
  }
  std::unique_ptr<wx_session> session_;
};

}  // namespace qr::gui_test
