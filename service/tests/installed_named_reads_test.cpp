// What a caller names for the service to open or read (a set file she asks about, a schedule's
// script, a folder for a disc) may lie on a hung network or FUSE mount, where the open or read
// never returns: here the kernel holds it (held_reads.h) as such a mount would. Meanwhile every
// caller's other calls are answered, hers too; the call that named the file is answered within
// its bound, saying why; her next call is refused at once rather than leaving another read
// behind; and once the file answers again, so does the service.

#include <future>

#include "platform/fs/tests/held_reads.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

using qr::testing::held_reads;

// A call that names a file of its user's own, and what of the file it opens or reads.
struct named_file_call {
  const char* user;
  const char* method;
  held_reads::held held;
  std::string target;  // the file or folder it names
  std::string args;    // the call's arguments for dbus-send
  const char* read;    // what its answer says once the file is read
};

class InstalledNamedReads : public InstalledLayout {
 protected:
  // A disc writer (F:) for the operator's disc image.
  void add_disc_writer() {
    const std::string writer = work_ + "/writer", view = work_ + "/view";
    fsys::create_directories(writer);
    fsys::create_directories(view);
    std::ofstream(writer + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=CD WRITER\nwrites=cdr,cdrw\nunderrun=buf\n";
    std::ofstream(writer + "/medium.txt") << "kind=cdrw\ncapacity=40000\n";
    restart_service_with({"QR_DRIVES=C=/;F=" + view + ",type=cdrom,device=" + writer});
  }
  // A file or folder of `user`'s own in the work folder, which she alone reads.
  std::string own(const std::string& user, const std::string& name, bool folder) {
    const std::string path = work_ + "/" + name;
    if (folder) {
      fsys::create_directories(path);
      std::ofstream(path + "/a.txt") << "a file of the folder";
      EXPECT_EQ(::chown((path + "/a.txt").c_str(), uid(user), users_gid()), 0);
    } else {
      std::ofstream(path) << (name.ends_with(".xml") ? backup_script(on_c(work_ + "/sets/s.qk7"))
                                                     : "QRSET dr=1 ");
    }
    EXPECT_EQ(::chown(path.c_str(), uid(user), users_gid()), 0);
    EXPECT_EQ(::chmod(path.c_str(), folder ? 0700 : 0600), 0);
    return path;
  }
  std::string schedule_args(const std::string& script, const std::string& name) {
    _QR_SCH_REC rec{};
    rec.RecType = 2;
    std::snprintf(rec.scriptpath, sizeof rec.scriptpath, "%s", on_c(script).c_str());
    std::snprintf(rec.SchName, sizeof rec.SchName, "%s", name.c_str());
    std::snprintf(rec.RecID, sizeof rec.RecID, "%s", "6a3c4100");
    rec.StartDate = static_cast<int32_t>(::time(nullptr)) + 86400;
    rec.TimeBetweenBackups = 1;
    rec.RetCode = 99;
    return record_text(rec);
  }
  bool status_answered(const std::string& user) {
    _QR_STATUS status{};
    return call("GetStatus", record_text(status), user).status == 0;
  }
};

TEST_F(InstalledNamedReads, AFileThatNeverAnswersHoldsNoWorkerAndLeavesOneReadBehind) {
  ASSERT_TRUE(engine_free());
  add_disc_writer();
  ASSERT_NE(call("CdOpenDrive", "int32:0", "qroperator").output.find("int32 1"),
            std::string::npos);
  const std::string set = own("qrmember1", "dr.qk7", false),
                    keyed = own("qrmember2", "keyed.qk7", false),
                    script = own("qradmin", "schedule.xml", false),
                    folder = own("qroperator", "for-the-disc", true);
  const std::vector<named_file_call> calls = {
      {"qrmember1", "IsDrCompatible", held_reads::held::reads, set,
       "\"string:" + on_c(set) + "\"", "int32 1"},
      {"qrmember2", "IsKeyCorrect", held_reads::held::reads, keyed,
       "\"string:" + on_c(keyed) + "\" string:key", "int32 0"},
      {"qradmin", "SchUpdate", held_reads::held::opens, script,
       schedule_args(script, "held-script"), "array of bytes"},
      {"qroperator", "CdInsertIsoItem", held_reads::held::reads, folder,
       "\"string:\\dir\" \"string:" + on_c(folder) + "\"", "int32 1"}};
  std::vector<std::unique_ptr<held_reads>> holds;
  for (const named_file_call& c : calls) {
    holds.push_back(std::make_unique<held_reads>());
    if (!holds.back()->watch(c.target, c.held)) GTEST_SKIP() << "holding reads needs root";
  }
  // Each file named once, at the same time: as many calls as the bus has workers for all.
  std::vector<std::future<command_result>> first;
  for (const named_file_call& c : calls)
    first.push_back(std::async(std::launch::async, [&] { return call(c.method, c.args, c.user); }));
  for (size_t i = 0; i < calls.size(); ++i)
    ASSERT_TRUE(holds[i]->hold_read(1, std::chrono::milliseconds(patience_ms)))
        << calls[i].method << ": the service never reached " << calls[i].target;

  // While every read hangs, each caller's other calls are answered (before the mend every
  // worker waited in a read, and these timed out)...
  for (const named_file_call& c : calls) EXPECT_TRUE(status_answered(c.user)) << c.user;
  // ...and so is each call that named a file, saying why.
  for (size_t i = 0; i < calls.size(); ++i) {
    const command_result told = first[i].get();
    EXPECT_NE(told.status, 0) << calls[i].method;
    EXPECT_NE(told.output.find(" could not be read in time"), std::string::npos)
        << calls[i].method << ": " << told.output;
  }
  // Her next such call, while her read still hangs, starts no read of its own.
  for (const named_file_call& c : calls) {
    const command_result again = call(c.method, c.args, c.user);
    EXPECT_NE(again.output.find("is still being read"), std::string::npos)
        << c.method << ": " << again.output;
  }

  // Once the files answer, so does the service, with what they hold.
  holds.clear();
  for (const named_file_call& c : calls) {
    command_result answered;
    for (int polls = 0; polls < 600; ++polls) {
      answered = call(c.method, c.args, c.user);
      if (answered.output.find("is still being read") == std::string::npos) break;
      ::usleep(100000);
    }
    EXPECT_EQ(answered.status, 0) << c.method << ": " << answered.output;
    EXPECT_NE(answered.output.find(c.read), std::string::npos) << c.method << ": "
                                                               << answered.output;
    if (std::string(c.method) != "SchUpdate") continue;
    // The schedule made at last goes again, so that nothing of it runs.
    _QR_SCH_REC made{};
    const std::string record = reply_record_bytes(answered);
    if (record.size() == sizeof made) std::memcpy(&made, record.data(), sizeof made);
    made.action = 2;
    EXPECT_EQ(call("SchUpdate", record_text(made), c.user).status, 0);
  }
}

}  // namespace
}  // namespace qr::host
