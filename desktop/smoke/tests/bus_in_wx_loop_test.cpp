// The control connection inside the wx event loop, against the harness's QrHost: a bus watch
// hands dispatches to the loop with CallAfter, the sink's prompt is answered from a later turn
// of the loop, and the loop never waits on the bus.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <wx/app.h>

#include "control/bus_watch.h"
#include "control/control_client.h"
#include "control/event_sink.h"
#include "desktop/harness/wx_session.h"

namespace qr::desktop {
namespace {

using std::chrono::milliseconds;

class prompt_recorder : public control::event_sink {
 public:
  void CommandMsg(control::pending_prompt prompt) override {
    last_code = prompt.code();
    // As a window would: the answer comes from a later event, not from inside the dispatch.
    wxTheApp->CallAfter([this, prompt]() mutable {
      prompt.answer(1);
      ++answered;
    });
  }
  std::atomic<int32_t> last_code{0};
  std::atomic<int> answered{0};
};

TEST(BusInWxLoop, TheSinkAnswersAJobsPromptFromTheLoop) {
  gui_test::wx_session wx;
  ASSERT_TRUE(wx.started());
  {
    control::client tray;
    ASSERT_TRUE(tray.connect()) << "QR_BUS_ADDRESS: the harness's bus";
    control::bus_watch watch(tray, [](std::function<void()> task) {
      wxTheApp->CallAfter(std::move(task));
    });
    prompt_recorder sink;
    uint32_t cookie = 0;
    ASSERT_EQ(tray.Advise(sink, "/org/quorlith/Quorkeeper/Sink", cookie), control::s_ok)
        << tray.last_error();

    // Another part of the program starts a job on a connection of its own.
    std::atomic<control::hresult> started{control::e_fail};
    std::atomic<bool> done{false};
    std::thread starter([&] {
      control::client desktop;
      _QR_JOBINFO job{};
      std::strcpy(job.activity, "backup");
      // A set on no device: the job asks for its medium, which is the prompt answered here.
      const std::string script =
          "<?xml version=\"1.0\"?>\r\n<dataset>"
          R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)"
          "</dataset>\r\n";
      const int fd = ::memfd_create("job-script", MFD_CLOEXEC);
      if (fd >= 0 && ::write(fd, script.data(), script.size()) == ssize_t(script.size()) &&
          ::lseek(fd, 0, SEEK_SET) == 0 && desktop.connect())
        started = desktop.JobStartWithScript(job, fd);
      if (fd >= 0) ::close(fd);
      done = true;
    });
    wx.pump_until([&] { return done && sink.answered > 0; }, milliseconds(60000));
    starter.join();
    EXPECT_EQ(started.load(), control::s_ok);
    EXPECT_EQ(sink.last_code.load(), 5);
    EXPECT_EQ(sink.answered.load(), 1);
    EXPECT_EQ(tray.Unadvise(cookie), control::s_ok);
    // Let the job end before the next test uses the service.
    for (int i = 0; i < 600; ++i) {
      _QR_STATUS status{};
      if (tray.GetStatus(status) == control::s_ok && status.JobInProgress == 0) break;
      std::this_thread::sleep_for(milliseconds(100));
    }
  }
}

}  // namespace
}  // namespace qr::desktop
