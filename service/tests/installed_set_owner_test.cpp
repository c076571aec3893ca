// Every set is its own user's on the shared devices the service opens for everyone: a member's
// restore, verify or one-file restore from a tape, a changer, a disc or a remote device server
// reads only her own sets, another's is refused before anything of it is read and nothing is
// written; an operator takes back anyone's; a set the catalogue records no user for is only an
// operator's to import; and a member erases a disc, or writes a tape or disc over from its
// start, only when every set on it is hers or it is blank.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "foundation/tests/python_peer.h"
#include "service/tests/installed_set_owner_fixture.h"

namespace qr::host {
namespace {

// Root's set, another member's and the member's own on one tape: the member takes back only
// her own, by a restore, a verify or a one-file restore; another's is refused, named, and
// nothing of it is written or shown in her log; an operator takes back anyone's.
TEST_F(InstalledTapeSetOwners, AMemberTakesBackOnlyHerOwnSetsAndAnOperatorAnyones) {
  std::map<std::string, std::string> keys;
  keys["root"] = tape_backup("root", false);
  keys["qrmember2"] = tape_backup("qrmember2", true);
  keys["qrmember1"] = tape_backup("qrmember1", true);

  // The service tells each caller which of the sets she may take back: a member her own.
  const std::string all = keys["root"] + " " + keys["qrmember2"] + " " + keys["qrmember1"];
  for (const auto& [user, told] : {std::pair<std::string, std::string>{"qrmember1", keys["qrmember1"]},
                                   {"qrmember2", keys["qrmember2"]},
                                   {"qroperator", all}}) {
    const std::string address = env_["QR_BUS_ADDRESS"];
    const std::string answered =
        answer_in_layout(env_["QR_INSTALLED_NAMESPACE"], uid(user), users_gid(), [&] {
          control::client service;
          std::string takeable;
          if (!service.connect(address) || service.SetsToTakeBack(all, takeable) != control::s_ok)
            return "no answer: " + service.last_error();
          return takeable;
        });
    EXPECT_EQ(answered, told) << user;
  }

  const take_back_case cases[] = {
      {"qrmember1", "root", reading::restore, false},
      {"qrmember1", "root", reading::verify, false},
      {"qrmember1", "root", reading::one_file, false},
      {"qrmember1", "qrmember2", reading::restore, false},
      {"qrmember1", "qrmember2", reading::verify, false},
      {"qrmember1", "qrmember2", reading::one_file, false},
      {"qrmember1", "qrmember1", reading::restore, true},
      {"qrmember1", "qrmember1", reading::one_file, true},
      {"qroperator", "root", reading::restore, true},
      {"qroperator", "qrmember2", reading::one_file, true},
  };
  for (const take_back_case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " reading " + c.owner + "'s set, case " +
                 std::to_string(int(c.how)));
    const std::string target = target_of(c.user);
    const job_end end = read_set(c, keys[c.owner], target);
    ASSERT_TRUE(end.started) << end.told;
    if (c.allowed) {
      EXPECT_EQ(end.outcome, engine::outcome_completed) << end.log;
      if (c.how != reading::verify) {
        EXPECT_EQ(files_below(target), std::vector<std::string>{file_of(c.owner)}) << end.log;
      }
      continue;
    }
    EXPECT_NE(end.outcome, engine::outcome_completed) << end.log;
    EXPECT_TRUE(files_below(target).empty()) << "the refused restore wrote files";
    EXPECT_NE(end.log.find("The set " + keys[c.owner]), std::string::npos) << end.log;
    EXPECT_NE(end.log.find("belongs to another user"), std::string::npos) << end.log;
    EXPECT_EQ(end.log.find(file_of(c.owner)), std::string::npos)
        << "the member's log names a file of the set\n" << end.log;
  }
}

// A member deletes her tape set from the catalogue: it stays on the tape, and hers to restore
// from there. Another member's job asking for its key is given another one, so she becomes the
// user of no set on the tape, and her restore of it is refused.
TEST_F(InstalledTapeSetOwners, ADeletedSetStaysItsUsersAndNoOtherJobTakesItsKey) {
  const std::string key = tape_backup("qrmember1", false);
  CatalogChange change{};
  change.ACTION = catalog_change::delete_set;
  std::snprintf(change.REC_ID, sizeof change.REC_ID, "%s", key.c_str());
  const command_result deleted = call("CatalogChange", record_text(change), "qrmember1");
  ASSERT_EQ(deleted.status, 0) << deleted.output;
  ASSERT_FALSE(catalogued(key));

  const std::string own = target_of("qrmember1");
  const job_end back = job(
      "qrmember1", script("restore", tape(""), selection_of("qrmember1") + restore_to(own)), "restore");
  EXPECT_EQ(back.outcome, engine::outcome_completed) << back.log;
  EXPECT_EQ(files_below(own), std::vector<std::string>{file_of("qrmember1")});

  const std::string target = target_of("qrmember2");
  const handed_job handed = hand_over(
      "qrmember2", key,
      script("restore", tape(""), selection_of("qrmember1") + restore_to(target)), "restore");
  ASSERT_TRUE(handed.started) << handed.output;
  EXPECT_NE(handed.key, key) << "another member's job took the deleted set's key";
  const job_end end = end_of(handed, "qrmember2");
  EXPECT_NE(end.outcome, engine::outcome_completed) << end.log;
  EXPECT_NE(end.log.find("belongs to another user"), std::string::npos) << end.log;
  EXPECT_TRUE(files_below(target).empty()) << "she restored the other member's files";
}

// A tape holding a set the catalogue records no user for (one from another system): a
// member's import is refused and records nothing; an operator's imports it.
TEST_F(InstalledTapeSetOwners, OnlyAnOperatorImportsASetNoRecordNamesAUserFor) {
  const std::string imported = as_another_systems(tape_backup("root", false)).tape_id;
  const job_end member = tape_import("qrmember1");
  ASSERT_TRUE(member.started) << member.told;
  EXPECT_NE(member.outcome, engine::outcome_completed) << member.log;
  EXPECT_NE(member.log.find("is not one the catalogue records a user for: only an operator or "
                            "an administrator may import it"),
            std::string::npos)
      << member.log;
  EXPECT_FALSE(catalogued(imported)) << "the refused import recorded the set";
  EXPECT_EQ(member.log.find(file_of("root")), std::string::npos) << member.log;

  const job_end op = tape_import("qroperator");
  ASSERT_TRUE(op.started) << op.told;
  EXPECT_EQ(op.outcome, engine::outcome_completed) << op.log;
  EXPECT_NE(op.log.find("Total backup sets imported: 1"), std::string::npos) << op.log;
  EXPECT_TRUE(catalogued(imported));
}

// A tape holding a set no record names a user for: the member whose import was refused,
// and so told the set's id, asks for a job under that key (by a hand-over, or as a new
// schedule's, whose timed runs take its key) and is given another; her restore and import of
// the set stay refused. Another user's set: her schedule asking for its key is given another
// too, and her timed run restores nothing of it.
TEST_F(InstalledTapeSetOwners, NoMembersJobOrScheduleTakesTheKeyOfASetNotHers) {
  const foreign_set foreign = as_another_systems(tape_backup("root", false));
  const job_end told = tape_import("qrmember1");
  EXPECT_NE(told.log.find("The set " + foreign.tape_id + " on the tape"), std::string::npos)
      << told.log;

  const std::string target = target_of("qrmember1");
  const std::string restore =
      script("restore", tape("recid=\"" + foreign.key + "\""), selection_of("root") + restore_to(target));
  const handed_job handed = hand_over("qrmember1", foreign.key, restore, "restore");
  ASSERT_TRUE(handed.started) << handed.output;
  EXPECT_NE(handed.key, foreign.key) << "the member's job took the unrecorded set's key";
  const job_end refused = end_of(handed, "qrmember1");
  EXPECT_NE(refused.outcome, engine::outcome_completed) << refused.log;
  EXPECT_TRUE(files_below(target).empty()) << "she restored the unrecorded set";
  const job_end import = tape_import("qrmember1");
  EXPECT_NE(import.outcome, engine::outcome_completed) << import.log;
  EXPECT_FALSE(catalogued(foreign.tape_id)) << "her import recorded the set";

  // Her schedules, each due now, of a restore of the set whose key each asks for.
  struct schedule_case {
    const char* name;
    std::string key;
    std::string tape;  // a tape holding the set
  };
  const std::string foreign_tape = qr::testing::read_file(drive_ + "/medium.tap");
  std::ofstream(drive_ + "/medium.tap", std::ios::trunc).flush();
  const std::string roots = tape_backup("root", false);
  const std::string roots_tape = qr::testing::read_file(drive_ + "/medium.tap");
  const schedule_case cases[] = {{"unrecorded", foreign.key, foreign_tape}, {"roots", roots, roots_tape}};
  for (const schedule_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(drive_ + "/medium.tap", std::ios::binary | std::ios::trunc) << c.tape;
    const std::string into = target_of("qrmember1");
    const std::string file = into + ".qkp";
    std::ofstream(file) << script("restore", tape("recid=\"" + c.key + "\""),
                                  selection_of("root") + restore_to(into));
    ::chmod(file.c_str(), 0600);
    ASSERT_EQ(::chown(file.c_str(), uid("qrmember1"), users_gid()), 0);
    const std::string before = newest_log();
    const command_result added = register_schedule(c.key, c.name, file, "qrmember1", true);
    ASSERT_EQ(added.status, 0) << added.output;
    // Her run's log, once the run has ended (a hang guard of two minutes).
    std::string log;
    for (int polls = 0; polls < 1200 && ((log = newest_log()) == before || job_running()); ++polls)
      ::usleep(100000);
    ASSERT_NE(log, before) << "her schedule did not run";
    EXPECT_TRUE(files_below(into).empty()) << "her timed run restored the set\n" << log;
    EXPECT_EQ(log.find(file_of("root")), std::string::npos) << log;
  }
}

// A member's backup that would write a tape from its start: refused over another's set, with
// the tape left as it was; on a blank tape, or over her own set, it is written.
TEST_F(InstalledTapeSetOwners, AMemberWritesATapeOverOnlyWhenItIsBlankOrHoldsOnlyHerSets) {
  tape_backup("root", false);
  const std::string before = qr::testing::read_file(drive_ + "/medium.tap");
  const job_end refused =
      job("qrmember1", script("backup", tape("append=\"N\""), selection_of("qrmember1")), "backup");
  ASSERT_TRUE(refused.started) << refused.told;
  EXPECT_NE(refused.outcome, engine::outcome_completed) << refused.log;
  EXPECT_NE(refused.log.find("of another user: only an operator or an administrator may write "
                             "over a medium"),
            std::string::npos)
      << refused.log;
  EXPECT_TRUE(qr::testing::read_file(drive_ + "/medium.tap") == before) << "the tape was written";

  std::ofstream(drive_ + "/medium.tap", std::ios::trunc).flush();  // a blank tape
  tape_backup("qrmember1", false);
  const std::string hers = qr::testing::read_file(drive_ + "/medium.tap");
  tape_backup("qrmember1", false);
  EXPECT_FALSE(qr::testing::read_file(drive_ + "/medium.tap") == hers) << "her tape was not written";
}

// Root's disc set: a member's restore and one-file restore of it are refused with nothing
// written; an operator's restores it.
TEST_F(InstalledDiscSetOwners, AMemberRestoresNothingOfAnothersDiscSetAndAnOperatorRestoresIt) {
  const std::string key = roots_disc_set();
  const int64_t offset = stored_offset(key, "root");
  ASSERT_GE(offset, 0) << "no stored place of root's file on the disc";
  for (const std::string& selection : {selection_of("root"), one_file_of("root", offset)}) {
    const std::string target = target_of("qrmember1");
    const job_end end =
        job("qrmember1", script("restore", disc(), selection + restore_to(target)), "restore");
    ASSERT_TRUE(end.started) << end.told;
    EXPECT_NE(end.outcome, engine::outcome_completed) << end.log;
    EXPECT_TRUE(files_below(target).empty()) << "the refused restore wrote files";
    EXPECT_NE(end.log.find("The set " + key + " on the disc"), std::string::npos) << end.log;
    EXPECT_NE(end.log.find("belongs to another user"), std::string::npos) << end.log;
    EXPECT_EQ(end.log.find(file_of("root")), std::string::npos) << end.log;
    load();
  }
  const std::string target = target_of("qroperator");
  const job_end end = job("qroperator", script("restore", disc(), selection_of("root") + restore_to(target)),
                          "restore");
  EXPECT_EQ(end.outcome, engine::outcome_completed) << end.log;
  EXPECT_EQ(files_below(target), std::vector<std::string>{file_of("root")});
}

// A member's own disc set: she restores it, writes it over with an erasing backup and erases
// the disc; another member's restore of it is refused, naming whose it is.
TEST_F(InstalledDiscSetOwners, AMemberTakesBackAndErasesHerOwnDiscAndNoOtherMemberReadsIt) {
  const job_end made = job("qrmember1", script("backup", disc(), selection_of("qrmember1")), "backup");
  ASSERT_EQ(made.outcome, engine::outcome_completed) << made.log;
  load();
  const std::string own = target_of("qrmember1");
  const job_end back =
      job("qrmember1", script("restore", disc(), selection_of("qrmember1") + restore_to(own)), "restore");
  EXPECT_EQ(back.outcome, engine::outcome_completed) << back.log;
  EXPECT_EQ(files_below(own), std::vector<std::string>{file_of("qrmember1")});

  load();
  const std::string other = target_of("qrmember2");
  const job_end refused = job(
      "qrmember2", script("restore", disc(), selection_of("qrmember1") + restore_to(other)), "restore");
  EXPECT_NE(refused.outcome, engine::outcome_completed) << refused.log;
  EXPECT_NE(refused.log.find("The set " + made.key + " on the disc"), std::string::npos)
      << refused.log;
  EXPECT_NE(refused.log.find("belongs to another user"), std::string::npos) << refused.log;
  EXPECT_TRUE(files_below(other).empty());

  load();
  const job_end over = job("qrmember1", script("backup", disc("erase=\"1\""), selection_of("qrmember1")),
                           "backup");
  EXPECT_EQ(over.outcome, engine::outcome_completed) << over.log;
  load();
  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qrmember1"), 1);
  EXPECT_EQ(answer("CdEraseDiscFull", "", "qrmember1"), 1) << "her own disc was not hers to erase";
  EXPECT_TRUE(erase_end());
}

// A disc holding root's set, or what an operator wrote through the bus: a member's erase
// and a member's backup that would erase it are refused and leave the disc as it was; an
// operator erases it; a blank disc is anyone's to erase.
TEST_F(InstalledDiscSetOwners, AMemberErasesOnlyADiscOfHerOwnSetsOrABlankOne) {
  struct disc_case {
    const char* name;
    bool roots_set;    // else an operator's files
    const char* held;  // how the refusal names what the disc holds
  };
  const disc_case cases[] = {
      {"root's set", true, "of another user"},
      {"an operator's files", false, "holds what is no set the catalogue records a user for"},
  };
  for (const disc_case& c : cases) {
    SCOPED_TRACE(c.name);
    blank_disc();
    load();
    if (c.roots_set) {
      roots_disc_set();
    } else {
      operators_written_disc();
    }
    const std::string before = image();
    ASSERT_FALSE(before.empty());
    for (const char* method : {"CdEraseDisc", "CdEraseDiscFull"}) {
      std::string told;
      ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qrmember1"), 1);
      EXPECT_EQ(answer(method, "", "qrmember1", &told), -1) << method << " " << told;
      EXPECT_NE(told.find("The disc in F: holds"), std::string::npos) << told;
      EXPECT_NE(told.find(c.held), std::string::npos) << told;
      EXPECT_TRUE(image() == before) << method << " changed the disc";
    }
    const job_end erasing = job("qrmember1", script("backup", disc("erase=\"2\""),
                                                    selection_of("qrmember1")),
                                "backup");
    ASSERT_TRUE(erasing.started) << erasing.told;
    EXPECT_NE(erasing.outcome, engine::outcome_completed) << erasing.log;
    EXPECT_NE(erasing.log.find(c.held), std::string::npos) << erasing.log;
    EXPECT_TRUE(image() == before) << "the member's backup erased the disc";

    load();
    ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
    EXPECT_EQ(answer("CdEraseDisc", "", "qroperator"), 1);
    EXPECT_TRUE(erase_end());
  }
  blank_disc();
  load();
  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qrmember1"), 1);
  EXPECT_EQ(answer("CdEraseDisc", "", "qrmember1"), 1) << "a blank disc was not hers to erase";
  EXPECT_TRUE(erase_end());
}

// A changer of two tapes whose drive is the tape drive: its tapes are shared as the drive's.
class InstalledChangerSetOwners : public InstalledTapeSetOwners {
 protected:
  void SetUp() override {
    InstalledTapeSetOwners::SetUp();
    if (IsSkipped()) return;
    changer_ = work_ + "/changer";
    fsys::create_directories(changer_);
    std::ofstream(changer_ + "/device.ini")
        << "type=changer\nvendor=QUORLITH\nproduct=Changer\nslots=2\ndrive0=" << drive_ << "\n";
    for (const char* slot : {"/slot0.tap", "/slot1.tap"}) std::ofstream(changer_ + slot).flush();
    fsys::remove(drive_ + "/medium.tap");  // the changer loads its tapes
    ::chmod(changer_.c_str(), 0700);
    // The drive table the service keeps names the drive's changer as it first found it: the
    // administrator who puts the drive into a changer has it found again, and the table goes
    // once more afterwards, for the drive alone.
    forget_drive_table();
    restart_service_with({"QR_SCSI_DEVICES=0:3:0=emu:" + drive_ + ";0:3:1=emu:" + changer_});
  }
  void TearDown() override {
    forget_drive_table();
    InstalledTapeSetOwners::TearDown();
  }
  void forget_drive_table() {
    std::error_code ignored;
    fsys::remove(home_ + "/drives.xml", ignored);
  }
  // A hand takes the tape out of the drive and puts it into the changer's `slot` file.
  void put_back_the_drives_tape(const std::string& slot) {
    fsys::rename(drive_ + "/medium.tap", changer_ + slot);
    for (const std::string& state : {drive_ + "/state.txt", changer_ + "/state.txt"}) {
      std::istringstream kept(qr::testing::read_file(state));
      std::string lines;
      for (std::string line; std::getline(kept, line);)
        if (line.rfind("source.", 0) != 0 && line.rfind("loaded=", 0) != 0 &&
            line.rfind("position=", 0) != 0 && line.rfind("block=", 0) != 0)
          lines += line + "\n";
      std::ofstream(state, std::ios::trunc) << lines;
    }
  }
  std::string changer_;
};

// Root's set on a changer's tape: a member's restore is refused with nothing written, her
// backup over the tape is refused with the tape left as it was; an operator restores it.
TEST_F(InstalledChangerSetOwners, AMemberNeitherTakesBackNorWritesOverAnothersSetInAChanger) {
  const std::string key = tape_backup("root", false);
  const auto tapes = [&] {
    return qr::testing::read_file(changer_ + "/slot0.tap") +
           qr::testing::read_file(changer_ + "/slot1.tap") +
           qr::testing::read_file(drive_ + "/medium.tap");
  };
  const std::string written = tapes();
  ASSERT_GT(written.size(), 3000u) << "nothing went on the changer's tape";

  const take_back_case refused_case{"qrmember1", "root", reading::restore, false};
  const std::string target = target_of("qrmember1");
  const job_end refused = read_set(refused_case, key, target);
  EXPECT_NE(refused.outcome, engine::outcome_completed) << refused.log;
  EXPECT_NE(refused.log.find("belongs to another user"), std::string::npos) << refused.log;
  EXPECT_TRUE(files_below(target).empty());

  const job_end over =
      job("qrmember1", script("backup", tape("append=\"N\""), selection_of("qrmember1")), "backup");
  EXPECT_NE(over.outcome, engine::outcome_completed) << over.log;
  EXPECT_NE(over.log.find("of another user"), std::string::npos) << over.log;
  EXPECT_TRUE(tapes() == written) << "the member's backup wrote over the changer's tape";

  const take_back_case allowed_case{"qroperator", "root", reading::restore, true};
  const std::string operator_target = target_of("qroperator");
  const job_end op = read_set(allowed_case, key, operator_target);
  EXPECT_EQ(op.outcome, engine::outcome_completed) << op.log;
  EXPECT_EQ(files_below(operator_target), std::vector<std::string>{file_of("root")});
}

// A member's set larger than one tape goes on on the changer's next tape only when that tape
// is blank or holds only her sets: over root's set it stops there, leaving that tape as it
// was; on a blank one it completes across both, and she restores it from them.
TEST_F(InstalledChangerSetOwners, AMembersSetGoesOnOntoTheNextTapeOnlyWhenItIsBlankOrHers) {
  std::ofstream(drive_ + "/device.ini", std::ios::app) << "capacity=400000\nearly_warning=300000\n";
  restart_service_with({"QR_SCSI_DEVICES=0:3:0=emu:" + drive_ + ";0:3:1=emu:" + changer_});
  // Root's set on the tape of the second slot, which a hand puts back there; a blank tape in
  // the first.
  fsys::remove(changer_ + "/slot0.tap");
  tape_backup("root", false);
  put_back_the_drives_tape("/slot1.tap");
  std::ofstream(changer_ + "/slot0.tap").flush();
  const std::string roots_tape = qr::testing::read_file(changer_ + "/slot1.tap");
  ASSERT_GT(roots_tape.size(), 3000u);
  // More than a tape holds (it warns of its end 100000 bytes in), and nothing that compresses.
  const std::string large = work_ + "/" + source_of("qrmember1") + "/large.bin";
  {
    std::ofstream out(large, std::ios::binary);
    uint32_t x = 2463534242u;
    for (int i = 0; i < 200000; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      out.put(char(x));
    }
  }
  ASSERT_EQ(::chown(large.c_str(), uid("qrmember1"), users_gid()), 0);

  const job_end stopped =
      job("qrmember1", script("backup", tape("append=\"N\""), selection_of("qrmember1")), "backup");
  EXPECT_NE(stopped.outcome, engine::outcome_completed) << stopped.log;
  EXPECT_NE(stopped.log.find("of another user"), std::string::npos) << stopped.log;
  // Root's tape is back in its slot as it was.
  EXPECT_TRUE(qr::testing::read_file(changer_ + "/slot1.tap") == roots_tape)
      << "the member's set went on over root's tape";

  // Two blank tapes in the slots, none in the drive.
  std::ofstream(drive_ + "/medium.tap").flush();
  put_back_the_drives_tape("/slot1.tap");
  std::ofstream(changer_ + "/slot0.tap", std::ios::trunc).flush();
  std::ofstream(changer_ + "/slot1.tap", std::ios::trunc).flush();
  const std::string key = tape_backup("qrmember1", false);
  EXPECT_GT(fsys::file_size(changer_ + "/slot1.tap"), 0u) << "the set did not span the tapes";
  const std::string target = target_of("qrmember1");
  const job_end back = read_set({"qrmember1", "qrmember1", reading::restore, true}, key, target);
  EXPECT_EQ(back.outcome, engine::outcome_completed) << back.log;
  const std::vector<std::string> restored = files_below(target);
  EXPECT_NE(std::find(restored.begin(), restored.end(), "large.bin"), restored.end()) << back.log;
}

// A remote device server on loopback, which keeps the one set written to it last.
class InstalledRemoteSetOwners : public InstalledSetOwners {
 protected:
  void SetUp() override {
    InstalledSetOwners::SetUp();
    if (IsSkipped()) return;
    server_folder_ = work_ + "/server";
    fsys::create_directories(server_folder_);
    server_ = std::make_unique<qr::testing::python_peer>(
        std::string(QR_REMOTE_PEERS) + "/device_server.py",
        std::vector<std::string>{server_folder_, "normal"});
    ASSERT_GT(server_->number(), 0) << "the device server did not start";
  }
  void TearDown() override {
    server_.reset();
    InstalledSetOwners::TearDown();
  }
  std::string server() const {
    return "<writedevice>remote://127.0.0.1:" + std::to_string(server_->number()) +
           "</writedevice>";
  }
  // `user`'s set on the server, in place of the one it held.
  void back_up_to_server(const std::string& user) {
    fsys::remove(server_folder_ + "/data");
    const job_end end = job(user, script("backup", server(), selection_of(user)), "backup");
    ASSERT_EQ(end.outcome, engine::outcome_completed) << end.log;
  }
  job_end restore_from_server(const std::string& user, const std::string& owner,
                              const std::string& target) {
    return job(user, script("restore", server(), selection_of(owner) + restore_to(target)),
               "restore");
  }

  std::string server_folder_;
  std::unique_ptr<qr::testing::python_peer> server_;
};

// Root's set on a device server: a member's restore is refused with nothing written, an
// operator's restores it; the member's own set there she restores.
TEST_F(InstalledRemoteSetOwners, AMemberRestoresOnlyHerOwnSetFromADeviceServer) {
  back_up_to_server("root");
  const std::string refused_target = target_of("qrmember1");
  const job_end refused = restore_from_server("qrmember1", "root", refused_target);
  ASSERT_TRUE(refused.started) << refused.told;
  EXPECT_NE(refused.outcome, engine::outcome_completed) << refused.log;
  EXPECT_NE(refused.log.find("on the device server remote://127.0.0.1"), std::string::npos)
      << refused.log;
  EXPECT_NE(refused.log.find("belongs to another user"), std::string::npos) << refused.log;
  EXPECT_TRUE(files_below(refused_target).empty()) << "the refused restore wrote files";

  const std::string operator_target = target_of("qroperator");
  const job_end op = restore_from_server("qroperator", "root", operator_target);
  EXPECT_EQ(op.outcome, engine::outcome_completed) << op.log;
  EXPECT_EQ(files_below(operator_target), std::vector<std::string>{file_of("root")});

  back_up_to_server("qrmember1");
  const std::string own_target = target_of("qrmember1");
  const job_end own = restore_from_server("qrmember1", "qrmember1", own_target);
  EXPECT_EQ(own.outcome, engine::outcome_completed) << own.log;
  EXPECT_EQ(files_below(own_target), std::vector<std::string>{file_of("qrmember1")});
}


}  // namespace
}  // namespace qr::host
