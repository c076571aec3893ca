// The cluster and COM+ databases through the staging folder: the cluster backup staged with
// the marker that asks for its restore, the operator's answers to the two prompts (none from a
// standard input that is no terminal), and the COM+ steps in and out of the multithreaded
// apartment.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry/tests/temp_folder.h"
#include "platform/winbackup/cluster_database.h"
#include "platform/winbackup/com_apartment.h"
#include "platform/winbackup/complus_catalogue.h"
#include "platform/winbackup/provider_root.h"
#include "plugins/sysstate/cluster_component.h"
#include "plugins/sysstate/complus_component.h"
#include "plugins/sysstate/staging_folder.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/tests/recording_engine.h"
#include "plugins/sysstate/tests/system_state_fixture.h"

namespace qr::sysstate {
namespace {

using qr::testing::read_file;
using testing::events_of;
namespace fsys = std::filesystem;

// Runs the cluster and COM+ components against provider files on disk, so that a backup, a change
// to the live file and a restore can be compared by content. The tests write a database or a
// switch file with put, let the component copy to or from the staging folder, then look for the
// outcome with said among the messages the recording engine kept. SetUp creates the staging folder
// first, since its path goes straight to the backup calls. The one backup request t_ serves the
// restores too.
class StagedDatabases : public testing::SystemStateTest {
 protected:
  void SetUp() override {
    SystemStateTest::SetUp();
    create_staging_folder();
    t_ = testing::request(request_backup, "sysstate://System State");
  }
  std::string state(const char* provider, const char* file) const {
    return (providers() / provider / file).string();
  }
  // Truncates, so a second put replaces the earlier text. Empty text still leaves an empty file,
  // which is enough for switches such as others_up.
  void put(const char* provider, const char* file, const std::string& text) const {
    fsys::create_directories(providers() / provider);
    std::ofstream(state(provider, file), std::ios::binary | std::ios::trunc) << text;
  }
  bool said(const std::string& text) const {
    for (const std::string& m : events_of("message"))
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  bundle::BUNDLE_TRANSPORT_S t_{};
};

// Answers given in turn, then none.
answer_source answers(std::vector<std::string> given) {
  // The list sits behind a shared pointer so that copies of the returned function use up the same
  // answers instead of each starting over.
  auto left = std::make_shared<std::vector<std::string>>(std::move(given));
  return [left](size_t count) {
    if (left->empty()) return std::string();
    // The answer is cut to the length asked for and the remainder is dropped with it: for a count
    // of 1, "d\n" gives "d" and the newline does not reach the next prompt.
    std::string a = left->front().substr(0, count);
    left->erase(left->begin());
    return a;
  };
}

TEST_F(StagedDatabases, ClusterRoundTripsThroughTheStagingFolder) {
  put(winbackup::cluster_provider, "clusdb", "cluster configuration 1");
  cluster_api backup;
  ASSERT_EQ(backup.load(t_), 1);
  bool present = false;
  EXPECT_TRUE(backup.is_present(present));
  ASSERT_EQ(backup.backup_database(staging().string(), t_), 1);
  EXPECT_EQ(read_file((staging() / winbackup::cluster_backup_file).string()), "cluster configuration 1");
  EXPECT_FALSE(read_file((staging() / cluster_marker_name).string()).empty());

  // Without this change the final comparison would also pass if the restore copied nothing.
  put(winbackup::cluster_provider, "clusdb", "changed");
  cluster_api restore(answers({}));
  ASSERT_EQ(restore.load(t_), 1);
  ASSERT_EQ(restore.restore_database(staging().string(), t_), 1);
  EXPECT_EQ(read_file(state(winbackup::cluster_provider, "clusdb")), "cluster configuration 1");
  EXPECT_TRUE(said("The restore routine succeeded."));
}

TEST_F(StagedDatabases, ClusterPromptsTakeTheOperatorsAnswers) {
  put(winbackup::cluster_provider, "clusdb", "saved");
  {
    cluster_api backup;
    ASSERT_EQ(backup.backup_database(staging().string(), t_), 1);
  }
  // The switch files decide which prompts come up, and answers are used in that order. With both
  // present, "f" accepts the forced restore and "d\n" then names the quorum drive, so restored.txt
  // holds forced=1 and quorum=d:. With only layout_mismatch, "7" is no drive letter and the
  // restore fails with 5086.
  const struct {
    const char* what;
    bool others_up, layout_mismatch;
    std::vector<std::string> given;
    int result;
    const char* restored;  // restored.txt afterwards, null for none
    const char* message;
  } cases[] = {
      {"no answer", true, false, {}, 0, nullptr, "failed to restore Cluster DB err=5056, 5056"},
      {"declined", true, false, {"n"}, 0, nullptr, "failed to restore Cluster DB err=5056"},
      {"upper-case F forces", true, false, {"F"}, 1, "forced=1\nquorum=\n", "succeeded"},
      {"forced, then a quorum drive", true, true, {"f", "d\n"}, 1, "forced=1\nquorum=d:\n", "succeeded"},
      {"quorum prompt declined", false, true, {"7"}, 0, nullptr, "failed to restore Cluster DB err=5086"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the messages of the case before, which could otherwise satisfy said for this one.
    testing::reset_engine();
    // A forced case leaves restored.txt behind, and the declined case after it expects no such
    // file. Removing a file that does not exist is no error here, so the first pass needs no
    // check.
    fsys::remove(state(winbackup::cluster_provider, "restored.txt"));
    fsys::remove(state(winbackup::cluster_provider, "others_up"));
    fsys::remove(state(winbackup::cluster_provider, "layout_mismatch"));
    if (c.others_up) put(winbackup::cluster_provider, "others_up", "");
    if (c.layout_mismatch) put(winbackup::cluster_provider, "layout_mismatch", "");
    cluster_api api(answers(c.given));
    EXPECT_EQ(api.restore_database(staging().string(), t_), c.result);
    EXPECT_TRUE(said(c.message)) << ::testing::PrintToString(events_of("message"));
    if (c.restored)
      EXPECT_EQ(read_file(state(winbackup::cluster_provider, "restored.txt")), c.restored);
    else
      EXPECT_FALSE(fsys::exists(state(winbackup::cluster_provider, "restored.txt")));
  }
}

TEST_F(StagedDatabases, StandardInputOfAServiceIsNoAnswer) {
  put(winbackup::cluster_provider, "clusdb", "saved");
  put(winbackup::cluster_provider, "others_up", "");
  {
    cluster_api backup;
    ASSERT_EQ(backup.backup_database(staging().string(), t_), 1);
  }
  // Standard input at /dev/null, as a service has it, and as a pipe holding an "f".
  const int saved = ::dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  ASSERT_EQ(::dup2(null, STDIN_FILENO), STDIN_FILENO);
  ::close(null);
  // Built without an answer source, so that the prompt falls back on standard input, which is at
  // end of file here.
  cluster_api api;
  EXPECT_EQ(api.restore_database(staging().string(), t_), 0);
  // The "f" would force the restore if it were read as an answer, as the table of prompts shows.
  // The result must still be 0, because a pipe is no terminal either.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(::write(pipe_ends[1], "f", 1), 1);
  ASSERT_EQ(::dup2(pipe_ends[0], STDIN_FILENO), STDIN_FILENO);
  EXPECT_EQ(api.restore_database(staging().string(), t_), 0);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  EXPECT_TRUE(said("failed to restore Cluster DB err=5056"));
  EXPECT_FALSE(fsys::exists(state(winbackup::cluster_provider, "restored.txt")));
}

TEST_F(StagedDatabases, ClusterMissingOrBroken) {
  cluster_api absent;
  EXPECT_EQ(absent.load(t_), 0);
  EXPECT_TRUE(events_of("message").empty());
  put(winbackup::cluster_provider, "clusdb", "saved");
  std::ofstream(providers() / winbackup::faults_file_name) << "BackupClusterDatabase=112\n";
  cluster_api api;
  ASSERT_EQ(api.load(t_), 1);
  EXPECT_EQ(api.backup_database(staging().string(), t_), 0);
  EXPECT_TRUE(said("failed to backup Cluster DB err=112"));
  // A failed backup must leave no marker, or a later restore would be asked for a database that
  // was not staged.
  EXPECT_FALSE(fsys::exists(staging() / cluster_marker_name));
}

TEST_F(StagedDatabases, ComPlusRoundTripsOnAnyThread) {
  put(winbackup::complus_provider, "RegDB", "registrations 1");
  complus_api api;
  bool present = false;
  EXPECT_EQ(api.is_present(present), 1);
  EXPECT_TRUE(present);
  EXPECT_EQ(winbackup::current_apartment(), winbackup::apartment::none);
  ASSERT_EQ(api.backup_database(staging().string(), t_), 1);
  EXPECT_EQ(winbackup::current_apartment(), winbackup::apartment::none);
  EXPECT_EQ(read_file((staging() / complus_file_name).string()), "registrations 1");

  // The engine's job thread is in the multithreaded apartment already.
  put(winbackup::complus_provider, "RegDB", "changed");
  // Neither result of the restore is -1, so the check after the join also fails if the ASSERT in
  // the thread returns early, which ends only the lambda.
  int restored = -1;
  std::thread job([&] {
    ASSERT_EQ(winbackup::com_initialize(winbackup::apartment::multithreaded), winbackup::com_ok);
    restored = api.restore_database(staging().string(), t_);
    // The restore must leave the apartment the thread already had, so that the job's own
    // uninitialize still has its initialize to balance.
    EXPECT_EQ(winbackup::current_apartment(), winbackup::apartment::multithreaded);
    winbackup::com_uninitialize();
  });
  job.join();
  EXPECT_EQ(restored, 1) << ::testing::PrintToString(events_of("message"));
  EXPECT_EQ(read_file(state(winbackup::complus_provider, "RegDB")), "registrations 1");

  // The fault value is the signed form of a 32-bit result: -2147024891 plus 4294967296 is
  // 2147942405, or 80070005 in hex, as the message prints it.
  std::ofstream(providers() / winbackup::faults_file_name) << "BackupREGDB=-2147024891\n";
  EXPECT_EQ(api.backup_database(staging().string(), t_), 0);
  EXPECT_TRUE(said("Failed BackupREGDB [80070005]"));
  EXPECT_EQ(winbackup::current_apartment(), winbackup::apartment::none);
}

}  // namespace
}  // namespace qr::sysstate
