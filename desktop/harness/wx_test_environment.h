#pragma once
<<<<<<< HEAD
// wx once for a whole window-test program, on the harness's display. A failed check of the
// toolkit fails the running test instead of opening a window that waits. Tests ask
// wx_test_environment::ready() before they build a window.
//
//   const auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);
=======
// wxWidgets once for a whole window-test program, on the harness's display: register it with
//   const auto* const environment =
//       ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);
// and begin each test with ASSERT_TRUE(qr::gui_test::wx_test_environment::ready()). A failed
// check of the toolkit fails the test instead of opening a window that waits for a click.
>>>>>>> issue-69

#include <gtest/gtest.h>

#include <memory>

#include "desktop/harness/wx_session.h"

namespace qr::gui_test {

class wx_test_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                          const wxString& msg) {
      ADD_FAILURE() << file << ":" << line << " " << cond << " " << msg;
    });
    session_ = std::make_unique<wx_session>();
    ready_flag() = session_->started();
  }
  void TearDown() override { session_.reset(); }

<<<<<<< HEAD
=======
  // Whether the toolkit started (false without a display).
>>>>>>> issue-69
  static bool ready() { return ready_flag(); }

 private:
  static bool& ready_flag() {
<<<<<<< HEAD
    static bool ready = false;
    return ready;
=======
    static bool started = false;
    return started;
>>>>>>> issue-69
  }
  std::unique_ptr<wx_session> session_;
};

}  // namespace qr::gui_test
