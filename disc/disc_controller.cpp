#include "disc/disc_controller.h"

#include <dlfcn.h>
#include <unistd.h>

#include "disc/disc_view.h"
#include "platform/fs/drive_map.h"
#include "platform/sync/wait.h"
#include "disc/zovev.h"

namespace qr::disc {

namespace {

constexpr uint32_t wait_slice_ms = 250;

// The library's own folder in its Windows form, where the image cache file lives; empty when
// no drive letter stands for it.
std::string module_folder() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&module_folder), &info) || !info.dli_fname) return {};
  std::string host = info.dli_fname;
  const size_t slash = host.rfind('/');
  host = slash == std::string::npos ? std::string(".") : host.substr(0, slash);
  char resolved[4096];
  if (::realpath(host.c_str(), resolved)) host = resolved;
  fs::drive_entry entry;
  size_t prefix = 0;
  if (!fs::find_drive_holding(host, entry, prefix) || entry.letter == 0) return {};
  std::string windows = std::string(1, char(entry.letter)) + ":";
  std::string rest = host.substr(prefix);
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (rest.empty() || rest[0] != '\\') rest.insert(rest.begin(), '\\');
  return windows + rest;
}

}  // namespace

CDiscController& CDiscController::Instance() {
  // Lives to the end of the process: the worker threads may still report to it.
  static CDiscController* controller = new CDiscController();
  return *controller;
}

bool CDiscController::Init() {
  std::lock_guard<std::mutex> hold(lock_);
  if (initialized_) return true;
  initialized_ = true;
  drives_.Initialize(false, &log_, false);
  image_.SetBuildSink(&listener_);
  image_.Reset();
  RefreshCacheFile();
  image_.SetStatusSink(&listener_);
  tracks_.SetOwnsTracks(false);
  listener_.SetWriteCompleteHook([this] {
    if (current_) DiscView::Refresh(*current_);
  });
  return true;
}

void CDiscController::RefreshCacheFile(const std::string& chosen) {
  const std::string folder = chosen.empty() ? module_folder() : chosen;
  std::string cache = folder;
  if (!cache.empty() && cache.back() != '\\') cache += '\\';
  // One cache per process: the service and the desktop program load the library from the
  // same folder and would otherwise build their images into one file.
  image_.SetImageCacheFile(folder.empty() ? std::string()
                                          : cache + "Quorlith." + std::to_string(::getpid()) +
                                                ".isf");
}

CCDDrive* CDiscController::Drive(int index) const {
  if (index < 0 || index >= drives_.GetDriveCount()) return nullptr;
  return drives_.GetDrive(uint16_t(index));
}

bool CDiscController::OpenDrive(int index) {
  CCDDrive* drive = Drive(index);
  if (!drive) return false;
  current_ = drive;
  current_index_ = index;
  return true;
}

bool CDiscController::Busy() const {
  // An operation whose end was not yet told is running still: its notice would be taken for
  // the next one's.
  if (listener_.Running()) return true;
  for (uint16_t i = 0; i < drives_.GetDriveCount(); ++i) {
    const auto* writer = dynamic_cast<const CCDWriter*>(drives_.GetDrive(i));
    if (writer && writer->IsBusy()) return true;
  }
  return false;
}

sync::event& CDiscController::event(disc_event which) {
  switch (which) {
    case disc_event::write: return write_;
    case disc_event::erase: return erase_;
    default: return cancel_;
  }
}

sync::event CDiscController::CreateEvent(disc_event which) {
  static const char* const names[] = {"QrWriteComplete", "QrEraseComplete", "QrCancelComplete"};
  std::lock_guard<std::mutex> hold(lock_);
  // The last operation's event goes first. Whoever still holds it (a stop that set it after
  // that operation ended) keeps it alive, so the one opened by name is reset: a new operation
  // waits for its own end.
  event(which).close();
  sync::event made;
  // The process's own (its name holds the process): no other process has a use for it, and
  // one that could write it could also hold its gate.
  made.create(ZOvEv::EventName(names[int(which)]), sync::reset_mode::automatic, false,
              sync::group_access::none);
  made.reset();
  event(which) = made;
  return made;
}

void CDiscController::Wait(disc_event which) {
  sync::event waiting;
  {
    std::lock_guard<std::mutex> hold(lock_);
    waiting = event(which);
  }
  if (!waiting.valid()) return;
  // An operation that ended without setting this event (a write whose end was its cancel's)
  // must not hold the waiter: while nothing runs, the wait is over.
  while (sync::wait_one(waiting, wait_slice_ms) == sync::wait_timeout && listener_.Running()) {
  }
  std::lock_guard<std::mutex> hold(lock_);
  event(which).close();
}

void CDiscController::SetMediaChangedHook(std::function<void(char)> hook) {
  std::lock_guard<std::mutex> hold(lock_);
  media_changed_ = std::move(hook);
}

void CDiscController::MediaChanged() {
  std::function<void(char)> hook;
  {
    std::lock_guard<std::mutex> hold(lock_);
    hook = media_changed_;
  }
  if (current_) {
    drives_.RefreshDevice(current_);
    DiscView::Refresh(*current_);
    if (hook) hook(current_->GetLetter());
  }
}

}  // namespace qr::disc
