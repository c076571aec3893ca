// The registry component against the file-backed registry: the keys of three roots saved with
// their maps and recovery map, numbers running on across backups, every saved key posted and
// applied at a simulated start, maps from a set that are not in the backup's form left alone,
// and the SYSTEM key merged with the live "restore in progress" keys, the work key unloaded
// also when the merge fails.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/reg_key.h"
#include "platform/registry/saved_keys.h"
#include "platform/registry/tests/temp_folder.h"
#include "plugins/sysstate/hive_map.h"
#include "plugins/sysstate/registry_component.h"
#include "plugins/sysstate/staging_folder.h"
#include "plugins/sysstate/system_merge.h"
#include "plugins/sysstate/tests/system_state_fixture.h"

namespace qr::sysstate {
namespace {

using qr::testing::read_file;

// A failure here is recorded but does not stop the test, and the caller then gets a key that is
// not open.
reg::key create(reg::hive h, const std::u16string& path) {
  reg::key k;
  EXPECT_EQ(reg::key::create(h, path, k), reg::ok);
  return k;
}

void set_number(reg::hive h, const std::u16string& path, const char16_t* name, uint32_t n) {
  // ASSERT leaves only this helper, so the calling test is marked as failed but goes on.
  ASSERT_EQ(create(h, path).set_value(name, reg::value::dword(n)), reg::ok);
}

uint32_t number(reg::hive h, const std::u16string& path, const char16_t* name) {
  reg::key k;
  uint32_t n = 0;
  // A missing key or value gives 0xFFFFFFFF, which none of the tests stores, so a comparison
  // simply fails.
  if (reg::key::open(h, path, k) != reg::ok || k.query_dword(name, n) != reg::ok) return 0xFFFFFFFF;
  return n;
}

bool key_exists(reg::hive h, const std::u16string& path) {
  reg::key k;
  return reg::key::open(h, path, k) == reg::ok;
}

class RegistryComponent : public testing::SystemStateTest {
 protected:
  void SetUp() override {
    SystemStateTest::SetUp();
    create_staging_folder();
    set_number(reg::hive::local_machine, u"HARDWARE\\DESCRIPTION", u"Cpus", 2);
    set_number(reg::hive::local_machine, u"SOFTWARE\\Vendor", u"Version", 1);
    // Select\Current = 1 makes ControlSet001 the current control set. The merge tests depend on
    // it: one looks for its result under ControlSet001, the other deletes Select to make the merge
    // fail.
    set_number(reg::hive::local_machine, u"SYSTEM\\Select", u"Current", 1);
    set_number(reg::hive::local_machine, u"SYSTEM\\ControlSet001\\Services\\Svc", u"Start", 2);
    // The profile path is what the recovery map turns into C:\profiles\alice\ntuser.dat for the
    // user key of the same SID.
    ASSERT_EQ(create(reg::hive::local_machine,
                     u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-22-1-1000")
                  .set_value(u"ProfileImagePath", reg::value::text(u"C:\\profiles\\alice")),
              reg::ok);
    set_number(reg::hive::users, u"S-1-22-1-1000\\Console", u"Lines", 25);
    set_number(reg::hive::users, u".DEFAULT\\Console", u"Lines", 24);
    set_number(reg::hive::current_user, u"Software\\Mine", u"Colour", 3);
  }

  std::string staged(const std::string& name) const { return (staging() / name).string(); }
};

TEST_F(RegistryComponent, BackupSavesEveryKeyWithItsMapsAndNumbersRunOn) {
  // The numbers run on for the whole process, and other tests may have used some already, so
  // everything below is relative to this one.
  const unsigned first = next_registry_work_number();
  ASSERT_EQ(run_registry_command("b", staging().string(), false, false), 0);
  // HARDWARE, SOFTWARE, SYSTEM; .DEFAULT, S-1-22-1-1000; Software.
  ASSERT_EQ(next_registry_work_number(), first + 6);
  EXPECT_EQ(read_file(staged(hive_work_name(first) + ".MAP")),
            hive_map_text("HKEY_LOCAL_MACHINE", "HARDWARE", first));
  // A map has three lines: the root in brackets, the key with its work file, and the name for the
  // old file. The user key is the fifth one saved, hence first + 4.
  EXPECT_EQ(read_file(staged(hive_work_name(first + 4) + ".MAP")),
            "[HKEY_USERS]\r\nS-1-22-1-1000=" + hive_work_name(first + 4) + "\r\n" +
                hive_old_name(first + 4) + "\r\n");
  for (unsigned n = first; n < first + 6; ++n) {
    struct stat st {};
    ASSERT_EQ(::stat(staged(hive_work_name(n)).c_str(), &st), 0) << n;
    // The saved hives must be readable and writable by their owner alone, whatever the umask of
    // the process.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The recovery map names the places of the local machine's files and the profile hives;
  // HARDWARE, .DEFAULT and the current user have none.
  const std::string home = "C:\\home\\System\\";
  // Only three of the six keys appear: SOFTWARE is first + 1, SYSTEM first + 2 and the profile
  // hive first + 4.
  EXPECT_EQ(read_file(staged(recovery_map_name)),
            "Path:\"C:\\home\\windows\\system32\\Config\\SOFTWARE\"=" + home +
                hive_work_name(first + 1) + "\r\n" +
                "Path:\"C:\\home\\windows\\system32\\Config\\SYSTEM\"=" + home +
                hive_work_name(first + 2) + "\r\n" + "Path:\"C:\\profiles\\alice\\ntuser.dat\"=" +
                home + hive_work_name(first + 4) + "\r\n");

  // A second backup in the same process goes on where the first stopped.
  empty_staging_folder();
  // The second run uses first + 6 to first + 11. The folder was emptied before, so a map under the
  // first number would mean that the count had started again.
  ASSERT_EQ(run_registry_command("b", staging().string(), false, false), 0);
  EXPECT_EQ(next_registry_work_number(), first + 12);
  EXPECT_TRUE(std::filesystem::exists(staged(hive_work_name(first + 6) + ".MAP")));
  EXPECT_FALSE(std::filesystem::exists(staged(hive_work_name(first) + ".MAP")));
  EXPECT_EQ(run_registry_command("", staging().string(), false, false), registry_no_command);
}

TEST_F(RegistryComponent, RestorePostsEveryKeyForTheNextStartAndKeepsTheOldContent) {
  const unsigned first = next_registry_work_number();
  ASSERT_EQ(run_registry_command("b", staging().string(), false, false), 0);
  // The live values now differ from the saved ones, for example Version 2 against 1, so the checks
  // can tell which content is in place before and after the start.
  set_number(reg::hive::local_machine, u"SOFTWARE\\Vendor", u"Version", 2);
  set_number(reg::hive::users, u"S-1-22-1-1000\\Console", u"Lines", 50);
  set_number(reg::hive::current_user, u"Software\\Mine", u"Colour", 4);
  ASSERT_EQ(run_registry_command("r", staging().string(), false, false), 0);
  // Nothing changes before the start.
  EXPECT_EQ(number(reg::hive::local_machine, u"SOFTWARE\\Vendor", u"Version"), 2u);
  // Every map moved to its old name; the recovery map stays.
  EXPECT_FALSE(std::filesystem::exists(staged(hive_work_name(first + 1) + ".MAP")));
  // The rename marks a map as used, so that a later restore from the same folder does not find it
  // again.
  EXPECT_TRUE(std::filesystem::exists(staged(hive_old_name(first + 1) + ".MAP")));
  EXPECT_TRUE(std::filesystem::exists(staged(recovery_map_name)));

  // Stands for the next start of the machine, the moment when posted replacements take effect.
  EXPECT_EQ(reg::apply_pending_replacements(), 0);
  EXPECT_EQ(number(reg::hive::local_machine, u"SOFTWARE\\Vendor", u"Version"), 1u);
  EXPECT_EQ(number(reg::hive::users, u"S-1-22-1-1000\\Console", u"Lines"), 25u);
  EXPECT_EQ(number(reg::hive::current_user, u"Software\\Mine", u"Colour"), 3u);
  EXPECT_EQ(number(reg::hive::local_machine, u"HARDWARE\\DESCRIPTION", u"Cpus"), 2u);
  // The old file holds what was replaced.
  ASSERT_EQ(reg::load_key(reg::hive::local_machine, u"Old", staged(hive_old_name(first + 1))),
            reg::ok);
  EXPECT_EQ(number(reg::hive::local_machine, u"Old\\Vendor", u"Version"), 2u);
  // The key was loaded only to look into the old file, and unloading it releases that file again.
  ASSERT_EQ(reg::unload_key(reg::hive::local_machine, u"Old"), reg::ok);
}

TEST_F(RegistryComponent, MapsNotInTheBackupsFormAreLeftAlone) {
  // Each map breaks the form in one way: a key name that climbs out, an old name that is a path,
  // no old name at all, an unknown root, and a line in the recovery map's form instead of a map's.
  const struct {
    const char* name;
    const char* text;
  } maps[] = {
      {"QOR00901.MAP", "[HKEY_LOCAL_MACHINE]\r\n..\\..\\SOFTWARE=QOR00901\r\nBAK00901\r\n"},
      {"QOR00902.MAP", "[HKEY_LOCAL_MACHINE]\r\nSOFTWARE=QOR00902\r\n../../../etc/passwd\r\n"},
      {"QOR00903.MAP", "[HKEY_LOCAL_MACHINE]\r\nSOFTWARE=QOR00903\r\n"},
      {"QOR00904.MAP", "[HKEY_SOMEWHERE]\r\nSOFTWARE=QOR00904\r\nBAK00904\r\n"},
      {"DR.MAP", "Path:\"C:\\x\"=QOR00905\r\n"},
  };
  reg::key software = create(reg::hive::local_machine, u"SOFTWARE");
  for (const auto& m : maps) {
    std::ofstream(staged(m.name), std::ios::binary) << m.text;
    const std::string work = std::string(m.name).substr(0, std::string(m.name).find('.'));
    // Every map gets a real saved hive under its work name, so that it is the map which stops the
    // restore and not a missing file.
    ASSERT_EQ(reg::save_key(software, staged(work)), reg::ok);
  }
  // Set after the hives were saved. If any one of the maps were applied, Version would fall back
  // from 7 to 1.
  set_number(reg::hive::local_machine, u"SOFTWARE\\Vendor", u"Version", 7);
  // Passing over such maps does not count as an error, so the command still returns 0.
  ASSERT_EQ(run_registry_command("r", staging().string(), false, false), 0);
  EXPECT_EQ(reg::apply_pending_replacements(), 0);
  EXPECT_EQ(number(reg::hive::local_machine, u"SOFTWARE\\Vendor", u"Version"), 7u);
  for (const auto& m : maps) EXPECT_EQ(read_file(staged(m.name)), m.text) << m.name;
  // The second map's old name leads to this place if it is taken as a path when the map is
  // renamed.
  EXPECT_FALSE(std::filesystem::exists("/etc/passwd.MAP"));
}

TEST_F(RegistryComponent, SystemKeyKeepsTheLiveRestoreInProgressKeys) {
  ASSERT_EQ(run_registry_command("b", staging().string(), false, false), 0);
  // Both marks are written after the backup, so the saved SYSTEM does not hold them and only the
  // merge can carry them over.
  set_number(reg::hive::local_machine, directory_restore_key, u"Mark", 11);
  set_number(reg::hive::local_machine, certificates_restore_key, u"Mark", 12);
  // The first flag asks for the directory's key and the second for the certificates' key, so mark
  // 11 must survive the start and mark 12 must not.
  ASSERT_EQ(run_registry_command("r", staging().string(), true, false), 0);
  // The work key and its file must be gone as soon as the command returns, before any start.
  EXPECT_FALSE(key_exists(reg::hive::local_machine, merge_work_key));
  EXPECT_FALSE(std::filesystem::exists(home() / "QORSYS.QOR"));
  EXPECT_EQ(reg::apply_pending_replacements(), 0);
  EXPECT_EQ(number(reg::hive::local_machine,
                   u"SYSTEM\\ControlSet001\\Services\\NTDS\\Restore In Progress", u"Mark"),
            11u);
  // Only the directory's key was asked for.
  EXPECT_FALSE(key_exists(reg::hive::local_machine,
                          u"SYSTEM\\ControlSet001\\Services\\CertSvc\\Configuration\\RestoreInProgress"));
  EXPECT_EQ(number(reg::hive::local_machine, u"SYSTEM\\ControlSet001\\Services\\Svc", u"Start"), 2u);
  // The SYSTEM key that was replaced went to the merge's old file.
  EXPECT_TRUE(std::filesystem::exists(home() / "QORSYSM.BAK"));
}

TEST_F(RegistryComponent, FailedMergeUnloadsTheWorkKeyAndPostsNothing) {
  reg::key system = create(reg::hive::local_machine, u"SYSTEM");
  // Without Select the saved SYSTEM does not tell which control set is current, so the merge fails
  // after its copy has been loaded.
  ASSERT_EQ(system.delete_tree(u"Select"), reg::ok);
  const unsigned first = next_registry_work_number();
  ASSERT_EQ(run_registry_command("b", staging().string(), false, false), 0);
  // This value is not in the saved copy. Finding it after the simulated start proves that no
  // replacement was posted.
  set_number(reg::hive::local_machine, u"SYSTEM\\Later", u"Kept", 1);
  // The second pass shows that a failed merge can be repeated: a work key left loaded by the first
  // would get in its way.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(merge_system_key(staged(hive_work_name(first + 2)), {false, true}),
              reg::file_not_found);
    EXPECT_FALSE(key_exists(reg::hive::local_machine, merge_work_key)) << pass;
  }
  // A source file that does not exist fails earlier, at the copy, and has its own result code.
  EXPECT_EQ(merge_system_key(staged("missing"), {true, false}), merge_copy_failed);
  EXPECT_EQ(reg::apply_pending_replacements(), 0);
  EXPECT_EQ(number(reg::hive::local_machine, u"SYSTEM\\Later", u"Kept"), 1u);
}

}  // namespace
}  // namespace qr::sysstate
