#pragma once
// Mailing a job log: one message to the job's recipients with the log attached, through the
// job's SMTP server. The desktop's test mail goes the same way, with a text and no attachment. STARTTLS is used whenever the server offers it; the account logs in when
// the settings ask for it. A message that fails is tried again `retry` times, `time_int`
// seconds apart.
//
// Texts from the job script become header values: line breaks in them are dropped, so no
// script can add headers or recipients of its own.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "engine/script/job_script.h"

namespace qr::engine {

inline constexpr int mail_sent = 0;
inline constexpr int mail_failed = -1;

// The most attempts and the longest pause between them a script can ask for.
inline constexpr int max_mail_retries = 10;
inline constexpr int max_mail_retry_interval = 600;

// A file attached to a message: read through its descriptor (the caller's, kept open until the
// message is sent), from its start, under `name`.
struct mail_attachment {
  int fd = -1;
  std::string name;
};

// Ends a message on its way from another thread: the attempt running stops at curl's next
// progress call (about once a second, also while the server says nothing), and neither a
// pause between attempts nor a further attempt follows.
class mail_cancel {
 public:
  void raise();
  bool raised() const;
  // Waits `span`, or less once raised; whether it was raised.
  bool wait_for(std::chrono::seconds span) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable raised_now_;
  bool raised_ = false;
};

// Sends the job log as a message's attachment. mail_sent, or mail_failed (no server, no
// recipient or sender, no log, the server refused every attempt).
int send_job_log(const mail_settings& mail, const mail_attachment& log);

// Sends one message with `body` as its text and, when `file` has a descriptor, that file
// attached. mail_sent or mail_failed, as above (also when `cancel` was raised).
int send_mail(const mail_settings& mail, const std::string& body, const mail_attachment& file = {},
              const mail_cancel* cancel = nullptr);

}  // namespace qr::engine
