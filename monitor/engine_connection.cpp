#include "monitor/engine_connection.h"

#include <unistd.h>

#include <cstring>

#include <wx/app.h>

#include "control/bus_names.h"
#include "monitor/message_box.h"
#include "monitor/monitor_texts.h"
#include "monitor/progress_model.h"
#include "monitor/progress_window.h"
#include "monitor/prompt_table.h"
#include "platform/sync/user_object_name.h"
#include "platform/sync/wait.h"

namespace qr::monitor {
namespace {

constexpr int presence_attempts = 61;
constexpr int presence_interval_ms = 1000;
constexpr int watch_interval_ms = 1000;
// After a failed attempt, watches that pass before the next: a service that holds its name
// but does not answer would otherwise hold the loop in a call most of each second.
constexpr int failed_retry_pause_ticks = 5;
// A call from the user-interface thread waits no longer than this for the service.
constexpr uint64_t call_timeout_us = 3'000'000;

std::string own_folder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, size_t(n));
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace

engine_connection::engine_connection(control::client& connection) : connection_(connection) {
  connection_.set_call_timeout(call_timeout_us);
  presence_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { presence_tick(); });
  watch_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { watch_tick(); });
  reconnect_request_.create(sync::per_user_name(reconnect_event_name),
                            sync::reset_mode::automatic, false);
}

engine_connection::~engine_connection() {
  presence_timer_.Stop();
  watch_timer_.Stop();
  disconnect();
}

void engine_connection::connect(on_result done) {
  done_ = std::move(done);
  presence_timer_.Stop();
  if (!connection_.connected() && !connection_.connect()) {
    finish_connect(false);
    return;
  }
  if (!watch_bus_)
    watch_bus_ = std::make_unique<control::bus_watch>(connection_, [](std::function<void()> t) {
      wxTheApp->CallAfter(std::move(t));
    });
  // An old advice on a service that has gone is dropped; the desktop program sees no
  // readiness until the new connection is made.
  if (advised_) {
    _QR_STATUS probe{};
    if (connection_.GetStatus(probe) != control::s_ok) drop();
  }
  ctrl_init_.close();
  // The first call to the service's name starts it where bus activation is installed.
  if (!advised_) {
    if (connection_.Advise(*this, sink_path, cookie_) != control::s_ok) {
      finish_connect(false);
      return;
    }
    advised_ = true;
  }
  _QR_ENVIRONMENT environment{};
  const std::string home = own_folder();
  std::strncpy(environment.homeDir, home.c_str(), sizeof environment.homeDir - 1);
  environment.pMsgProc = control::monitor_caller_tag;
  connection_.Open(environment);
  connected_ = true;
  started_.close();
  stopped_.close();
  presence_attempts_ = 0;
  presence_tick();
}

void engine_connection::presence_tick() {
  if (!started_.valid()) started_.open_to_watch("hevQrStarted", sync::object_home::service);
  if (!stopped_.valid()) stopped_.open_to_watch("hevQrStopped", sync::object_home::service);
  if (started_.valid() && stopped_.valid()) {
    finish_connect(true);
    return;
  }
  if (++presence_attempts_ >= presence_attempts) {
    finish_connect(false);
    return;
  }
  presence_timer_.StartOnce(presence_interval_ms);
}

void engine_connection::finish_connect(bool ok) {
  presence_timer_.Stop();
  started_.close();
  stopped_.close();
  if (ok) ok = sync::succeeded(ctrl_init_.create(sync::per_user_name(ctrl_init_event_name),
                                                 sync::reset_mode::manual, false));
  service_up_ = ok;
  reconnecting_ = false;
  // The user hears once of each time the service cannot be reached, not again at each look
  // while it stays so.
  if (ok) {
    failure_told_ = false;
    if (outage_box_) outage_box_->Close(true);
  } else if (!failure_told_) {
    failure_told_ = true;
    message_box::ask(cannot_connect_text, button_set::ok, true, box_icon::warning);
  }
  if (!watch_timer_.IsRunning()) watch_timer_.Start(watch_interval_ms);
  if (done_) {
    auto done = std::move(done_);
    done_ = nullptr;
    done(ok ? 0 : -1);
  }
  // A failed attempt goes on watching for the service, so a restart that failed once is
  // followed when the service comes back. Set last: the box above runs the loop, and no
  // attempt may start inside it.
  if (!ok) {
    reconnecting_ = true;
    retry_pause_ = failed_retry_pause_ticks;
  }
}

void engine_connection::drop() {
  if (advised_) connection_.Unadvise(cookie_);
  advised_ = false;
  connected_ = false;
  service_up_ = false;
  ctrl_init_.close();
}

void engine_connection::disconnect() {
  presence_timer_.Stop();
  drop();
}

void engine_connection::stop_taken() {
  connected_ = false;
  ctrl_init_.close();
}

bool engine_connection::job_in_progress() {
  _QR_STATUS status{};
  return connection_.GetStatus(status) == control::s_ok && status.JobInProgress != 0;
}

void engine_connection::watch_tick() {
  // A safety net under the bus watch: whatever waits in the connection's queue is run at
  // least once a second, so no prompt of the service can be left unseen.
  connection_.dispatch();
  if (presence_timer_.IsRunning()) return;  // a connection is being made
  if (reconnect_request_.valid() && sync::wait_one(reconnect_request_, 0) == sync::wait_object_0) {
    ctrl_init_.close();
    reconnecting_ = true;
    connect(nullptr);
    return;
  }
  if (service_up_) {
    _QR_STATUS probe{};
    if (connection_.GetStatus(probe) == control::s_ok) return;
    // The service has gone: withdraw readiness, say so, and wait for it to come back.
    drop();
    reconnecting_ = true;
    tell_unreachable();
    return;
  }
  if (retry_pause_ > 0) {
    --retry_pause_;
    return;
  }
  if (reconnecting_ && connection_.service_present() == 1) connect(nullptr);
}

void engine_connection::tell_unreachable() {
  if (failure_told_) return;
  failure_told_ = true;
  outage_box_ = message_box::show(cannot_connect_text, button_set::ok, true, {}, box_icon::warning);
}

void engine_connection::CommandMsg(control::pending_prompt prompt) {
  // Answered from a later turn of the loop, never inside the bus's dispatch.
  wxTheApp->CallAfter([this, prompt]() mutable {
    const prompt_view view = describe_prompt(prompt.code(), prompt.msg(), prompt.msg2(),
                                             shown_operation() == operation_import);
    switch (view.effect) {
      case prompt_effect::message_box:
        message_box::show(view.text, view.buttons, view.foreground,
                          [prompt](prompt_answer a) mutable { prompt.answer(a); });
        return;
      case prompt_effect::disc_mode:
        disc_mode_ = view.disc_mode;
        break;
      case prompt_effect::open_progress:
        // Answered first: the window's first calls go to the service that waits for it.
        prompt.answer(answer_none);
        open_progress_window(*this);
        return;
      case prompt_effect::nothing:
        break;
    }
    prompt.answer(answer_none);
  });
}

}  // namespace qr::monitor
