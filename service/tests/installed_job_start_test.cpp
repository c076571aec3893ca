// JobStart as a member meets it on the installed system: a run copy that is refused says truly
// why and leaves nothing in the program folder, another user's file under the key stays that
// user's, and a job whose script cannot be used ends saying so.

#include "engine/engine_codes.h"
#include "engine/job_end.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

class InstalledJobStart : public InstalledLayout {
 protected:
  // The status of the last job, as its member reads it.
  _QR_JOBSTATUS last_status(const std::string& user) {
    _QR_JOBSTATUS status{};
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), user));
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    return status;
  }
  bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
};

TEST_F(InstalledJobStart, ARefusedRunCopySaysWhyAndIsGone) {
  ASSERT_TRUE(engine_free());
  const std::string whole = backup_script(on_c(work_ + "/sets/refused.qk7"));
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"no XML", "this is no job script\n", "is not an XML document"},
      {"cut short", whole.substr(0, whole.find("<inclusions>") + 20),
       "ends before its elements are closed"},
      {"one word of 2 MiB",
       "<?xml version=\"1.0\"?><dataset><description>" + std::string(2 << 20, 'w') +
           "</description></dataset>",
       "holds a name, word or run of blanks of more than 1 MiB"},
  };
  const std::string copy = home_ + "/6a3b5100.xml";
  for (const auto& c : cases) {
    write_as("qrmember1", copy, c.text, "600");
    const command_result r = start_job("6a3b5100", "qrmember1");
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.output.find("The job script ~x/6a3b5100.xml " + std::string(c.says)),
              std::string::npos)
        << c.what << ": " << r.output;
    EXPECT_FALSE(exists(copy)) << c.what << ": the refused run copy stayed";
    ::unlink(copy.c_str());
  }
}

TEST_F(InstalledJobStart, AnotherMembersFileUnderTheKeyStaysTheirs) {
  ASSERT_TRUE(engine_free());
  const std::string copy = home_ + "/6a3b5101.xml";
  // Readable, and no job script: the refusal is the second member's, the file the first's.
  write_as("qrmember2", copy, "this is no job script\n", "644");
  const command_result r = start_job("6a3b5101", "qrmember1");
  EXPECT_NE(r.status, 0) << r.output;
  EXPECT_TRUE(exists(copy)) << "another member's file went with the refusal";
  struct stat st {};
  ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid("qrmember2"));
  ::unlink(copy.c_str());
}

TEST_F(InstalledJobStart, AJobWhoseScriptCannotBeUsedEndsSayingSo) {
  ASSERT_TRUE(engine_free());
  // The second member's private copy: the first member's job cannot read it.
  const std::string copy = home_ + "/6a3b5102.xml";
  write_as("qrmember2", copy, backup_script(on_c(work_ + "/sets/other.qk7")), "600");
  const command_result r = start_job("6a3b5102", "qrmember1");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(engine_free());
  const _QR_JOBSTATUS status = last_status("qrmember1");
  EXPECT_STREQ(status.status, engine::script_refused_status);
  EXPECT_EQ(status.jobComplete, engine::outcome_with_errors);
  // The copy is still the second member's.
  EXPECT_TRUE(exists(copy));
  ::unlink(copy.c_str());
}

}  // namespace
}  // namespace qr::host
