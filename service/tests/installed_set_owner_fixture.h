#pragma once
// The set owners' tests on the installed layout (installed_layout_fixture.h): the users' own
// folders of data, their jobs on the emulated tape drive and disc writer, and what those jobs
// ended as.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>

#include <sys/stat.h>

#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"
#include "service/tests/installed_layout_fixture.h"

namespace qr::host {

inline constexpr char drive_name[] = "Local/QUORLITH[00.03.00]";


// What a user's job ended as, and the job's log.
struct job_end {
  bool started = false;
  std::string key;
  int outcome = 0;
  std::string log;
  std::string told;  // the service's refusal when it did not start
};

class InstalledSetOwners : public InstalledLayout {
 protected:
  void SetUp() override {
    InstalledLayout::SetUp();
    if (IsSkipped()) return;
    // Each user's own folder of data, which only that user may read; root's holds a file only
    // root may read.
    for (const char* name : {"root", "qrmember1", "qrmember2"}) {
      const std::string user = name;
      const std::string folder = work_ + "/" + source_of(user);
      fsys::create_directories(folder);
      std::ofstream(folder + "/" + file_of(user)) << "the data of " << user << "\n";
      ::chmod((folder + "/" + file_of(user)).c_str(), 0600);
      ::chmod(folder.c_str(), 0700);
      if (user != "root") {
        ASSERT_EQ(::chown(folder.c_str(), uid(user), users_gid()), 0);
        ASSERT_EQ(::chown((folder + "/" + file_of(user)).c_str(), uid(user), users_gid()), 0);
      }
    }
  }

  static std::string source_of(const std::string& user) { return "src-" + user; }
  static std::string file_of(const std::string& user) { return user + "-own.txt"; }

  // The selection of `user`'s folder, or of its one file at its stored place.
  std::string selection_of(const std::string& user) {
    return "<inclusions><path><s>" + on_c(work_) + "<s checked=\"1\">" + source_of(user) +
           "</s></s></path></inclusions>";
  }
  std::string one_file_of(const std::string& user, int64_t offset) {
    return "<inclusions><path><s>" + on_c(work_) + "<s>" + source_of(user) +
           "<s checked=\"1\" seq=\"1\" offset=\"" + std::to_string(offset) + "\">" +
           file_of(user) + "</s></s></s></path></inclusions>";
  }
  static std::string script(const std::string& operation, const std::string& device,
                            const std::string& body) {
    return "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"" + operation +
           "\" name=\"Weekly\"/>" + device + body + "</dataset>\r\n";
  }
  static std::string tape(const std::string& attributes) {
    return std::string(R"(<writedevice>tape://Weekly\Nightly</writedevice><devinfo devname=")") +
           drive_name + R"(" type="Tape" autoformat="Y" )" + attributes + "/>";
  }
  // A folder of `user`'s for a restore to write into.
  std::string target_of(const std::string& user) {
    const std::string folder = work_ + "/restored-" + user + "-" + std::to_string(++targets_);
    fsys::create_directories(folder);
    if (user != "root") {
      EXPECT_EQ(::chown(folder.c_str(), uid(user), users_gid()), 0);
    }
    return folder;
  }
  static std::string restore_to(const std::string& target) {
    return "<restore exist_action=\"always\"/><altpath>" + on_c(target) + "</altpath>";
  }
  // The files a restore left below `folder`.
  static std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fsys::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }

  // The job log written last in the program folder: the log of the job that just ended. A
  // log's name is not its order: jobs of other processes that start in one second take the
  // next free seconds, so names may run ahead of the clock, and a later job's name can sort
  // before theirs.
  std::string newest_log() {
    std::string newest;
    struct timespec newest_write {};
    for (const auto& entry : fsys::directory_iterator(home_ + "/logs")) {
      const std::string name = entry.path().filename().string();
      struct stat st {};
      if (name.size() != 12 || !name.ends_with(".txt") || ::stat(entry.path().c_str(), &st) != 0)
        continue;
      if (newest.empty() || st.st_mtim.tv_sec > newest_write.tv_sec ||
          (st.st_mtim.tv_sec == newest_write.tv_sec && st.st_mtim.tv_nsec > newest_write.tv_nsec)) {
        newest = name;
        newest_write = st.st_mtim;
      }
    }
    return newest.empty() ? "" : qr::testing::read_file(home_ + "/logs/" + newest);
  }
  job_end end_of(const handed_job& handed, const std::string& user) {
    job_end end;
    end.started = handed.started;
    end.key = handed.key;
    end.told = handed.output;
    if (!handed.started) return end;
    EXPECT_TRUE(engine_free());
    _QR_JOBSTATUS status{};
    const std::string data = reply_record_bytes(call("JobGetStatus", record_text(status), user));
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    end.outcome = status.jobComplete;
    end.log = newest_log();
    return end;
  }
  // `user`'s job of `script`, waited for.
  job_end job(const std::string& user, const std::string& text, const char* activity) {
    return end_of(hand_over(user, "", text, activity), user);
  }
  // `user`'s import of what the tape drive holds, as the desktop's Import asks it.
  job_end tape_import(const std::string& user) {
    const std::string address = env_["QR_BUS_ADDRESS"];
    const bool root = user == "root";
    const std::string told = answer_in_layout(
        env_["QR_INSTALLED_NAMESPACE"], root ? 0 : uid(user), root ? 0 : users_gid(), [&] {
          control::client service;
          _QR_JOBINFO info{};
          std::snprintf(info.activity, sizeof info.activity, "import");
          std::snprintf(info.scriptpath, sizeof info.scriptpath, "tape://%s", drive_name);
          const bool started =
              service.connect(address) && service.JobStart(info) == control::s_ok;
          return std::string(started ? "1" : "0") +
                 std::string(info.cjobid, ::strnlen(info.cjobid, 9)) + "\n" + service.last_error();
        });
    handed_job handed;
    handed.started = !told.empty() && told[0] == '1';
    handed.key = told.substr(1, std::min(told.find('\n'), told.size()) - 1);
    handed.output = told;
    return end_of(handed, user);
  }

  // A backup of `user`'s folder to the tape, appended behind its sets or from its start.
  std::string tape_backup(const std::string& user, bool append) {
    const job_end end = job(user, script("backup", tape(append ? "append=\"Y\"" : "append=\"N\""),
                                         selection_of(user)),
                            "backup");
    EXPECT_EQ(end.outcome, engine::outcome_completed) << user << "\n" << end.log;
    return end.key;
  }

  // Where the catalogue stored `user`'s file in the set `key`: its offset in the set.
  int64_t stored_offset(const std::string& key, const std::string& user) {
    xbase::table files, versions;
    const std::string folder = home_ + "/Data/" + key;
    if (files.open(folder + "/BKPFILES.DBF", xbase::open_access::read_only) !=
            xbase::code::success ||
        versions.open(folder + "/FileVersions.dbf", xbase::open_access::read_only) !=
            xbase::code::success)
      return -1;
    int64_t file_id = -1;
    std::string path;
    for (int rc = files.top(); rc == xbase::code::success; rc = files.skip()) {
      int64_t id = 0;
      if (files.get_text("FILE_PTH", path) == xbase::code::success &&
          path.find(file_of(user)) != std::string::npos &&
          files.get_integer("FILE_ID", id) == xbase::code::success)
        file_id = id;
    }
    for (int rc = versions.top(); rc == xbase::code::success; rc = versions.skip()) {
      int64_t id = 0, offset = 0;
      if (versions.get_integer("FILE_ID", id) == xbase::code::success && id == file_id &&
          versions.get_integer("OFFSET", offset) == xbase::code::success)
        return offset;
    }
    return -1;
  }

  // The catalogue's job table holds a row of `key`.
  bool catalogued(const std::string& key) {
    xbase::table jobs;
    if (jobs.open(home_ + "/Data/JobsTable.dbf", xbase::open_access::read_only) !=
        xbase::code::success)
      return false;
    std::string found;
    for (int rc = jobs.top(); rc == xbase::code::success; rc = jobs.skip())
      if (!jobs.deleted() && jobs.get_text("REC_ID", found) == xbase::code::success &&
          found.substr(0, key.size()) == key)
        return true;
    return false;
  }

  int targets_ = 0;
};

// The cases a member and an operator read sets of the tape in.
enum class reading { restore, verify, one_file };

struct take_back_case {
  const char* user;
  const char* owner;  // whose set is read
  reading how;
  bool allowed;
};

class InstalledTapeSetOwners : public InstalledSetOwners {
 protected:
  void SetUp() override {
    InstalledSetOwners::SetUp();
    if (IsSkipped()) return;
    add_tape_drive();
    drive_ = work_ + "/tape";
    std::ofstream(drive_ + "/medium.tap").flush();  // a blank tape
    ::chmod(drive_.c_str(), 0700);
  }
  // The tape as another system would have written it: the set `key` under a key this one
  // never gave (keys count seconds since 1970: none is this old), in its headers and its
  // records alike; a new one for each run, as an operator's import records its user.
  struct foreign_set {
    std::string key;      // as a job key spells it: eight digits
    std::string tape_id;  // as the tape's id gives it: "%lx"
  };
  foreign_set as_another_systems(const std::string& key) {
    const uint32_t to = 0x01000000u | (std::random_device{}() & 0x00ffffffu);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", to);
    const foreign_set set{text, std::string(text).substr(1)};
    std::string medium = qr::testing::read_file(drive_ + "/medium.tap");
    const uint32_t from = uint32_t(std::stoul(key, nullptr, 16));
    size_t replaced = 0;
    for (size_t at = 0; (at = medium.find(key, at)) != std::string::npos; at += key.size(), ++replaced)
      medium.replace(at, key.size(), set.key);
    const std::string from_bytes(reinterpret_cast<const char*>(&from), 4);
    const std::string to_bytes(reinterpret_cast<const char*>(&to), 4);
    for (size_t at = 0; (at = medium.find(from_bytes, at)) != std::string::npos; at += 4, ++replaced)
      medium.replace(at, 4, to_bytes);
    EXPECT_GT(replaced, 1u);
    std::ofstream(drive_ + "/medium.tap", std::ios::binary | std::ios::trunc) << medium;
    return set;
  }
  // `user`'s reading of the set `key` (`owner`'s), as the case says.
  job_end read_set(const take_back_case& c, const std::string& key, const std::string& target) {
    const std::string device = tape("recid=\"" + key + "\"");
    switch (c.how) {
      case reading::verify:
        return job(c.user, script("verify", device, selection_of(c.owner)), "backup");
      case reading::one_file: {
        // A tape's catalogue keeps no place inside the set (0): the one file is found by name.
        const int64_t offset = stored_offset(key, c.owner);
        EXPECT_GE(offset, 0) << "no stored place of " << file_of(c.owner) << " in " << key;
        return job(c.user, script("restore", device, one_file_of(c.owner, offset) + restore_to(target)),
                   "restore");
      }
      case reading::restore:
        break;
    }
    return job(c.user, script("restore", device, selection_of(c.owner) + restore_to(target)),
               "restore");
  }
  std::string drive_;
};

// A CD-RW writer at F:, whose letter stands for a folder of the service's.
class InstalledDiscSetOwners : public InstalledSetOwners {
 protected:
  void SetUp() override {
    InstalledSetOwners::SetUp();
    if (IsSkipped()) return;
    writer_ = work_ + "/writer";
    view_ = work_ + "/view";
    fsys::create_directories(writer_);
    fsys::create_directories(view_);
    std::ofstream(writer_ + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=CD WRITER\nwrites=cdr,cdrw\nunderrun=buf\n";
    blank_disc();
    restart_service_with({"QR_DRIVES=C=/;F=" + view_ + ",type=cdrom,device=" + writer_});
  }
  void blank_disc() {
    fsys::remove(writer_ + "/medium.img");
    std::ofstream(writer_ + "/medium.txt", std::ios::trunc) << "kind=cdrw\ncapacity=40000\n";
  }
  // The int32 a call answered with, or -1 when it failed (its message in `told`).
  int answer(const std::string& method, const std::string& args, const std::string& user,
             std::string* told = nullptr) {
    const command_result r = call(method, args, user);
    if (told) *told = r.output;
    const size_t at = r.output.find("int32 ");
    return r.status == 0 && at != std::string::npos ? std::atoi(r.output.c_str() + at + 6) : -1;
  }
  // The disc in the drive again, as a hand closing the tray leaves it, its view laid out.
  void load() {
    ASSERT_EQ(answer("CdOpenDrive", "int32:0", "root"), 1);
    ASSERT_EQ(call("CdLoad", "", "root").status, 0);
  }
  _QRCD_STATUS disc_status() {
    _QRCD_STATUS status{};
    const std::string data = reply_record_bytes(call("CdGetStatus", record_text(status), "root"));
    if (data.size() == sizeof status) std::memcpy(&status, data.data(), sizeof status);
    return status;
  }
  // Waits for a write of the bus to end (a hang guard of two minutes): its LastWriteStatus.
  int write_end() {
    for (int polls = 0; polls < 1200; ++polls) {
      const int status = disc_status().LastWriteStatus;
      if (status == 4 || status == 5) return status;
      ::usleep(100000);
    }
    return -1;
  }
  // Waits for an erase of the bus to end (the same guard): whether it completed.
  bool erase_end() {
    for (int polls = 0; polls < 1200; ++polls) {
      const std::string text = disc_status().status;
      if (text.find("Erase complete") != std::string::npos) return true;
      if (text.find("rror") != std::string::npos) return false;
      ::usleep(100000);
    }
    return false;
  }
  static std::string disc(const std::string& operations = "") {
    return R"(<writedevice>disc://Set1\Weekly</writedevice><devinfo devname="F:\" type="CD" )"
           R"(timeout="30"/><operations burnproof="1" )" + operations + "/>";
  }
  // Root's set on the disc, the disc back in the drive; its key.
  std::string roots_disc_set() {
    const job_end end = job("root", script("backup", disc(), selection_of("root")), "backup");
    EXPECT_EQ(end.outcome, engine::outcome_completed) << end.log;
    load();
    return end.key;
  }
  // An operator's files written to the disc through the bus, as Make Disc writes them.
  void operators_written_disc() {
    const std::string file = work_ + "/op-file.txt";
    std::ofstream(file) << "the operator's own file\n";
    ASSERT_EQ(::chown(file.c_str(), uid("qroperator"), users_gid()), 0);
    ASSERT_EQ(answer("CdOpenDrive", "int32:0", "qroperator"), 1);
    ASSERT_EQ(call("CdClearIsoImage", "", "qroperator").status, 0);
    ASSERT_EQ(answer("CdInsertIsoItem", "\"string:\\op-file.txt\" \"string:" + on_c(file) + "\"",
                     "qroperator"),
              1);
    ASSERT_EQ(answer("CdWriteCD", "string:Quorlith", "qroperator"), 1);
    ASSERT_EQ(write_end(), 4);
    load();
  }
  std::string image() { return qr::testing::read_file(writer_ + "/medium.img"); }

  std::string writer_, view_;
};

}  // namespace qr::host
