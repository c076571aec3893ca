// A member's disc write through the root service, on an emulated CD writer (F:): root's files
// named outright are refused; what the member names is listed, looked at and read with the
// member's rights to the end, so a folder swapped for a link to root's files between the insert
// and the write puts nothing of root's on the disc; what the write left out reaches the
// member who started it, and nobody else; and the folder the drive letter stands for stays
// the service's.

#include <sys/stat.h>

#include <cstring>
#include <iterator>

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
    std::ofstream(writer_ + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=CD WRITER\nwrites=cdr,cdrw\nunderrun=buf\n";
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
  const std::string listing = run("xorriso -indev " + image + " -find / 2>/dev/null").output;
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

}  // namespace
}  // namespace qr::host
