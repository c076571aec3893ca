// The control object's disc methods: each forwards to the process's disc object and converts
// its answer for the interface. They wait for the engine's start-up, range-check drive numbers
// and leave the drives alone while a job runs (the job may be writing to one). Without any
// disc writer they fail rather than report a disc written when none was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "disc/zovev.h"
#include "engine/job_state.h"
#include "foundation/unistr.h"
#include "platform/fs/drive_open.h"
#include "platform/security/thread_identity.h"
#include "service/control_interface.h"
#include "service/control_object.h"
#include "service/disc_erase_rights.h"
#include "service/disc_write_account.h"

namespace qr::host {
namespace {

// Room for any drive text the library writes (vendor and product fields are far shorter).
constexpr size_t drive_text_size = 256;

bool job_running() {
  return engine::atomic_flag_of(engine::shared_job_state().JobInProgress).load() != 0;
}

// The account of the writes callers started here.
disc_write_account& write_account() {
  static disc_write_account account;
  return account;
}

// The service's handle on the disc controller of the process; it finds the drives once. The
// library's messages of a caller's write go to the write's account and, whole, to the
// service's log, naming the user (a job's go to the job's log).
disc::ZOvEv& disc_object() {
  static disc::ZOvEv object = [] {
    disc::ZOvEv::SetMessageHook([](const disc::disc_message& message) {
      disc_write_account& account = write_account();
      if (account.add(message))
        std::fprintf(stderr, "QrHost: the disc write of user %u: %s\n", account.owner(),
                     message.text.c_str());
    });
    disc::ZOvEv::SetWriteEndHook(
        [](const disc::_QRCD_STATUS& record) { write_account().ended(record); });
    return disc::ZOvEv();
  }();
  return object;
}

bool takes_a_drive_number(const std::string& member) {
  return member == "CdGetDriveVendor" || member == "CdGetDriveLetter" ||
         member == "CdOpenDrive" || member == "CdGetDriveName";
}

// What would change the drive under a running write or erase, or wait for its end.
bool leaves_a_running_operation_alone(const std::string& member) {
  return member == "CdOpenDrive" || member == "CdEject" || member == "CdLoad" ||
         member == "CdWaitForErase";
}

ipc::bus_reply flag(bool value) { return {{int32_t(value ? 1 : 0)}, {}}; }
ipc::bus_reply none() { return {{}, {}}; }

// Why the caller itself may not read the item at the Windows path `source`, or "" when it
// may: a client never puts on a disc what it cannot read, and hears so at once, by name. (The
// item is then added, and read at the write, with the caller's rights too.) Only a file or a
// folder goes on a disc; nothing is waited for (a named pipe nobody writes, a device), and
// nothing but a file or folder is opened to read.
std::string why_caller_cannot_read(const sec::identity& caller, const std::string& source) {
  const std::string cannot = "The caller cannot read " + source + ".";
  const std::string no_item =
      source + " is neither a file nor a folder: only files and folders go on a disc.";
  const sec::identity_scope as_caller(caller);
  if (as_caller.taken() != sec::result::ok && sec::current_identity().uid != caller.uid)
    return cannot;
  const unistr path(source.c_str());
  const auto kind_of = [](int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? mode_t(st.st_mode & S_IFMT) : mode_t{0};
  };
  const auto file_or_folder = [](mode_t kind) { return kind == S_IFREG || kind == S_IFDIR; };
  int fd = -1;
  if (fs::open_in_drive(path.view(), O_PATH, fd) != fs::result::ok) return cannot;
  const mode_t found = kind_of(fd);
  ::close(fd);
  if (!file_or_folder(found)) return no_item;
  if (fs::open_in_drive(path.view(), O_RDONLY | O_NONBLOCK | O_NOCTTY, fd) != fs::result::ok)
    return cannot;
  const bool still = file_or_folder(kind_of(fd));
  ::close(fd);
  return still ? "" : no_item;
}

// One item is added to the disc image at a time: the image keeps the reader of the item being
// added (what is read at the write is read as that reader), and an addition left behind at its
// call's deadline may still be adding its own.
std::timed_mutex& image_addition() {
  static std::timed_mutex one_at_a_time;
  return one_at_a_time;
}

struct item_addition {
  bool added = false;
  hresult refused_with = s_ok;
  std::string refusal;
};

// Adds the item at the Windows path `source` as `dest` of the image, looked at and listed as
// the caller. What the caller names is listed now, and looked at and read at the write, with
// the caller's rights: a folder on the way swapped for a link since leads nowhere the caller
// could not read.
item_addition add_item(const sec::identity& caller, const std::string& dest,
                       const std::string& source) {
  if (std::string why = why_caller_cannot_read(caller, source); !why.empty())
    return {false, e_accessdenied, std::move(why)};
  std::unique_lock adding(image_addition(), std::defer_lock);
  if (!adding.try_lock_for(call_answer_bound / 2))
    return {false, e_fail, "The disc image is still taking another item, whose files have not "
                           "been read yet; try again."};
  return {disc_object().InsertIsoItemAs(caller, dest.c_str(), source.c_str()), s_ok, ""};
}

ipc::bus_reply drive_text(const ipc::bus_call& call, void (disc::ZOvEv::*get)(int, char*)) {
  char text[drive_text_size] = {};
  (disc_object().*get)(arg<int32_t>(call, 0), text);
  return {{std::string(text)}, {}};
}

}  // namespace

ipc::bus_reply control_object::disc_method(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return failure(e_fail, "The engine is not initialised.");
  if (changes_a_drive(call.member) && job_running())
    return failure(e_fail, call.member + " waits until the running job has ended.");
  disc::ZOvEv& cd = disc_object();
  const int32_t drives = cd.GetDriveCount();
  const std::string& m = call.member;
  if (m == "CdGetDriveCount") return {{drives}, {}};
  if (takes_a_drive_number(m)) {
    const int32_t drive = arg<int32_t>(call, 0);
    if (drive < 0 || drive >= drives)
      return failure(e_invalidarg, "There is no drive " + std::to_string(drive) + ".");
  }
  if (drives == 0) return failure(e_fail, "No disc drive is open.");
  // A write or an erase another caller started is left alone (its tray stays shut, its drive
  // current), and nobody's call waits for its end: that would hold a worker every caller
  // needs for as long as it runs. Its end is followed by CdGetStatus.
  if (leaves_a_running_operation_alone(m) && cd.Busy())
    return failure(e_fail, m + " waits until the drive's write or erase has ended; follow it "
                               "with CdGetStatus.");

  if (m == "CdGetDriveVendor") return drive_text(call, &disc::ZOvEv::GetDriveVendor);
  if (m == "CdGetDriveLetter") return drive_text(call, &disc::ZOvEv::GetDriveLetter);
  // The interface names the drive by number only; its name stays empty.
  if (m == "CdGetDriveName") return {{std::string()}, {}};
  if (m == "CdOpenDrive") return flag(cd.OpenDrive(arg<int32_t>(call, 0)));
  if (m == "CdIsMediaLoaded") return flag(cd.IsMediaLoaded());
  // The interface carries 32 bits: the low half of the byte count.
  if (m == "CdGetDiscFreeSpace")
    return {{int32_t(uint32_t(uint64_t(cd.GetDiscFreeSpace())))}, {}};
  if (m == "CdIsDiscEmpty") return flag(cd.IsDiscEmpty());
  if (m == "CdIsDiscReWritable") return flag(cd.IsDiscReWritable());
  if (m == "CdEraseDisc" || m == "CdEraseDiscFull") {
    if (const std::string why = disc_erase_refusal(*bus_right_of(m), call.caller, cd); !why.empty())
      return failure(e_accessdenied, why + ".");
    // The record now tells of the erase: the caller's write before is no longer hers to read.
    write_account().forget(call.caller.uid);
    return flag(cd.EraseDisc(m == "CdEraseDisc"));
  }
  if (m == "CdWaitForErase") return {{int32_t(cd.WaitForErase())}, {}};
  if (m == "CdInsertIsoItem") {
    const std::string dest = arg<std::string>(call, 0), source = arg<std::string>(call, 1);
    // Its looking and listing may wait on a hung mount: they are given the call's bound, and
    // an item added after its call was answered is taken out again.
    const named_read<item_addition> addition = named_reads_.run<item_addition>(
        call.caller.uid, source,
        [caller = call.caller, dest, source] { return add_item(caller, dest, source); },
        [dest](const item_addition& late) {
          if (late.added) disc_object().RemoveIsoItem(dest.c_str());
        });
    if (!addition.result) return failure(e_fail, addition.refusal);
    if (!addition.result->refusal.empty())
      return failure(addition.result->refused_with, addition.result->refusal);
    return flag(addition.result->added);
  }
  if (m == "CdWriteCD") {
    write_account().begin(call.caller.uid);
    const bool started = cd.WriteCD(arg<std::string>(call, 0).c_str(), 0, true, false, false);
    if (!started) write_account().not_started(cd.GetStatus());
    return flag(started);
  }
  if (m == "CdClearIsoImage")
    return cd.ClearIsoImage() ? none() : failure(e_fail, cd.GetStatus().status);
  if (m == "CdRemoveIsoItem") return flag(cd.RemoveIsoItem(arg<std::string>(call, 0).c_str()));
  if (m == "CdEject") return cd.Eject(), none();
  if (m == "CdLoad") return cd.Load(), none();
  if (m == "CdGetStatus") {
    disc::_QRCD_STATUS status = cd.GetStatus();
    write_account().show(call.caller.uid, status);
    return record_reply(status);
  }
  // Writes end on the library's own worker; a client follows them with CdGetStatus.
  return none();
}

}  // namespace qr::host
