// Notices after a job: when they are due, mail through a real SMTP server on loopback with the
// log attached (logging in when configured), and printing through the configured command.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "engine/current_job.h"
#include "engine/engine_codes.h"
#include "engine/engine_settings.h"
#include "engine/job_notice.h"
#include "engine/log_printer.h"
#include "engine/mail_sender.h"
#include "engine/tests/engine_fixture.h"
#include "engine/tests/smtp_sink.h"
#include "foundation/registry_values.h"
#include "foundation/results.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine::testing {
namespace {

// The bytes of a base64 text (characters outside the alphabet are skipped).
std::string base64_decoded(const std::string& text) {
  // A character's position in this string is its six-bit value, so the order matters: 'T' is found
  // at 19 and 'W' at 22.
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Bits gather at the low end, six per character, and a byte leaves once eight wait. For "TWFu",
  // 'T' and 'W' give 19 * 64 + 22 = 1238 with count 12; count drops to 4 and 1238 >> 4 = 77, which
  // is 'M'. The four bits left join the next character. Bits already given out stay above them and
  // are masked off or shifted away.
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) continue;
    bits = bits << 6 | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  // Fewer than eight bits may be left here; they are dropped. "TQ==" yields just 'M', as '=' is
  // skipped and the last four bits are padding.
  return out;
}

// The base64 body of the message's part whose headers name `file_name`.
std::string attachment_of(const std::string& message, const std::string& file_name) {
  const size_t named = message.find("filename=\"" + file_name + "\"");
  if (named == std::string::npos) return {};
  // The search starts at the file name, not at the top, so that it finds the blank line ending
  // this part's headers and not the one ending the message's.
  const size_t body = message.find("\r\n\r\n", named);
  // The body runs to the next boundary line. '-' is not in the base64 alphabet, so encoded data
  // cannot be taken for one.
  const size_t end = message.find("\r\n--", body);
  if (body == std::string::npos || end == std::string::npos) return {};
  return base64_decoded(message.substr(body + 4, end - body - 4));
}

TEST(NoticeDue, FollowsTheNotifyOptionAndTheCounts) {
  struct due_case {
    int option, infos, warnings, errors;
    bool due;
  };
  // Each row is option, infos, warnings, errors and the expected answer. Option 0 wants any count
  // above zero, 1 a warning or an error, 2 an error, and 3 is due even with all counts zero. The
  // values outside that range, 4 and -1, are never due, whatever was counted.
  const due_case cases[] = {
      {0, 0, 0, 0, false}, {0, 1, 0, 0, true},  {0, 0, 1, 0, true},  {0, 0, 0, 1, true},
      {1, 5, 0, 0, false}, {1, 0, 1, 0, true},  {1, 0, 0, 1, true},  {2, 3, 4, 0, false},
      {2, 0, 0, 1, true},  {3, 0, 0, 0, true},  {4, 9, 9, 9, false}, {-1, 1, 1, 1, false},
  };
  for (const due_case& c : cases)
    EXPECT_EQ(notice_due(c.option, c.infos, c.warnings, c.errors), c.due)
        << "option " << c.option << " counts " << c.infos << "/" << c.warnings << "/" << c.errors;
}

// Puts a finished log on disk and builds notices that point at it, so most tests call notify
// directly with no job run. The tests that do run a job use the log that job wrote instead.
class Notices : public engine_test {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    log_ = folder_.path() + "/4f00aa11.txt";
    std::ofstream(log_) << "Quorkeeper Log - Version 7.1 - test\r\nINFO: a line\r\n";
    ::chmod(folder_.path().c_str(), 0777);
    ::chmod(log_.c_str(), 0644);
  }

  job_notice notice_to(const smtp_sink& sink) const {
    job_notice n;
    n.log_write_opt = 3;
    n.log_notify_opt = 3;
    n.log_path = log_;
    n.mail.send_mail = true;
    n.mail.server = sink.server();
    n.mail.sender = "Backup Service";
    n.mail.sender_addr = "backup@example.test";
    n.mail.recipient = "admin@example.test";
    // Two addresses in one text, parted by a semicolon and a space; the envelope must list them
    // one by one after the recipient.
    n.mail.copy = "ops@example.test; audit@example.test";
    n.mail.subject = "Nightly backup";
    return n;
  }

  // A notice that only prints, with a print command that copies the log to `copy`.
  job_notice print_notice(const std::string& copy) {
    set_print_copy_command(copy);
    job_notice n;
    n.log_write_opt = 3;
    n.log_notify_opt = 3;
    n.print_log = 1;
    n.log_path = log_;
    return n;
  }

  // A print command that copies the log to `copy`.
  void set_print_copy_command(const std::string& copy) {
    const std::string script = folder_.path() + "/print.sh";
    // The command gets the log's path as its first argument. The copy shows both that the command
    // ran and, by its owner, which user ran it.
    std::ofstream(script) << "#!/bin/sh\ncp \"$1\" \"" << copy << "\"\n";
    ::chmod(script.c_str(), 0755);
    // ASSERT_EQ needs a function returning void, and on failure it leaves this helper only: the
    // calling test goes on.
    ASSERT_EQ(registry_write_value(unistr(settings_key_path), print_command_value,
                                   unistr(script.c_str())),
              result_done);
  }

  qr::testing::temp_folder folder_;
  std::string log_;
};

TEST_F(Notices, MailReachesTheServerWithTheLogAttached) {
  smtp_sink sink(folder_.path() + "/mail");
  ASSERT_NE(sink.port(), 0);
  const notice_outcome out = notify(notice_to(sink));
  EXPECT_TRUE(out.mailed);
  EXPECT_EQ(out.mail_result, mail_sent);
  EXPECT_FALSE(out.printed);

  const auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string& m = messages[0];
  EXPECT_NE(m.find("X-Envelope-From: backup@example.test"), std::string::npos) << m;
  EXPECT_NE(m.find("X-Envelope-To: admin@example.test,ops@example.test,audit@example.test"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("X-Envelope-Auth: no"), std::string::npos);
  EXPECT_NE(m.find("Subject: Nightly backup"), std::string::npos);
  EXPECT_NE(m.find("From: \"Backup Service\" <backup@example.test>"), std::string::npos);
  EXPECT_EQ(attachment_of(m, "4f00aa11.txt"), file_text(log_));
}

// The mail goes out from the service after the job's user's identity was given back, and the
// log lies where members write: only the job's user's own log, one regular file of one name
// reached with no link, is attached. Anything in its place is not mailed, and a pipe there
// does not hold the service.
TEST_F(Notices, OnlyTheJobUsersOwnLogIsMailed) {
  // Each case puts something else where the log was. The links lead to this file, whose text must
  // not reach the server.
  const std::string secret = folder_.path() + "/secret.txt";
  std::ofstream(secret) << "not for mail";
  struct swap_case {
    const char* label;
    std::function<int()> put;  // 0 when the log's place now holds it
    bool needs_root;
  } cases[] = {
      {"a link to another file", [&] { return ::symlink(secret.c_str(), log_.c_str()); }, false},
      {"a second name of another file", [&] { return ::link(secret.c_str(), log_.c_str()); }, false},
      {"a pipe", [&] { return ::mkfifo(log_.c_str(), 0666); }, false},
      {"another user's file",
       [&] {
         // Written before it is given away. The name was unlinked first, so this makes a new file;
         // opening the pipe of the case before would wait for a reader.
         std::ofstream(log_) << "not for mail";
         return ::chown(log_.c_str(), 65534, 65534);
       },
       true},
  };
  smtp_sink sink(folder_.path() + "/mail");
  // Without this check the test could pass for the wrong reason: with no server to reach, a failed
  // mail proves nothing about the log.
  ASSERT_NE(sink.port(), 0);
  for (const swap_case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needs_root && ::geteuid() != 0) continue;
    ::unlink(log_.c_str());
    // The name must be free at this point, since symlink, link and mkfifo all fail on one that
    // exists.
    ASSERT_EQ(c.put(), 0);
    EXPECT_EQ(notify(notice_to(sink)).mail_result, mail_failed);
  }
  // Covers all the cases at once: a refused log does not go out as a mail without its attachment
  // either.
  EXPECT_TRUE(sink.messages().empty());
}

TEST_F(Notices, MailLogsInWhenConfiguredAndOnlyThen) {
  smtp_sink sink(folder_.path() + "/mail", "backup:s3cret");
  ASSERT_NE(sink.port(), 0);
  job_notice n = notice_to(sink);
  // Authentication off: the name and password are not offered, so the server refuses.
  n.mail.user_name = "backup";
  n.mail.password = "s3cret";
  EXPECT_EQ(notify(n).mail_result, mail_failed);
  // From here only the password differs between the two attempts, so the refusal and the success
  // both hang on it.
  n.mail.auth_state = 1;
  n.mail.password = "wrong";
  EXPECT_EQ(notify(n).mail_result, mail_failed);
  n.mail.password = "s3cret";
  EXPECT_EQ(notify(n).mail_result, mail_sent);
  const auto messages = sink.messages();
  // Exactly one message: the two refused attempts left nothing at the server.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("X-Envelope-Auth: yes"), std::string::npos);
}

TEST_F(Notices, HeaderTextsFromTheScriptCannotAddHeadersOrRecipients) {
  smtp_sink sink(folder_.path() + "/mail");
  job_notice n = notice_to(sink);
  // With no copies, the envelope must hold the one recipient and then end its line, which the last
  // check relies on.
  n.mail.copy.clear();
  n.mail.subject = "Done\r\nBcc: thief@example.test";
  EXPECT_EQ(notify(n).mail_result, mail_sent);
  const auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 1u);
  // Looks for "Bcc:" at the start of a line only; the same letters may remain within the subject's
  // own line.
  EXPECT_EQ(messages[0].find("\r\nBcc:"), std::string::npos);
  EXPECT_NE(messages[0].find("X-Envelope-To: admin@example.test\r\n"), std::string::npos);
}

TEST_F(Notices, NothingWithoutAKeptLogOrWhenNoNoticeIsDue) {
  smtp_sink sink(folder_.path() + "/mail");
  set_print_copy_command(folder_.path() + "/printed.txt");
  job_notice n = notice_to(sink);
  n.print_log = 1;
  // The notify option is still 3, which is due whatever the counts, so the missing log alone keeps
  // both mail and print back.
  n.log_write_opt = 0;
  notice_outcome out = notify(n);
  EXPECT_FALSE(out.mailed);
  EXPECT_FALSE(out.printed);
  n.log_write_opt = 3;
  n.log_notify_opt = 2;  // errors only, and the log counts none
  n.infos = 1;
  n.warnings = 1;
  out = notify(n);
  EXPECT_FALSE(out.mailed);
  EXPECT_FALSE(out.printed);
  EXPECT_TRUE(sink.messages().empty());
  // One error turns the same notice from not due to due under option 2; nothing else changes.
  n.errors = 1;
  out = notify(n);
  EXPECT_TRUE(out.mailed);
  EXPECT_TRUE(out.printed);
  EXPECT_EQ(sink.messages().size(), 1u);
}

TEST_F(Notices, PrintRunsTheConfiguredCommandWithTheLogPath) {
  const std::string copy = folder_.path() + "/printed.txt";
  const job_notice n = print_notice(copy);
  const notice_outcome out = notify(n);
  EXPECT_FALSE(out.mailed);
  EXPECT_TRUE(out.printed);
  EXPECT_EQ(out.print_result, 0);
  EXPECT_EQ(file_text(copy), file_text(log_));
}

TEST_F(Notices, PrintRunsAsTheJobsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "printing as another user needs root";
  const std::string copy = folder_.path() + "/printed.txt";
  job_notice n = print_notice(copy);
  // This user can read the log and create the copy because SetUp opened the folder to everyone and
  // made the log readable.
  n.user = sec::identity{65534, 65534, {}};
  EXPECT_EQ(notify(n).print_result, 0);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

TEST_F(Notices, AJobMailsAndPrintsItsOwnLog) {
  smtp_sink sink(folder_.path() + "/mail");
  ASSERT_NE(sink.port(), 0);
  const std::string copy = folder_.path() + "/printed.txt";
  set_print_copy_command(copy);
  // The set's path lies below /dev/null, which is no folder, so the backup logs an error. That
  // makes a notice due under log_notify_opt 2, though run_job itself still returns engine_ok.
  ASSERT_EQ(run_job("5f3a2300",
                    R"(<bkpscript operation="backup" name="set"/>)"
                    R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)"
                    R"(<logging log_write_opt="3" log_notify_opt="2" print_log="1"/>)"
                    R"(<mailinfo email="Y" send_name="Backups" from="b@example.test")"
                    R"( to="a@example.test" smtp_host=")" +
                        sink.server() + R"(" send_subject="Job report"/>)"),
            engine_ok);
  const std::string log = file_text(last_log_path());
  ASSERT_NE(log.find("ERROR: "), std::string::npos);
  const auto messages = sink.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Subject: Job report"), std::string::npos);
  EXPECT_EQ(attachment_of(messages[0], the_job().start_time_text + ".txt"), log);
  // Mail and print must both match the finished log byte for byte, so a line added to it after
  // either went out would fail here.
  EXPECT_EQ(file_text(copy), log);
}

TEST_F(Notices, AJobThatKeepsNoLogTellsNobody) {
  smtp_sink sink(folder_.path() + "/mail");
  ASSERT_NE(sink.port(), 0);
  const std::string copy = folder_.path() + "/printed.txt";
  set_print_copy_command(copy);
  // The same failing backup with notify option 3, mail and print all on: log_write_opt 0 is what
  // silences it.
  ASSERT_EQ(run_job("5f3a2301",
                    R"(<bkpscript operation="backup" name="set"/>)"
                    R"(<writedevice>disk://C:\dev\null\set.qk7</writedevice>)"
                    R"(<logging log_write_opt="0" log_notify_opt="3" print_log="1"/>)"
                    R"(<mailinfo email="Y" from="b@example.test" to="a@example.test" smtp_host=")" +
                        sink.server() + R"("/>)"),
            engine_ok);
  EXPECT_TRUE(sink.messages().empty());
  // The print command would have created this file, so its absence shows the command never ran.
  EXPECT_FALSE(std::ifstream(copy).good());
}

TEST_F(Notices, DefaultPrintCommandIsLp) {
  EXPECT_EQ(print_command(), std::vector<std::string>{"lp"});
  // The two spaces after lpr are deliberate input: a run of spaces parts words once and gives no
  // empty argument.
  ASSERT_EQ(registry_write_value(unistr(settings_key_path), print_command_value,
                                 unistr("lpr  -P office")),
            result_done);
  EXPECT_EQ(print_command(), (std::vector<std::string>{"lpr", "-P", "office"}));
}

}  // namespace
}  // namespace qr::engine::testing
