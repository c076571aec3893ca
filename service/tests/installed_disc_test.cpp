// A member's disc write through the root service, on an emulated CD writer (F:): root's files
// named outright are refused; what the member names is listed, looked at and read with the
// member's rights to the end, so a folder swapped for a link to root's files between the insert
// and the write puts nothing of root's on the disc; what the write left out reaches the
// member who started it, and nobody else; and the folder the drive letter stands for stays
// the service's. A member's own disc backup completes, and what it wrote no other user reads,
// in the drive letter's view or in the writer's medium; a member's disc job that meets an
// operator's write waits for it, ejects nothing and completes after it, and the operator still
// reads what her write left.

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>

#include "devices/prompt_codes.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {
namespace {

class InstalledDisc : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    writer_ = work_ + "/writer";
    fsys::create_directories(writer_);
    // The disc's letter stands for a folder of the service's, in a folder a test may give a
    // member.
    held_ = work_ + "/held";
    view_ = held_ + "/mnt";
    fsys::create_directories(view_);
    std::ofstream(writer_ + "/device.ini") << writer_settings;
    std::ofstream(writer_ + "/medium.txt") << "kind=cdrw\ncapacity=40000\n";
    restart_service_with({"QR_DRIVES=C=/;F=" + view_ + ",type=cdrom,device=" + writer_});
  }

  // The int32 a call answered with, or -1 when it failed.
  int answer(const std::string& method, const std::string& args, const std::string& user) {
    const command_result r = call(method, args, user);
    const size_t at = r.output.find("int32 ");
    return r.status == 0 && at != std::string::npos ? std::atoi(r.output.c_str() + at + 6) : -1;
  }
  _QRCD_STATUS status_of(const std::string& user) {
    _QRCD_STATUS status{};
    const std::string data = reply_record_bytes(call("CdGetStatus", record_text(status), user));
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    return status;
  }
  // A disc backup job of the work folder's files to the set "Weekly" on F:.
  std::string disc_script() {
    return "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" "
           "name=\"Weekly\"/><writedevice>disc://Set1\\Weekly</writedevice>"
           "<devinfo devname=\"F:\\\" type=\"CD\" timeout=\"30\"/>"
           "<operations burnproof=\"1\"/><inclusions><path><s>" +
           on_c(work_) + "<s checked=\"1\">src</s></s></path></inclusions></dataset>\r\n";
  }
  _QR_JOBSTATUS job_status(const std::string& user) {
    _QR_JOBSTATUS status{};
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), user));
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    return status;
  }
  // The set file the disc's view shows, or "" when there is none.
  std::string set_in_view() {
    for (const auto& entry : fsys::directory_iterator(view_))
      if (entry.path().extension() == ".qk7") return entry.path().string();
    return "";
  }
  // Whether a job log of the layout holds `text`.
  bool a_log_says(const std::string& text) {
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs"))
      if (entry.path().extension() == ".txt" &&
          qr::testing::read_file(entry.path().string()).find(text) != std::string::npos)
        return true;
    return false;
  }
  // The drive's state file holds `line`.
  bool drive_state_holds(const std::string& line) {
    return qr::testing::read_file(writer_ + "/state.txt").find(line) != std::string::npos;
  }
  // Lets the operation the drive holds (operation_polls) end at its next command, and the
  // drive's next operations end at once.
  void let_the_drive_go() {
    std::ofstream(writer_ + "/device.ini", std::ios::trunc) << writer_settings;
    const int lock = ::open((writer_ + "/lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::istringstream in(qr::testing::read_file(writer_ + "/state.txt"));
    std::string state;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("busy_until=", 0) != 0) state += line + "\n";
    std::ofstream(writer_ + "/state.txt", std::ios::trunc) << state;
    ::close(lock);
  }
  static constexpr const char* writer_settings =
      "type=mmc\nvendor=QUORLITH\nproduct=CD WRITER\nwrites=cdr,cdrw\nunderrun=buf\n";
  // Waits for the write to end (a hang guard of two minutes): its LastWriteStatus.
  int write_end(const std::string& user) {
    for (int polls = 0; polls < 1200; ++polls) {
      const int status = status_of(user).LastWriteStatus;
      if (status == 4 || status == 5) return status;
      ::usleep(100000);
    }
    return -1;
  }

  std::string writer_;
  std::string held_;
  std::string view_;
};

// The folder the disc's letter stands for is the service's, whoever owns the folder that holds
// it: a member who owns that folder and puts a link to root's folder, or a folder of its own,
// in the view folder's place has root empty and fill neither.
TEST_F(InstalledDisc, AMemberCannotTurnTheDiscViewFolder) {
  const std::string root_only = work_ + "/root-only";
  fsys::create_directories(root_only);
  ::chmod(root_only.c_str(), 0700);
  std::ofstream(root_only + "/keep.txt") << "ROOT\n";
  // A load empties the view folder first: what stood in it goes.
  std::ofstream(view_ + "/stale.txt") << "stale\n";
  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
  ASSERT_EQ(call("CdLoad", "", "qroperator").status, 0);
  EXPECT_FALSE(fsys::exists(view_ + "/stale.txt"));

  ASSERT_EQ(::chown(held_.c_str(), uid("qroperator"), users_gid()), 0);
  const command_result linked =
      as("qroperator", "mv " + view_ + " " + held_ + "/was && ln -s " + root_only + " " + view_);
  ASSERT_EQ(linked.status, 0) << linked.output;
  ASSERT_EQ(call("CdLoad", "", "qroperator").status, 0);
  EXPECT_EQ(qr::testing::read_file(root_only + "/keep.txt"), "ROOT\n");
  EXPECT_EQ(std::distance(fsys::directory_iterator(root_only), fsys::directory_iterator()), 1);

  const command_result own = as("qroperator", "rm " + view_ + " && mkdir " + view_ +
                                                  " && echo mine > " + view_ + "/mine.txt");
  ASSERT_EQ(own.status, 0) << own.output;
  ASSERT_EQ(call("CdLoad", "", "qroperator").status, 0);
  EXPECT_EQ(qr::testing::read_file(view_ + "/mine.txt"), "mine\n");
}

TEST_F(InstalledDisc, AFolderSwappedForALinkBeforeTheWritePutsNothingOfRootsOnTheDisc) {
  // Root's folder, which no member may enter, holds a file of the name the member's has.
  const std::string root_only = work_ + "/root-only";
  fsys::create_directories(root_only);
  ::chmod(root_only.c_str(), 0700);
  std::ofstream(root_only + "/a.txt") << "ROOT SECRET\n";
  // The member's own folder.
  const std::string mine = work_ + "/mine";
  fsys::create_directories(mine);
  ASSERT_EQ(::chown(mine.c_str(), uid("qroperator"), users_gid()), 0);
  const command_result made = as("qroperator", "mkdir " + mine + "/dir && echo member-own > " +
                                                   mine + "/dir/a.txt && echo kept > " + mine +
                                                   "/keep.txt");
  ASSERT_EQ(made.status, 0) << made.output;

  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
  ASSERT_EQ(call("CdClearIsoImage", "", "qroperator").status, 0);
  // Root's file named outright, or its folder, is refused at once, by name.
  for (const std::string& named : {root_only + "/a.txt", root_only}) {
    const command_result refused =
        call("CdInsertIsoItem", "\"string:\\x\" \"string:" + on_c(named) + "\"", "qroperator");
    EXPECT_NE(refused.status, 0) << named;
    EXPECT_NE(refused.output.find("The caller cannot read " + on_c(named)), std::string::npos)
        << refused.output;
  }
  ASSERT_EQ(answer("CdInsertIsoItem", "\"string:\\dir\" \"string:" + on_c(mine + "/dir") + "\"",
                   "qroperator"),
            1);
  ASSERT_EQ(answer("CdInsertIsoItem",
                   "\"string:\\keep.txt\" \"string:" + on_c(mine + "/keep.txt") + "\"",
                   "qroperator"),
            1);
  // Between the insert and the write the member puts a link to root's folder in its place.
  const command_result swapped =
      as("qroperator", "mv " + mine + "/dir " + mine + "/was && ln -s " + root_only + " " +
                           mine + "/dir");
  ASSERT_EQ(swapped.status, 0) << swapped.output;
  ASSERT_EQ(answer("CdWriteCD", "string:Quorlith", "qroperator"), 1);
  ASSERT_EQ(write_end("qroperator"), 4);

  // The disc holds the member's kept file and nothing of root's.
  const std::string image = writer_ + "/medium.img";
  EXPECT_EQ(run("bsdtar -xOf " + image + " keep.txt").output, "kept\n");
  const std::string listing =
      run("(xorriso -indev " + image + " -find / 2>" + work_ + "/xorriso.log)").output;
  EXPECT_NE(listing.find("'/dir'"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("a.txt"), std::string::npos) << listing;
  EXPECT_EQ(qr::testing::read_file(image).find("ROOT SECRET"), std::string::npos);

  // The member who wrote reads what the write left out, and why; another member does not.
  const _QRCD_STATUS own = status_of("qroperator");
  EXPECT_EQ(std::string(own.status).rfind("Write complete; 1 item is not on the disc as added. "
                                          "Track File Error: C:\\",
                                          0),
            0u)
      << own.status;
  EXPECT_EQ(own.trackStatus, 2);
  const _QRCD_STATUS other = status_of("qrmember1");
  EXPECT_STREQ(other.status, "Write complete. Please wait...");
  // The service's log names the item whole, with why, and the user it was for.
  const std::string log = qr::testing::read_file(state_ + "/qrhost.log");
  EXPECT_NE(log.find("QrHost: the disc write of user " + std::to_string(uid("qroperator")) +
                     ": Track File Error: " + on_c(mine + "/dir/a.txt") +
                     " (changed since it was added: it is gone or can no longer be read; left "
                     "out)"),
            std::string::npos)
      << log;
}

TEST_F(InstalledDisc, PipesNamedAsItemsAtOnceHoldNoWorkerOfTheBus) {
  const std::string ns = env_["QR_INSTALLED_NAMESPACE"], address = env_["QR_BUS_ADDRESS"];
  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
  // Four named pipes that nobody writes, each named as an item for the disc, one per bus
  // worker: each is refused at once, by name.
  std::vector<std::string> pipes;
  call_answers inserts;
  for (int i = 0; i < 4; ++i) {
    pipes.push_back(work_ + "/pipe-" + std::to_string(i));
    ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0644), 0);
    inserts.start(ns, uid("qroperator"), users_gid(), [=, pipe = pipes.back()] {
      control::client service;
      int32_t added = 0;
      const bool ok = service.connect(address) &&
                      service.CdInsertIsoItem("\\p", on_c(pipe), added) == control::s_ok &&
                      added == 1;
      return std::string(ok ? "added " : "refused ") + service.last_error();
    });
  }
  const bool pipes_answered = inserts.wait_for(pipes.size());
  // Before the mend the workers waited in the pipes' opens: a writer's open lets them go.
  for (const std::string& pipe : pipes) ::close(::open(pipe.c_str(), O_RDWR | O_NONBLOCK));
  ASSERT_TRUE(pipes_answered) << "the pipes took the bus's workers";
  for (const std::string& line : inserts.so_far())
    EXPECT_NE(line.find("neither a file nor a folder"), std::string::npos) << line;
}

// A member's own disc backup completes on the installed system: its image is cached in her
// job's stage, which she writes, not in the library's folder. What it wrote is hers: another
// member and the outsider read nothing of it in the drive letter's view or in the writer's
// medium, whose folder anyone may enter; its label every member reads, and only they. Before,
// the job ended "the image's cache file cannot be made", and a written disc read as root's
// 0444 in the view and 0644 in the medium.
TEST_F(InstalledDisc, AMembersDiscBackupCompletesAndNoOtherUserReadsIt) {
  const handed_job job = hand_over("qrmember1", "6a3d0001", disc_script());
  ASSERT_TRUE(job.started) << job.output;
  ASSERT_TRUE(engine_free());
  const _QR_JOBSTATUS status = job_status("qrmember1");
  ASSERT_EQ(status.jobComplete, engine::outcome_completed) << status.status;
  EXPECT_FALSE(fsys::exists(home_ + "/Buffered/" + job.key)) << "the job's stage stayed";

  const std::string set = set_in_view();
  ASSERT_FALSE(set.empty()) << "the view shows no set";
  const std::string image = writer_ + "/medium.img";
  EXPECT_TRUE(reads("qrmember1", set));
  for (const std::string other : {"qrmember2", "qroutsider"}) {
    EXPECT_FALSE(reads(other, set)) << other << " read the member's set in the view";
    EXPECT_FALSE(reads(other, image)) << other << " read the writer's medium";
  }
  struct stat st {};
  ASSERT_EQ(::stat(image.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, 0u);
  // The disc's label is every member's, so that the next user's job knows the disc; the
  // outsider reads nothing of it either.
  EXPECT_TRUE(reads("qrmember2", view_ + "/Media.ID"));
  EXPECT_FALSE(reads("qroutsider", view_ + "/Media.ID"));
}

// A member's disc job that starts while an operator's write runs (the drive holds the write
// in its close) says the drive is busy and waits: it asks nothing and ejects nothing, so the
// operator's write ends as it would have. Then the job appends its set to the disc and
// completes, and the operator still reads what her write left out; her private file on the
// disc reads in the view as hers alone. Before, the job took the busy drive for an unreadable
// disc, asked again and again and ejected under the write, and the operator read the job's
// record instead of her own.
TEST_F(InstalledDisc, AMembersDiscJobWaitsForAnOperatorsWriteAndHerStatusStays) {
  const std::string mine = work_ + "/operator";
  fsys::create_directories(mine);
  ASSERT_EQ(::chown(mine.c_str(), uid("qroperator"), users_gid()), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  ASSERT_NO_FATAL_FAILURE(write_as("qroperator", mine + "/private.txt", "operator's own\n", "600"));
  ASSERT_NO_FATAL_FAILURE(write_as("qroperator", mine + "/gone.txt", "gone\n", "600"));
  std::ofstream(writer_ + "/device.ini", std::ios::app) << "operation_polls=1000000000\n";
  ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
  ASSERT_EQ(call("CdClearIsoImage", "", "qroperator").status, 0);
  for (const char* name : {"private.txt", "gone.txt"})
    ASSERT_EQ(
        answer("CdInsertIsoItem",
               std::string("\"string:\\") + name + "\" \"string:" + on_c(mine + "/" + name) + "\"",
               "qroperator"),
        1);
  ASSERT_EQ(as("qroperator", "rm " + mine + "/gone.txt").status, 0);
  ASSERT_EQ(answer("CdWriteCD", "string:Quorlith", "qroperator"), 1);
  bool held = false;
  for (int polls = 0; polls < 1200 && !held; ++polls, ::usleep(100000))
    held = drive_state_holds("busy_until=");
  ASSERT_TRUE(held) << "the operator's write never reached its close";

  member_sink sink(env_["QR_INSTALLED_NAMESPACE"], uid("qrmember1"), users_gid(), false,
                   env_["QR_BUS_ADDRESS"]);
  ASSERT_TRUE(sink.asked(-1, 60000)) << "the member's sink was not advised";
  const handed_job job = hand_over("qrmember1", "6a3d0002", disc_script());
  ASSERT_TRUE(job.started) << job.output;
  bool waiting = false;
  for (int polls = 0; polls < 1200 && !waiting; ++polls, ::usleep(100000))
    waiting = std::string(job_status("qrmember1").status) == "Waiting for the busy disc drive...";
  EXPECT_TRUE(waiting) << "the member's job did not say it waits for the busy drive";
  EXPECT_FALSE(drive_state_holds("tray_open=1")) << "the tray opened under the write";
  EXPECT_TRUE(job_running());

  ASSERT_NO_FATAL_FAILURE(let_the_drive_go());
  ASSERT_EQ(write_end("qroperator"), 4);
  ASSERT_TRUE(engine_free());
  const _QR_JOBSTATUS status = job_status("qrmember1");
  EXPECT_EQ(status.jobComplete, engine::outcome_completed) << status.status;
  EXPECT_TRUE(a_log_says("The disc drive is busy: another write or erase runs on it."));
  EXPECT_TRUE(a_log_says("The disc drive is free again: the job goes on."));
  const std::vector<int32_t> asked = sink.asked_so_far();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), dev::prompt_session_unreadable), 0)
      << "the member was asked for another disc";

  // The disc's newest session holds both, and the operator's file is hers alone in the view.
  EXPECT_FALSE(set_in_view().empty()) << "the member's set is not on the disc";
  EXPECT_TRUE(reads("qroperator", view_ + "/private.txt"));
  EXPECT_FALSE(reads("qrmember1", view_ + "/private.txt"));
  EXPECT_FALSE(reads("qroutsider", view_ + "/private.txt"));

  const _QRCD_STATUS own = status_of("qroperator");
  const std::string kept =
      "Write complete; 1 item is not on the disc as added. Track File Error: " +
      on_c(mine + "/gone.txt");
  EXPECT_EQ(std::string(own.status), kept.substr(0, sizeof own.status - 1));
  EXPECT_EQ(own.trackStatus, 2);
}

}  // namespace
}  // namespace qr::host
