// The emulated database providers: one context at a time and only while the service is in the
// state the call needs, the directory's token checked at restore, a registered restore marking
// the service's key, the cluster's answers unless forced, and COM's apartments.

#include <gtest/gtest.h>
#include <sys/capability.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/winbackup/cluster_database.h"
#include "platform/winbackup/com_apartment.h"
#include "platform/winbackup/complus_catalogue.h"
#include "platform/winbackup/online_database.h"
#include "platform/winbackup/provider_root.h"

namespace qr::winbackup {
namespace {

// Points both roots at temporary folders of the test's own, so provider state, faults and registry
// marks do not carry over from one test to another. No provider folder exists at the start, so a
// provider counts as not installed until put makes its folder.
class DatabaseProviders : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(root_variable, root_.path().c_str(), 1);
    ::setenv("QR_REGISTRY_ROOT", registry_.path().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(root_variable);
    ::unsetenv("QR_REGISTRY_ROOT");
  }
  // Making the folder is what installs the provider; with the default empty text the file is a
  // bare marker such as "online". Answers the file's path, so that a test can delete it again.
  std::string put(const char* provider, const char* file, const std::string& text = "") {
    const std::string folder = root_.make(provider);
    std::ofstream(folder + "/" + file, std::ios::binary | std::ios::trunc) << text;
    return folder + "/" + file;
  }

  // Members of the fixture, so they exist before SetUp and outlast TearDown, which only clears the
  // variables.
  qr::testing::temp_folder root_, registry_;
};

// Takes one object through a whole backup and a whole restore. Refused calls are mixed in, and the
// good calls after them show that a refusal leaves the state as it was.
TEST_F(DatabaseProviders, OneContextAtATimeInTheServicesState) {
  online_database absent(ntds_provider);
  EXPECT_FALSE(absent.load());
  const std::string online = put(ntds_provider, "online");
  put(ntds_provider, "token", "t-1");
  online_database directory(ntds_provider);
  ASSERT_TRUE(directory.load());
  EXPECT_EQ(directory.lookup("DsBackupRead"), 0);

  std::vector<uint8_t> token;
  context_handle backup = 0, second = 0;
  ASSERT_EQ(directory.backup_prepare(token, backup), 0);
  EXPECT_EQ(std::string(token.begin(), token.end()), "t-1");
  EXPECT_EQ(online_database::open_context(ntds_provider), "backup");
  online_database other(ntds_provider);
  // The second object works on the same folder, so the first one's "context" file stops it,
  // although its own handle is still 0.
  EXPECT_EQ(other.backup_prepare(token, second), error_context_open);
  EXPECT_EQ(other.backup_end(backup), error_bad_handle);  // not the other object's context
  EXPECT_EQ(directory.restore_end(backup), error_bad_handle);  // not a restore context
  EXPECT_EQ(directory.backup_end(backup), 0);
  EXPECT_EQ(online_database::open_context(ntds_provider), "");

  // A restore needs the service stopped and the token of its backup.
  context_handle restore = 0;
  // The running service is tested before the token, so even the right token does not help here.
  EXPECT_EQ(directory.restore_prepare(&token, restore), error_service_running);
  // Stops the service. The same object can go on, since it looks for the marker at each call.
  ASSERT_EQ(::unlink(online.c_str()), 0);
  EXPECT_EQ(directory.backup_prepare(token, backup), error_not_online);
  const std::vector<uint8_t> foreign{'x'};
  EXPECT_EQ(directory.restore_prepare(&foreign, restore), error_token);
  ASSERT_EQ(directory.restore_prepare(&token, restore), 0);
  online_database::restore_registration r;
  // The largest value of the field, which goes through the hexadecimal writer at its full eight
  // digits.
  r.low_generation = 0xFFFFFFFF;
  ASSERT_EQ(directory.restore_register(restore, r), 0);
  ASSERT_EQ(directory.restore_register_complete(restore, 0), 0);
  ASSERT_EQ(directory.restore_end(restore), 0);
  EXPECT_EQ(online_database::open_context(ntds_provider), "");
  reg::key mark;
  // The registry root is the test's own folder, so finding the key shows that restore_register
  // made it.
  EXPECT_EQ(reg::key::open(reg::hive::local_machine,
                           u"SYSTEM\\CurrentControlSet\\Services\\NTDS\\Restore In Progress", mark),
            reg::ok);
}

TEST_F(DatabaseProviders, PreparingNeedsThePrivilegeOnTheCallingThread) {
  put(ntds_provider, "online");
  int32_t without = 0, with = 0;
  // The capability is dropped on a thread of its own because the loss is confined to that thread
  // and ends with it; on the main thread it would spoil the second half and later tests.
  std::thread lowered([&] {
    // Only this thread lays down its capability to read everything.
    cap_t state = ::cap_get_proc();
    const cap_value_t read_search = CAP_DAC_READ_SEARCH;
    // A failed ASSERT leaves only the lambda. `without` then keeps its 0, and the check after the
    // join fails as well.
    ASSERT_EQ(::cap_set_flag(state, CAP_EFFECTIVE, 1, &read_search, CAP_CLEAR), 0);
    // Giving up an effective capability needs no privilege, so this half also runs for an ordinary
    // user.
    ASSERT_EQ(::cap_set_proc(state), 0);
    ::cap_free(state);
    online_database directory(ntds_provider);
    std::vector<uint8_t> token;
    context_handle handle = 0;
    without = directory.backup_prepare(token, handle);
  });
  // The join has to come before `without` is read, as the thread writes it through a reference.
  lowered.join();
  EXPECT_EQ(without, error_privilege_not_held);
  EXPECT_EQ(online_database::open_context(ntds_provider), "");
  // Placed after the first half, so the refusal is checked for every user and only the successful
  // backup depends on root.
  if (::geteuid() != 0) GTEST_SKIP() << "the rest needs the capabilities of root";
  online_database directory(ntds_provider);
  std::vector<uint8_t> token;
  context_handle handle = 0;
  with = directory.backup_prepare(token, handle);
  EXPECT_EQ(with, 0);
  EXPECT_EQ(directory.backup_end(handle), 0);
}

TEST_F(DatabaseProviders, FaultsFailCallsByTheirEntryPoints) {
  put(certsvc_provider, "online");
  // The faults file lies in the root itself, not in a provider folder, so put is not used for it.
  std::ofstream(root_.path() + "/" + faults_file_name)
      << "CertSrvBackupEnd=-7\nGetProcAddress:CertSrvServerControlW=127\n";
  online_database certificates(certsvc_provider);
  // Any non-zero code on the GetProcAddress line would give this same answer; lookup does not pass
  // the number on.
  EXPECT_EQ(certificates.lookup("CertSrvServerControlW"), system_error_proc_not_found);
  std::vector<uint8_t> token;
  context_handle handle = 0;
  ASSERT_EQ(certificates.backup_prepare(token, handle), 0);
  // Only the directory hands out a token; for certificates the vector is cleared and stays empty.
  EXPECT_TRUE(token.empty());
  // A failing end still ends the context.
  EXPECT_EQ(certificates.backup_end(handle), -7);
  EXPECT_EQ(online_database::open_context(certsvc_provider), "");
}

TEST_F(DatabaseProviders, ClusterAnswersUnlessForced) {
  cluster_database cluster;
  // The provider folder has not been made yet.
  EXPECT_NE(cluster.open(), 0);
  put(cluster_provider, "clusdb", "database");
  ASSERT_EQ(cluster.open(), 0);
  const std::string staging = root_.make("staging");
  ASSERT_EQ(cluster.backup(staging), 0);
  ASSERT_EQ(cluster.close(), 0);
  // Both markers are there at once, so the three restores show the order of the answers: unforced,
  // the other nodes come first; forced, the quorum disk does; forced with a drive named, the
  // restore goes through.
  put(cluster_provider, "others_up");
  put(cluster_provider, "layout_mismatch");
  EXPECT_EQ(cluster.restore(staging, false, ""), error_node_up);
  EXPECT_EQ(cluster.restore(staging, true, ""), error_quorum_disk_not_found);
  EXPECT_EQ(cluster.restore(staging, true, "Q:"), 0);
}

TEST_F(DatabaseProviders, ComApartmentsAndTheCatalogue) {
  complus_catalogue catalogue;
  // Apartment and provider are both missing here, and the apartment is reported because it is
  // tested first.
  EXPECT_EQ(catalogue.create(), com_not_initialized);
  ASSERT_EQ(com_initialize(apartment::single_threaded), com_ok);
  EXPECT_EQ(com_initialize(apartment::single_threaded), com_already);
  // The refused entry is not counted, so two exits, not three, bring the thread back to no
  // apartment further down.
  EXPECT_EQ(com_initialize(apartment::multithreaded), com_changed_mode);
  // In an apartment now, but the "complus" folder is still missing, so the next test in create
  // answers.
  EXPECT_EQ(catalogue.create(), class_not_registered);
  put(complus_provider, "RegDB", "registrations");
  ASSERT_EQ(catalogue.create(), 0);
  const std::string copy = root_.path() + "/regdb.dat";
  ASSERT_EQ(catalogue.backup_regdb(copy), 0);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  // The owner-only mode comes from copy_state_file, not from the mode of the RegDB file that put
  // wrote.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  com_uninitialize();
  EXPECT_EQ(current_apartment(), apartment::single_threaded);
  com_uninitialize();
  EXPECT_EQ(current_apartment(), apartment::none);
  // Each thread has its own apartment.
  std::thread other([] { EXPECT_EQ(com_initialize(apartment::multithreaded), com_ok); com_uninitialize(); });
  other.join();
}

}  // namespace
}  // namespace qr::winbackup
