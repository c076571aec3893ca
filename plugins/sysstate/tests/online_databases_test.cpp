// The directory and certificate components against their emulated providers: a backup into
// the staging folder and its restore to the service's locations with the registration the
// service is told of, every failure their calls can report, and after each of them no context
// left open at the provider and no file held.

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/reg_key.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/winbackup/installed_services.h"
#include "platform/winbackup/online_database.h"
#include "platform/winbackup/provider_root.h"
#include "plugins/sysstate/certificate_component.h"
#include "plugins/sysstate/database_locations.h"
#include "plugins/sysstate/directory_component.h"
#include "plugins/sysstate/privilege_hold.h"
#include "plugins/sysstate/staging_folder.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/tests/recording_engine.h"
#include "plugins/sysstate/tests/system_state_fixture.h"

namespace qr::sysstate {
namespace {

using qr::testing::read_file;
using testing::events_of;
namespace fsys = std::filesystem;

// The file descriptors this process holds open.
int open_descriptors() {
  // The iterator's own descriptor shows up in the listing, so the count is one too high. The tests
  // only compare two readings taken the same way, and there the extra one cancels out.
  int n = 0;
  for (const auto& entry : fsys::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Searches for a part of the message, because each recorded event still carries its level number
// in front of the text, as in "1 Server is not online".
bool any_message(const std::string& text) {
  for (const std::string& m : events_of("message"))
    if (m.find(text) != std::string::npos) return true;
  return false;
}

// Each emulated provider is a folder under providers() whose small text files decide how its calls
// answer. The helpers below write and remove those files, and the tests then read back what the
// provider left there, such as "truncated" or "registered.txt".
class OnlineDatabase : public testing::SystemStateTest {
 protected:
  void SetUp() override {
    SystemStateTest::SetUp();
    create_staging_folder();
    // Every slot of the request is set, so messages the component sends reach the recording engine
    // and any_message can find them.
    t_ = testing::request(request_backup, "sysstate://System State");
  }
  void TearDown() override {
    // Whatever happened, no context stays open at either provider.
    EXPECT_EQ(winbackup::online_database::open_context(winbackup::ntds_provider), "");
    // Checked for both providers after every test, so a test on one component also shows that the
    // other was left alone.
    EXPECT_EQ(winbackup::online_database::open_context(winbackup::certsvc_provider), "");
    SystemStateTest::TearDown();
  }

  std::string provider(const char* name) const { return (providers() / name).string(); }
  // Replaces what the file held before. With an empty text it still creates the file, which is how
  // the "online" marker is set again after stop().
  void put(const char* provider_name, const char* file, const std::string& text) const {
    fsys::create_directories(provider(provider_name));
    std::ofstream(provider(provider_name) + "/" + file, std::ios::binary | std::ios::trunc) << text;
  }
  // Appends one "Call=code" line, so faults add up until clear_faults() removes the file. A loop
  // over cases must clear them, or one row's fault would also strike the next.
  void fault(const std::string& line) const {
    std::ofstream(providers() / winbackup::faults_file_name, std::ios::app) << line << "\n";
  }
  // Removing a file that is not there is no error, so this may be called when no fault was set.
  void clear_faults() const { fsys::remove(providers() / winbackup::faults_file_name); }
  // Takes away only the "online" marker. The rest of the provider stays in place, so load still
  // succeeds and the refusal has to come from the later call.
  void stop(const char* provider_name) const { fsys::remove(provider(provider_name) + "/online"); }
  std::string on_c(const std::string& relative) const { return (drive() / relative).string(); }
  std::string staged(const char* name) const { return (staging() / name).string(); }

  // A directory with one database and two logs, running.
  void directory() {
    put(winbackup::ntds_provider, "online", "");
    put(winbackup::ntds_provider, "token", "token-1234");
    put(winbackup::ntds_provider, "databases.txt", "44 C:\\NTDS\\ntds.dit\r\n");
    // The two log names give the range that the restore registers: edb0000F.log is the low end, F,
    // and edb00012.log the high end, 12, both in hexadecimal.
    put(winbackup::ntds_provider, "logs.txt", "21 C:\\NTDS\\edb0000F.log\r\n21 C:\\NTDS\\edb00012.log\r\n");
    // The restore goes to other folders than the backup came from, so a restore that reused the
    // original paths would fail the round trip.
    put(winbackup::ntds_provider, "locations.txt",
        "44 C:\\restored\\ntds.dit\r\n82 C:\\restored\\logs\r\n83 C:\\restored\\chk\r\n");
    write("NTDS/ntds.dit", std::string(600000, 'd'));  // more than one piece
    write("NTDS/edb0000F.log", "log fifteen");
    // An empty log must also come through the stream. The round trip checks that the file exists
    // again, since it has no content to compare.
    write("NTDS/edb00012.log", "");
    fsys::create_directories(drive() / "restored/logs");
    fsys::create_directories(drive() / "restored/chk");
  }

  // Certificate Services with its database, a log and three locations, running.
  void certificates() {
    put(winbackup::certsvc_provider, "online", "");
    put(winbackup::certsvc_provider, "databases.txt", "44 C:\\CertLog\\CA.edb\r\n");
    put(winbackup::certsvc_provider, "logs.txt", "21 C:\\CertLog\\edb00001.log\r\n");
    // These lines come back in the staged locations file in the same order, with a letter for the
    // number: 82 gives L, 83 gives C and 44 gives D.
    put(winbackup::certsvc_provider, "locations.txt",
        "82 C:\\CertLog\r\n83 C:\\CertLog\r\n44 C:\\CertLog\\CA.edb\r\n");
    put(winbackup::certsvc_provider, "dynamic.txt", "00 C:\\CertSrv\\ca.crt\r\n");
    // This entry belongs to the services provider, apart from the "online" marker: the service can
    // be installed and yet stopped.
    put(winbackup::services_provider, certificate_service, "");
    write("CertLog/CA.edb", "certificate database");
    write("CertLog/edb00001.log", "certificate log");
  }

  bundle::BUNDLE_TRANSPORT_S t_{};
};

TEST_F(OnlineDatabase, DirectoryRoundTripRegistersTheRestore) {
  directory();
  ad_backup_api backup;
  ASSERT_EQ(backup.load(t_), 1);
  ASSERT_EQ(backup.backup(staging().string(), t_), 1) << ::testing::PrintToString(events_of("message"));
  EXPECT_EQ(read_file(staged(token_file_name)), "token-1234");
  // The marker shows that the backup went as far as truncating the logs. The failure cases expect
  // it to be missing.
  EXPECT_EQ(read_file(provider(winbackup::ntds_provider) + "/truncated"), "1");

  // The restore refuses to work while the service runs, so the stop has to come first.
  stop(winbackup::ntds_provider);
  // Two leftovers in the target log folder: the restore must remove the old log, which does not
  // belong to the restored set, and must leave a file that is no log alone.
  write("restored/logs/old.log", "stale");
  write("restored/logs/keep.txt", "kept");
  ad_backup_api restore;
  ASSERT_EQ(restore.load(t_), 1);
  const privilege_hold privilege(sec::privilege::restore, t_);  // as the restore driver holds it
  ASSERT_EQ(restore.restore(staging().string(), t_), 1) << ::testing::PrintToString(events_of("message"));
  EXPECT_EQ(read_file(on_c("restored/ntds.dit")), std::string(600000, 'd'));
  EXPECT_EQ(read_file(on_c("restored/logs/edb0000F.log")), "log fifteen");
  EXPECT_TRUE(fsys::exists(on_c("restored/logs/edb00012.log")));
  EXPECT_FALSE(fsys::exists(on_c("restored/logs/old.log")));
  EXPECT_EQ(read_file(on_c("restored/logs/keep.txt")), "kept");
  // The backup's log path is registered without its drive, so C:\NTDS becomes \NTDS, and the map
  // line pairs the database's old path with its new one.
  EXPECT_EQ(read_file(provider(winbackup::ntds_provider) + "/registered.txt"),
            "checkpoint=C:\\restored\\chk\nlogs=C:\\restored\\logs\nbackup_log_path=\\NTDS\n"
            "low=F\nhigh=12\nmap=C:\\NTDS\\ntds.dit -> C:\\restored\\ntds.dit\ncomplete=0\n");
  // Opening the key is the whole check: after a good restore it must exist, whatever values it
  // holds.
  reg::key progress;
  EXPECT_EQ(reg::key::open(reg::hive::local_machine,
                           u"SYSTEM\\CurrentControlSet\\Services\\NTDS\\Restore In Progress",
                           progress),
            reg::ok);
}

TEST_F(OnlineDatabase, DirectoryFailuresEndTheContextAndCloseEveryFile) {
  directory();
  // Faults are given as signed decimals, while two of the messages show the same 32 bits in
  // hexadecimal: -2147024891 is 80070005 and -5 is fffffffb. No row may leave the truncation
  // marker, because logs cut after a failed backup would be lost.
  const struct {
    const char* what;
    const char* fault;       // null: none
    bool stopped_at_backup;  // the service stopped during the backup
    const char* message;
    bool truncated;
  } backups[] = {
      {"service stopped", nullptr, true, "Server is not online\n", false},
      {"a file unreadable", "DsBackupRead=-2147024891", false, "Error reading data: 80070005", false},
      {"logs not truncated", "DsBackupTruncateLogs=-5", false, "Failed DSBkTrnkLogs, hr=fffffffb", false},
      {"names not listed", "DsBackupGetDatabaseNamesW=-7", false, "Failed GetDatabaseNames", false},
  };
  for (const auto& c : backups) {
    SCOPED_TRACE(c.what);
    // Messages, staged files, faults and the marker are all cleared for each row, since a leftover
    // from the row before could satisfy or spoil its checks.
    testing::reset_engine();
    empty_staging_folder();
    clear_faults();
    fsys::remove(provider(winbackup::ntds_provider) + "/truncated");
    if (c.fault) fault(c.fault);
    // The stop comes before load, which must still return 1. It is the backup call that finds the
    // service offline.
    if (c.stopped_at_backup) stop(winbackup::ntds_provider);
    // Read before the component is created and compared while it is still in scope, so backup
    // itself must have closed its files and its context without waiting for the destructor.
    const int before = open_descriptors();
    ad_backup_api api;
    ASSERT_EQ(api.load(t_), 1);
    EXPECT_EQ(api.backup(staging().string(), t_), 0);
    EXPECT_TRUE(any_message(c.message)) << ::testing::PrintToString(events_of("message"));
    EXPECT_EQ(winbackup::online_database::open_context(winbackup::ntds_provider), "");
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(fsys::exists(provider(winbackup::ntds_provider) + "/truncated"), c.truncated);
    // With the service offline not even an empty token or stream file may appear. The other rows
    // fail later, and the test does not look at what they staged.
    if (c.stopped_at_backup) {
      EXPECT_FALSE(fsys::exists(staged(token_file_name)));
      EXPECT_FALSE(fsys::exists(staged(directory_stream_name)));
    }
    put(winbackup::ntds_provider, "online", "");
  }

  // A file of 4 GiB does not fit the stream's 32-bit size: the component is refused whole.
  testing::reset_engine();
  clear_faults();
  empty_staging_folder();
  // 1 << 32 is 4294967296, one more than 32 bits can hold. The cast comes before the shift because
  // an int cannot be shifted that far. Growing the file this way leaves a hole, so on most file
  // systems it takes up almost no disk space.
  ASSERT_EQ(::truncate(on_c("NTDS/ntds.dit").c_str(), off_t(1) << 32), 0);
  ad_backup_api api;
  ASSERT_EQ(api.load(t_), 1);
  EXPECT_EQ(api.backup(staging().string(), t_), 0);
  EXPECT_TRUE(any_message("C:\\NTDS\\ntds.dit is 4 GiB or more and cannot be staged"))
      << ::testing::PrintToString(events_of("message"));
  EXPECT_FALSE(fsys::exists(provider(winbackup::ntds_provider) + "/truncated"));
  // A stream this short shows that the size was checked before any of the file's content was
  // copied.
  EXPECT_LT(fsys::file_size(staged(directory_stream_name)), 4096u);
}

TEST_F(OnlineDatabase, DirectoryRestoreRefusesWhatItCannotTrust) {
  directory();
  {
    ad_backup_api api;
    ASSERT_EQ(api.load(t_), 1);
    ASSERT_EQ(api.backup(staging().string(), t_), 1);
  }
  // Both files are kept in memory because each case below overwrites or removes the staged ones.
  const std::string good = read_file(staged(directory_stream_name));
  const std::string token = read_file(staged(token_file_name));
  // The first database entry's name, in place, with one of the same length that climbs out.
  std::string climbing = good;
  const size_t name_at = climbing.find("C:\\NTDS\\ntds.dit");
  ASSERT_NE(name_at, std::string::npos);
  // Both names are 16 characters long, so every length and position after the name stays right and
  // only the check of the name can refuse the stream.
  climbing.replace(name_at, 16, "C:\\..\\..\\ntds.di");
  // The streams are spoiled in different places: "EXH2" replaces the first four bytes, and the cut
  // at 1000 bytes loses nearly all of the 600000-byte database. The token fault of -1 is expected
  // as ffffffff, the registration fault of -3 in decimal.
  const struct {
    const char* what;
    std::string stream;
    bool running;
    bool token_present;
    const char* fault;
    const char* message;
  } restores[] = {
      {"service running", good, true, true, nullptr, "Active Directory is running.  Restore has failed."},
      {"token missing", good, false, false, nullptr, "reading the Expiry Token file"},
      {"token refused", good, false, true, "DsRestorePrepareW=-1", "Failed Restore Prep, hr=ffffffff"},
      {"registration refused", good, false, true, "DsRestoreRegisterW=-3", "ERROR: Unable to perform restore -3"},
      {"not a stream", "EXH2" + good.substr(4), false, true, nullptr, "ERROR: Illegal backup header\n"},
      {"cut in the database file", good.substr(0, 1000), false, true, nullptr, "Unable to read from restore file"},
      {"a name that climbs out", climbing, false, true, nullptr, "not a local drive path"},
  };
  stop(winbackup::ntds_provider);
  for (const auto& c : restores) {
    SCOPED_TRACE(c.what);
    testing::reset_engine();
    clear_faults();
    if (c.fault) fault(c.fault);
    // Only one row runs with the service online. The stop at the end of the loop body puts it back
    // offline for the next row.
    if (c.running) put(winbackup::ntds_provider, "online", "");
    std::ofstream(staged(directory_stream_name), std::ios::binary | std::ios::trunc) << c.stream;
    if (c.token_present)
      std::ofstream(staged(token_file_name), std::ios::binary | std::ios::trunc) << token;
    else
      fsys::remove(staged(token_file_name));
    // Removed before each case, so that a database found afterwards was written by this case and
    // not by an earlier one.
    fsys::remove(on_c("restored/ntds.dit"));
    const int before = open_descriptors();
    ad_backup_api api;
    ASSERT_EQ(api.load(t_), 1);
    const privilege_hold privilege(sec::privilege::restore, t_);  // as the restore driver holds it
    EXPECT_EQ(api.restore(staging().string(), t_), 0);
    EXPECT_TRUE(any_message(c.message)) << ::testing::PrintToString(events_of("message"));
    EXPECT_EQ(winbackup::online_database::open_context(winbackup::ntds_provider), "");
    EXPECT_EQ(open_descriptors(), before);
    // These two cases must be refused before anything is written. The later failures may already
    // have created the database file, so it is not checked for them.
    if (c.running || !c.token_present) {
      EXPECT_FALSE(fsys::exists(on_c("restored/ntds.dit")));
    }
    stop(winbackup::ntds_provider);
  }
  EXPECT_FALSE(fsys::exists(drive().parent_path() / "ntds.di"));
}

TEST_F(OnlineDatabase, DirectoryLoadNeedsEveryEntryPoint) {
  // With no provider set up, load fails without a message. That differs from a provider that is
  // present but lacks one entry point, which is logged with the name and the error code, here 127.
  ad_backup_api absent;
  EXPECT_EQ(absent.load(t_), 0);
  EXPECT_TRUE(events_of("message").empty());
  directory();
  fault("GetProcAddress:DsSetCurrentBackupLogW=127");
  ad_backup_api api;
  EXPECT_EQ(api.load(t_), 0);
  EXPECT_TRUE(any_message("LOG_ERROR, Failed GetProcAddress - DsSetCurrentBackupLogW, err=127"));
}

TEST_F(OnlineDatabase, CertificatesRoundTripThroughTheirLocationsFile) {
  certificates();
  cert_backup_api backup;
  ASSERT_EQ(backup.load(t_), 1);
  bool installed = false;
  // The return value says that the query worked; whether the service is installed comes back
  // through the argument.
  EXPECT_EQ(backup.QueryCertServ(installed, t_), 1);
  EXPECT_TRUE(installed);
  ASSERT_EQ(backup.backup(staging().string(), t_), 1) << read_file((home() / certificate_status_file).string());
  EXPECT_EQ(read_file(staged(locations_file_name)),
            "LC:\\CertLog\r\nCC:\\CertLog\r\nDC:\\CertLog\\CA.edb\r\n");

  stop(winbackup::certsvc_provider);
  // Both files are changed after the backup, so the checks below can only pass if the restore
  // replaced the database and removed the log that is not in the set.
  write("CertLog/CA.edb", "damaged");
  write("CertLog/stale.log", "stale");
  cert_backup_api restore;
  ASSERT_EQ(restore.load(t_), 1);
  const privilege_hold privilege(sec::privilege::restore, t_);  // as the restore driver holds it
  // Success is 0 here, although this component's backup, like both directory calls, reports
  // success with 1. Its refused restores return 1.
  ASSERT_EQ(restore.restore(staging().string(), t_), 0) << ::testing::PrintToString(events_of("message"));
  EXPECT_EQ(read_file(on_c("CertLog/CA.edb")), "certificate database");
  EXPECT_EQ(read_file(on_c("CertLog/edb00001.log")), "certificate log");
  EXPECT_FALSE(fsys::exists(on_c("CertLog/stale.log")));
  EXPECT_NE(read_file(provider(winbackup::certsvc_provider) + "/registered.txt").find("complete=0"),
            std::string::npos);
}

TEST_F(OnlineDatabase, CertificateFailuresAreRecordedInTheStatusList) {
  const std::string status = (home() / certificate_status_file).string();
  // The status list must stay well-formed XML after each record. This runs the xmllint program, so
  // the machine running the tests needs it installed.
  const auto check_with_xmllint = [&] {
    const std::string command = "xmllint --noout '" + status + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_file(status);
  };
  cert_backup_api absent;
  EXPECT_EQ(absent.load(t_), 0);
  // Unlike the directory component, this one records a provider that cannot be loaded.
  EXPECT_NE(read_file(status).find("failed to load certadm.dll err="), std::string::npos);
  check_with_xmllint();

  certificates();
  fault("GetProcAddress:CertSrvServerControlW=127");
  cert_backup_api missing;
  EXPECT_EQ(missing.load(t_), 0);
  // The search text is spelled exactly as the component writes it, so the two have to change
  // together.
  EXPECT_NE(read_file(status).find("Faild GetProcAddress - CertSrvServerControlW, err=127"),
            std::string::npos);
  clear_faults();

  stop(winbackup::certsvc_provider);
  cert_backup_api stopped;
  ASSERT_EQ(stopped.load(t_), 1);
  EXPECT_EQ(stopped.backup(staging().string(), t_), 0);
  EXPECT_NE(read_file(status).find("failed: server not online"), std::string::npos);
  // The failure must come before any file is created in the staging folder.
  EXPECT_TRUE(staged_names().empty());
  check_with_xmllint();

  // A later good backup leaves the record of the failure as it was.
  put(winbackup::certsvc_provider, "online", "");
  cert_backup_api good;
  ASSERT_EQ(good.load(t_), 1);
  ASSERT_EQ(good.backup(staging().string(), t_), 1);
  EXPECT_NE(read_file(status).find("failed: server not online"), std::string::npos);
}

TEST_F(OnlineDatabase, CertificateRestoreRefusals) {
  certificates();
  {
    cert_backup_api api;
    ASSERT_EQ(api.load(t_), 1);
    ASSERT_EQ(api.backup(staging().string(), t_), 1);
  }
  const std::string locations = read_file(staged(locations_file_name));
  // In the locations text the first character is the kind and the rest the path, so "D/etc/passwd"
  // asks for a target of /etc/passwd, with no drive at all. Both bad paths must be refused with
  // the same message.
  const struct {
    const char* what;
    const char* locations;  // null: the file is missing
    bool running;
    const char* fault;
    const char* message;
  } restores[] = {
      {"service running", "", true, nullptr, "Server is is online - please shut it down\n"},
      {"locations missing", nullptr, false, nullptr, "failed to open certDBLoc.txt\n"},
      {"log folder climbs out", "LC:\\CertLog\\..\\..\\etc\r\n", false, nullptr, "not a local drive path"},
      {"a target on no drive", "D/etc/passwd\r\n", false, nullptr, "not a local drive path"},
      {"registration refused", "", false, "CertSrvRestoreRegisterW=-9", "ERROR: Unable to perform restore -9"},
  };
  stop(winbackup::certsvc_provider);
  for (const auto& c : restores) {
    SCOPED_TRACE(c.what);
    testing::reset_engine();
    clear_faults();
    if (c.fault) fault(c.fault);
    if (c.running) put(winbackup::certsvc_provider, "online", "");
    // Null removes the file, an empty text puts back the good one saved from the backup, and any
    // other text is written as it stands.
    if (c.locations == nullptr)
      fsys::remove(staged(locations_file_name));
    else
      std::ofstream(staged(locations_file_name), std::ios::binary | std::ios::trunc)
          << (*c.locations ? std::string(c.locations) : locations);
    // Written anew for each row, so that finding this text afterwards proves the refusal came
    // before the database was touched.
    write("CertLog/CA.edb", "untouched");
    const int before = open_descriptors();
    cert_backup_api api;
    ASSERT_EQ(api.load(t_), 1);
    const privilege_hold privilege(sec::privilege::restore, t_);  // as the restore driver holds it
    EXPECT_EQ(api.restore(staging().string(), t_), 1);
    EXPECT_TRUE(any_message(c.message)) << ::testing::PrintToString(events_of("message"));
    EXPECT_EQ(open_descriptors(), before);
    // Registration can be refused once files are already in place, so the old content is not
    // expected to survive in that row.
    if (std::string(c.what) != "registration refused") {
      EXPECT_EQ(read_file(on_c("CertLog/CA.edb")), "untouched");
    }
    stop(winbackup::certsvc_provider);
  }
}

}  // namespace
}  // namespace qr::sysstate
