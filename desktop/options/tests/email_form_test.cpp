/*
 * Tests the e-mail settings form from its field checks to a mail on the wire. The first cases fill
 * a form, break one part and look at the message id, the focus and the record; EmailStore then
 * saves through the registry and searches its files for the password. The TestMail cases send to a
 * local Python server, to a socket that accepts but stays silent, and to a port without a server.
 */
#include "desktop/options/email_form.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "desktop/app/options_registry.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "foundation/tests/python_peer.h"
#include "platform/registry/hive_store.h"

namespace qr::desktop::options {
namespace {

// The smallest form that counts as complete: four texts, with retries and time-out left at their
// defaults and sign-in off. Each case changes its own copy.
email_form filled_form() {
  email_form f;
  f.sender_name = "Backup Operator";
  f.sender = "backup@example.test";
  f.send_to = "admin@example.test";
  f.host = "127.0.0.1:1";
  return f;
}

TEST(EmailForm, FieldChecks) {
  struct row {
    const char* retries;
    const char* timeout;
    int field;
    bool passes;
    int message;
  };
  // The edges of both ranges: retries pass at 0 and 5 and fail at -1 and 6, the time-out passes at
  // 1 and 30 and fails at 0 and 31. An empty number fails with the same message as one out of
  // range.
  const row rows[] = {
      {"0", "5", field_retries, true, 0},   {"5", "5", field_retries, true, 0},
      {"6", "5", field_retries, false, 428}, {"", "5", field_retries, false, 428},
      {"-1", "5", field_retries, false, 428}, {"1", "1", field_timeout, true, 0},
      {"1", "30", field_timeout, true, 0},  {"1", "0", field_timeout, false, 429},
      {"1", "31", field_timeout, false, 429}, {"1", "", field_timeout, false, 429},
  };
  for (const row& r : rows) {
    email_form f = filled_form();
    f.retries = r.retries;
    f.timeout = r.timeout;
    // The rows expect 0, 428 or 429, so a message the check forgot to set stays at -5 and fails
    // the comparison.
    int message = -5;
    EXPECT_EQ(check_email_field(f, r.field, &message), r.passes) << r.retries << r.timeout;
    EXPECT_EQ(message, r.message);
  }
  email_form f = filled_form();
  f.host.clear();
  int message = -5;
  EXPECT_FALSE(check_email_field(f, field_host, &message));
  EXPECT_EQ(message, 0);  // a missing text fails silently
  EXPECT_TRUE(check_email_field(f, field_send_cc));
}

TEST(EmailForm, TestButtonNeedsEveryRequiredField) {
  email_form f = filled_form();
  EXPECT_TRUE(email_form_complete(f));
  f.auth = true;
  // The four texts, retries and time-out make 6; sign-in adds user and password for 8. Both are
  // still empty here, so 6 of 8 are valid.
  EXPECT_EQ(required_field_count(f), 8);
  EXPECT_EQ(count_valid_fields(f), 6);
  EXPECT_FALSE(email_form_complete(f));
  f.user = "u";
  f.password = "p";
  EXPECT_TRUE(email_form_complete(f));
  // All fields are filled, so this shows that a number out of range counts as missing.
  f.retries = "6";
  EXPECT_FALSE(email_form_complete(f));
}

// The record starts with credentials so that a save which wrote some fields before refusing would
// be caught by comparing the whole record.
TEST(EmailForm, RefusedSaveKeepsTheStoredCredentials) {
  OptionsRecord record;
  record.SMTP_Auth = 1;
  record.Email_User_Nm = "kept-user";
  record.Email_Passwd = "kept-password";
  const OptionsRecord before = record;

  email_form f = filled_form();
  f.auth = true;
  f.user = "new-user";  // password left empty
  save_result r = save_email_form(f, record);
  EXPECT_EQ(r.message, 471);
  EXPECT_EQ(r.focus, field_password);
  EXPECT_EQ(record, before);

  f = filled_form();
  f.sender.clear();  // some but not all required fields
  EXPECT_EQ(save_email_form(f, record).message, 471);
  f = filled_form();
  // A form that is complete but for a number gets that number's own message, 428 here and 429 for
  // the time-out of 40, and not 471.
  f.retries = "6";
  EXPECT_EQ(save_email_form(f, record).message, 428);
  f.auth = false;
  f.retries = "2";
  f.timeout = "40";
  EXPECT_EQ(save_email_form(f, record).message, 429);
  // One comparison covers the three refusals since the last one, as none of them may have touched
  // the record.
  EXPECT_EQ(record, before);
}

TEST(EmailForm, SaveStoresEverythingAndMarksCompleteness) {
  OptionsRecord record;
  email_form f = filled_form();
  f.auth = true;
  f.user = "u";
  f.password = "p";
  f.retries = "3";
  f.timeout = "12";
  ASSERT_TRUE(save_email_form(f, record).saved());
  EXPECT_EQ(record.Email_Passwd, "p");
  EXPECT_EQ(record.Retries, 3);
  EXPECT_EQ(record.Timeout_Interval, 12);
  EXPECT_TRUE(record.EmailComplete);
  // Reset then Save stores empty settings, and the mark is clear.
  ASSERT_TRUE(save_email_form(reset_email_form(), record).saved());
  // A wholly empty form is saved where a partly filled one is refused with 471, which makes this
  // the way to remove stored credentials.
  EXPECT_TRUE(record.SMTP_Host.empty());
  EXPECT_TRUE(record.Email_Passwd.empty());
  EXPECT_FALSE(record.EmailComplete);
}

class EmailStore : public DesktopFixture {};

TEST_F(EmailStore, PasswordIsFoundOnlyInTheOwnerOnlySecretStore) {
  OptionsRecord record;
  email_form f = filled_form();
  f.auth = true;
  f.user = "u";
  f.password = "Secr3tPassw0rd";
  ASSERT_TRUE(save_email_form(f, record).saved());
  ASSERT_TRUE(SaveDefaultOptions(record));

  std::string holders;
  // Every regular file under the registry folder is read raw, and the paths of those holding the
  // password are collected, so a failure names the file with the extra copy.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(registry_)) {
    if (!entry.is_regular_file()) continue;
    if (read(entry.path().string()).find(f.password) != std::string::npos)
      holders += entry.path().string() + ";";
  }
  const std::string secrets = reg::secrets_file_path(reg::hive::current_user);
  EXPECT_EQ(holders, secrets + ";");
  // Owner read and write only; group and others get nothing.
  EXPECT_EQ(mode_of(secrets), 0600u);
  OptionsRecord loaded;
  // Loading has to bring the password back from its separate file, so callers see one complete
  // record.
  LoadDefaultOptions(loaded);
  EXPECT_EQ(loaded.Email_Passwd, f.password);
}

TEST(TestMail, ReachesTheServerWithoutAnAttachment) {
  qr::testing::temp_folder folder;
  const std::string out = folder.make("mail");
  // The script gets the output folder and the user:pw pair it accepts; number() is the port to
  // connect to, so the test stops if it is not above 0.
  qr::testing::python_peer server(std::string(QR_ENGINE_TEST_DIR) + "/smtp_sink.py",
                                  {out, "user:pw"});
  ASSERT_GT(server.number(), 0);
  email_form f = filled_form();
  f.host = "127.0.0.1:" + std::to_string(server.number());
  f.send_cc = "copy@example.test";
  f.auth = true;
  f.user = "user";
  f.password = "pw";
  // Without retries the refused sign-in at the end fails after one attempt.
  f.retries = "0";
  EXPECT_EQ(send_test_mail(f), 413);
  const std::string message = qr::testing::read_file(out + "/msg0.eml");
  EXPECT_NE(message.find("X-Envelope-Auth: yes"), std::string::npos);
  EXPECT_NE(message.find("Subject: Test email from Quorkeeper"), std::string::npos);
  EXPECT_NE(message.find("This is a test email message from Quorkeeper"), std::string::npos);
  EXPECT_NE(message.find("copy@example.test"), std::string::npos);
  // A part with a file name would mean that something was attached.
  EXPECT_EQ(message.find("filename="), std::string::npos);

  f.password = "wrong";
  EXPECT_EQ(send_test_mail(f), 412);
}

// A server that takes the connection and never answers holds the test for minutes (the
// timeout and every retry): its cancel ends it, as the dialog's end does.
TEST(TestMail, ACancelEndsATestTheServerNeverAnswers) {
  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  // The port stays 0, so bind picks a free one and getsockname has to read it back before the form
  // can name it.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size), 0);
  email_form f = filled_form();
  f.host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // Ten retries of 600 seconds each leave the cancel as the only way to a quick end.
  f.retries = "10";
  f.timeout = "600";
  // The task uses the form and this object by reference. Both are declared before the future,
  // whose destructor waits for the task, so they outlive it even when an assertion leaves the test
  // early.
  engine::mail_cancel cancel;
  std::future<int> result =
      std::async(std::launch::async, [&] { return send_test_mail(f, &cancel); });
  // Blocks until the sender has connected, so the cancel hits a running exchange and not one still
  // to start.
  const int taken = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(taken, 0);
  cancel.raise();
  // A cancelled test reports the same 412 as a failed one.
  EXPECT_EQ(result.get(), 412);
  ::close(taken);
  ::close(listening);
}

TEST(TestMail, NoServerGives412) {
  email_form f = filled_form();
  // Port 1 on the loopback address normally has no listener, so the connection is refused at once.
  f.host = "127.0.0.1:1";
  f.retries = "0";
  EXPECT_EQ(send_test_mail(f), 412);
}

}  // namespace
}  // namespace qr::desktop::options
