/*
 * Builds a mail from the job's settings and hands it to libcurl over SMTP, repeating the attempt
 * until one succeeds, the tries run out or a cancel is raised. Settings are cleaned and checked
 * first, then one message object serves all attempts, while each attempt gets its own curl handle,
 * header lists and MIME tree. The attachment is streamed from the caller's descriptor by
 * callbacks, and the cancel object is shared with the thread that raises it, which is why its flag
 * sits behind a mutex.
 */
#include "engine/mail_sender.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace qr::engine {
namespace {

constexpr long connect_timeout_seconds = 30;
constexpr long attempt_timeout_seconds = 300;
constexpr char body_text[] = "The job log is attached.\r\n";

void initialise_curl() {
  static std::once_flag once;
  // Job threads may send at the same time, and curl's global setup has to be finished before a
  // handle is made.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value: line breaks and other control characters removed.
std::string header_value(const std::string& text) {
  std::string clean;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  return clean;
}

// The addresses of a list separated by commas or semicolons.
std::vector<std::string> addresses(const std::string& list) {
  std::vector<std::string> out;
  std::string current;
  // Trims the spaces around the collected address and drops it when nothing is left, so "a; b,,c"
  // gives a, b and c.
  auto flush = [&] {
    const size_t first = current.find_first_not_of(' ');
    const size_t last = current.find_last_not_of(' ');
    if (first != std::string::npos) out.push_back(current.substr(first, last - first + 1));
    current.clear();
  };
  // Control characters go before the split, so a line break joins its neighbours instead of
  // separating them.
  for (char c : header_value(list)) {
    if (c == ',' || c == ';')
      flush();
    else
      current += c;
  }
  flush();
  return out;
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& a : list) out += (out.empty() ? "" : ", ") + a;
  return out;
}

// "smtp://server" unless the setting names its scheme; only SMTP schemes are accepted.
std::string server_url(const std::string& server) {
  const std::string clean = header_value(server);
  if (clean.rfind("smtp://", 0) == 0 || clean.rfind("smtps://", 0) == 0) return clean;
  if (clean.find("://") != std::string::npos) return {};
  return clean.empty() ? clean : "smtp://" + clean;
}

std::string date_header() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, "Date: %a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

// An attachment read through its descriptor, at most the size it had when the message was
// made: every attempt reads it from its start again.
class attachment_reader {
 public:
  explicit attachment_reader(int fd) : fd_(fd) {
    struct stat st {};
    // A descriptor that is closed or cannot be examined leaves -1, which readable() reports; an
    // empty file has size 0 and is readable.
    size_ = fd >= 0 && ::fstat(fd, &st) == 0 ? curl_off_t(st.st_size) : -1;
  }
  bool readable() const { return size_ >= 0; }
  curl_off_t size() const { return size_; }

  static size_t read(char* buffer, size_t size, size_t items, void* self) {
    auto& r = *static_cast<attachment_reader*>(self);
    // Bounded by the recorded size, so lines added to the file later are left out: with 100000
    // bytes recorded, 90000 read and room for 16384, it asks for 10000.
    const size_t wanted = size_t(std::min<curl_off_t>(curl_off_t(size * items), r.size_ - r.at_));
    if (wanted == 0) return 0;
    // pread leaves the descriptor's own file position untouched; progress is kept in at_ alone.
    const ssize_t got = ::pread(r.fd_, buffer, wanted, off_t(r.at_));
    if (got <= 0) return CURL_READFUNC_ABORT;  // shrunk under us: the message is not sent cut short
    r.at_ += got;
    return size_t(got);
  }
  static int seek(void* self, curl_off_t offset, int origin) {
    auto& r = *static_cast<attachment_reader*>(self);
    // Only absolute positions are taken; the end itself is a valid one, and the next read there
    // returns 0.
    if (origin != SEEK_SET || offset < 0 || offset > r.size_) return CURL_SEEKFUNC_CANTSEEK;
    r.at_ = offset;
    return CURL_SEEKFUNC_OK;
  }

 private:
  int fd_;
  curl_off_t size_ = -1;
  curl_off_t at_ = 0;
};

class message {
 public:
  message(const mail_settings& mail, const std::string& body, const mail_attachment& attachment,
          const mail_cancel* cancel)
      : mail_(mail), body_(body), attachment_(attachment), reader_(attachment.fd),
        cancel_(cancel) {}

  bool attachment_readable() const { return reader_.readable(); }

  // One attempt; true when the server took the message.
  bool send() {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const std::string url = server_url(mail_.server);
    const std::string from = "<" + header_value(mail_.sender_addr) + ">";
    const std::vector<std::string> to = addresses(mail_.recipient);
    const std::vector<std::string> cc = addresses(mail_.copy);

    curl_slist* recipients = nullptr;
    // The envelope decides who receives the mail, so copy addresses are added here as well as in
    // the Cc header.
    for (const auto* list : {&to, &cc})
      for (const std::string& a : *list) recipients = curl_slist_append(recipients, ("<" + a + ">").c_str());

    curl_slist* headers = nullptr;
    const std::string sender_name = header_value(mail_.sender);
    headers = curl_slist_append(headers, (sender_name.empty()
                                              ? "From: " + from
                                              : "From: \"" + sender_name + "\" " + from)
                                             .c_str());
    headers = curl_slist_append(headers, ("To: " + joined(to)).c_str());
    if (!cc.empty()) headers = curl_slist_append(headers, ("Cc: " + joined(cc)).c_str());
    headers = curl_slist_append(headers, ("Subject: " + header_value(mail_.subject)).c_str());
    headers = curl_slist_append(headers, date_header().c_str());

    curl_mime* mime = curl_mime_init(curl);
    curl_mimepart* body = curl_mime_addpart(mime);
    curl_mime_data(body, body_.c_str(), body_.size());
    curl_mime_type(body, "text/plain; charset=utf-8");
    // Stays true without an attachment; if the log part cannot be set up, the transfer is not
    // started, so no mail leaves without its log.
    bool ready = true;
    if (attachment_.fd >= 0) {
      curl_mimepart* log = curl_mime_addpart(mime);
      ready = curl_mime_data_cb(log, reader_.size(), attachment_reader::read, attachment_reader::seek,
                                nullptr, &reader_) == CURLE_OK;
      curl_mime_filename(log, attachment_.name.c_str());
      curl_mime_type(log, "text/plain");
      curl_mime_encoder(log, "base64");
    }

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, attempt_timeout_seconds);
    // Keeps curl from using signals for its timeouts, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (cancel_ != nullptr) {
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &message::progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel_);
      // Curl calls the progress function only once this switch is off.
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (mail_.auth_state != 0) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, mail_.user_name.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, mail_.password.c_str());
    }
    const bool sent = ready && curl_easy_perform(curl) == CURLE_OK;

    // The handle only refers to the MIME tree and the lists, so they must live until the transfer
    // has ended.
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return sent;
  }

 private:
  // Non-zero ends the transfer.
  static int progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const mail_cancel*>(cancel)->raised() ? 1 : 0;
  }

  // The settings, text, attachment and cancel are the caller's and are not copied; they must
  // outlive this object.
  const mail_settings& mail_;
  const std::string& body_;
  const mail_attachment& attachment_;
  attachment_reader reader_;
  const mail_cancel* cancel_;
};

}  // namespace

int send_job_log(const mail_settings& mail, const mail_attachment& log) {
  // send_mail takes a missing descriptor to mean a mail without attachment, so a missing log has
  // to be refused here.
  if (log.fd < 0) return mail_failed;
  return send_mail(mail, body_text, log);
}

void mail_cancel::raise() {
  {
    // Setting the flag under the mutex keeps a waiter from missing it between its check and its
    // sleep.
    std::lock_guard hold(mutex_);
    raised_ = true;
  }
  raised_now_.notify_all();
}

bool mail_cancel::raised() const {
  std::lock_guard hold(mutex_);
  return raised_;
}

bool mail_cancel::wait_for(std::chrono::seconds span) const {
  std::unique_lock hold(mutex_);
  // The condition is tested before sleeping and after each wake-up, so an earlier raise returns at
  // once and a stray wake-up does not end the pause.
  return raised_now_.wait_for(hold, span, [this] { return raised_; });
}

int send_mail(const mail_settings& mail, const std::string& body, const mail_attachment& file,
              const mail_cancel* cancel) {
  // Tests the cleaned values that send() will use, so a sender made only of control characters
  // counts as missing. Copy addresses alone are not enough.
  if (server_url(mail.server).empty() || addresses(mail.recipient).empty() ||
      header_value(mail.sender_addr).empty())
    return mail_failed;
  initialise_curl();
  message m(mail, body, file, cancel);
  if (file.fd >= 0 && !m.attachment_readable()) return mail_failed;
  // The first try is not a retry: 3 gives four attempts, 50 is held to 10 and gives eleven, and a
  // negative value gives one.
  const int attempts = 1 + std::clamp(mail.retry, 0, max_mail_retries);
  const int pause = std::clamp(mail.time_int, 0, max_mail_retry_interval);
  // A message no one can cancel pauses on a cancel never raised.
  const mail_cancel never;
  const mail_cancel& stop = cancel != nullptr ? *cancel : never;
  for (int attempt = 0; attempt < attempts && !stop.raised(); ++attempt) {
    // There is no pause before the first attempt or after the last.
    if (attempt > 0 && stop.wait_for(std::chrono::seconds(pause))) break;
    if (m.send()) return mail_sent;
  }
  return mail_failed;
}

}  // namespace qr::engine
