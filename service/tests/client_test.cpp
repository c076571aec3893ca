// The control client against the real service on a private bus: typed calls take their
// records whole, failures come back as the service's results, and a sink served by an event
// loop answers prompts later, from the loop, and hears nothing once it has withdrawn.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "control/bus_watch.h"
#include "control/control_client.h"
#include "control/event_sink.h"
#include "control/service_control.h"
#include "service/tests/host_fixture.h"

namespace qr::host {
namespace {

using control::client;
using control::pending_prompt;

// An event loop on a thread of its own, standing for a desktop program's wx loop: tasks
// posted to it run there, one at a time.
class event_loop {
 public:
  event_loop() : thread_([this] { run(); }) {}
  ~event_loop() {
    post({});
    thread_.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard hold(lock_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  // Runs `task` on the loop and waits for it.
  template <class Task>
  auto call(Task task) {
    std::packaged_task<decltype(task())()> packaged(std::move(task));
    auto result = packaged.get_future();
    post([&packaged] { packaged(); });
    return result.get();
  }

 private:
  void run() {
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock hold(lock_);
        ready_.wait(hold, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      if (!task) return;
      task();
    }
  }
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::thread thread_;
};

// A sink that keeps each prompt and answers it a little later from its loop, as the tray
// monitor does after the user has pressed a button.
class deferred_sink : public control::event_sink {
 public:
  explicit deferred_sink(event_loop& loop) : loop_(loop) {}
  void CommandMsg(pending_prompt prompt) override {
    {
      std::lock_guard hold(lock_);
      codes_.push_back(prompt.code());
    }
    // Not answered inside the dispatch: a later turn of the loop answers it.
    std::thread([this, prompt] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      loop_.post([this, prompt]() mutable {
        prompt.answer(1);
        std::lock_guard hold(lock_);
        ++answered_;
      });
    }).detach();
  }
  std::vector<int32_t> codes() {
    std::lock_guard hold(lock_);
    return codes_;
  }
  int answered() {
    std::lock_guard hold(lock_);
    return answered_;
  }

 private:
  event_loop& loop_;
  std::mutex lock_;
  std::vector<int32_t> codes_;
  int answered_ = 0;
};

class Client : public Host {
 protected:
  void SetUp() override {
    Host::SetUp();
    ASSERT_NO_FATAL_FAILURE(start_host());
    ASSERT_TRUE(caller_.connect(bus_.address()));
  }
  // Waits until no job runs.
  bool job_ended() {
    for (int i = 0; i < 600; ++i) {
      _QR_STATUS status{};
      if (caller_.GetStatus(status) == control::s_ok && status.JobInProgress == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static _QR_JOBINFO job(const char* key_path) {
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::strcpy(info.xmlfile, key_path);
    info.showProgress = 1;
    return info;
  }
  client caller_;
};

TEST_F(Client, RecordsComeBackWholeAndFailuresAsTheServicesResults) {
  _QR_STATUS status;
  std::memset(&status, 0xA5, sizeof status);
  ASSERT_EQ(caller_.GetStatus(status), control::s_ok) << caller_.last_error();
  EXPECT_EQ(status.JobInProgress, 0);
  EXPECT_EQ(status.ProgressDialogOpen, 0);

  _QR_DEVICES devices;
  std::memset(&devices, 0xA5, sizeof devices);
  ASSERT_EQ(caller_.GetDevices(devices), control::s_ok) << caller_.last_error();
  EXPECT_GE(devices.numdevices, 0);
  EXPECT_LE(devices.numdevices, 32);

  _QR_PLUGINS plugins;
  std::memset(&plugins, 0xA5, sizeof plugins);
  ASSERT_EQ(caller_.PluginQuery(plugins), control::s_ok) << caller_.last_error();
  EXPECT_GE(plugins.numplugins, 0);
  EXPECT_LE(plugins.numplugins, 50);

  // A run copy not named by a job key: the service's own refusal, unchanged.
  _QR_JOBINFO bad = job("~x/NOT-A-KEY.xml");
  EXPECT_EQ(caller_.JobStart(bad), control::e_invalidarg);
  EXPECT_NE(caller_.last_error().find("eight lower-case"), std::string::npos)
      << caller_.last_error();
  EXPECT_STREQ(bad.cjobid, "");  // the caller's record is left as it was
  // A method an outsider may not call.
  EXPECT_EQ(caller_.SendResponse(1), control::e_accessdenied);
}

TEST_F(Client, ASinkAnswersLaterFromItsLoopAndHearsNothingAfterUnadvise) {
  event_loop loop;
  deferred_sink sink(loop);
  std::unique_ptr<client> monitor;
  std::unique_ptr<control::bus_watch> watch;
  uint32_t cookie = 0;
  const control::hresult advised = loop.call([&] {
    monitor = std::make_unique<client>();
    if (!monitor->connect(bus_.address())) return control::e_fail;
    watch = std::make_unique<control::bus_watch>(
        *monitor, [&loop](std::function<void()> task) { loop.post(std::move(task)); });
    return monitor->Advise(sink, "/org/quorlith/Quorkeeper/Sink", cookie);
  });
  ASSERT_EQ(advised, control::s_ok);

  write_script("5f3a33aa", no_device, 0);
  _QR_JOBINFO first = job("~x/5f3a33aa.xml");
  ASSERT_EQ(caller_.JobStart(first), control::s_ok) << caller_.last_error();
  EXPECT_STREQ(first.cjobid, "5f3a33aa");
  // The job-start prompt reached the sink, which answered it from its loop.
  for (int i = 0; i < 100 && sink.answered() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sink.codes(), std::vector<int32_t>{5});
  EXPECT_EQ(sink.answered(), 1);
  ASSERT_TRUE(job_ended());

  ASSERT_EQ(loop.call([&] { return monitor->Unadvise(cookie); }), control::s_ok);
  write_script("5f3a33ab", no_device, 0);
  _QR_JOBINFO second = job("~x/5f3a33ab.xml");
  ASSERT_EQ(caller_.JobStart(second), control::s_ok) << caller_.last_error();
  ASSERT_TRUE(job_ended());
  loop.call([] { return 0; });  // a turn of the loop for anything that came in
  EXPECT_EQ(sink.codes(), std::vector<int32_t>{5});

  loop.call([&] {
    watch.reset();
    monitor.reset();
    return 0;
  });
}

TEST_F(Client, WithoutSystemdTheStateIsTheServicesNameAndTheStopItsClose) {
  ::setenv("QR_BUS_ADDRESS", bus_.address().c_str(), 1);
  EXPECT_FALSE(control::systemd_manages_service());
  EXPECT_EQ(control::query_service_state(caller_), control::service_state::running);
  ASSERT_EQ(control::stop_service(caller_), control::s_ok) << caller_.last_error();
  EXPECT_EQ(wait_host(), 0);
  EXPECT_EQ(control::query_service_state(caller_), control::service_state::stopped);
  ::unsetenv("QR_BUS_ADDRESS");
}

}  // namespace
}  // namespace qr::host
