/*
 * Starts the disc transport and builds the list of drive objects that callers reach by index.
 * Initialize stores the logging settings first, then InitializeBus starts the transport and walks
 * the letters, adding the drives that answer to drives_. Drives are prepared with a raw pointer to
 * the transport, so the list is emptied before the transport is replaced or destroyed.
 */
#include "disc/drive_manager.h"

#include <sys/utsname.h>

#include <cstdio>

#include "disc/disc_log_file.h"
#include "disc/writer_selection.h"
#include "platform/fs/drive_map.h"

namespace qr::disc {
namespace {

constexpr char library_version[] = "1.015C";

// A plain drive object for the enumeration to prepare.
class PreparedDrive : public CCDDrive {};

}  // namespace

OsInformation OsInformation::Current() {
  OsInformation os;
  struct utsname names {};
  if (::uname(&names) == 0) {
    // A release of "5.15.70000" gives major 5, minor 15 and, after the 16-bit mask, build 4464;
    // parts that do not parse stay 0.
    std::sscanf(names.release, "%d.%d.%d", &os.major, &os.minor, &os.build);
    os.build &= 0xFFFF;
    os.name = names.sysname;
  }
  os.kind = 6;
  char summary[256];
  std::snprintf(summary, sizeof summary, "%s %d.%d Build:%d", os.name.c_str(), os.major, os.minor,
                os.build);
  os.summary = summary;
  return os;
}

DriveManager::DriveManager() : os_(OsInformation::Current()) {}

DriveManager::~DriveManager() {
  // Left to themselves the members would go in reverse order of declaration, the transport before
  // the drives that were prepared with it.
  drives_.clear();
  transport_.reset();
}

void DriveManager::Log(const char* text) {
  if (logging_ && log_) log_->WriteLine(text);
}

bool DriveManager::Initialize(bool logging, DiscLogFile* log, bool forceAspi) {
  logging_ = logging;
  log_ = log;
  force_aspi_ = forceAspi;
  if (!InitializeBus()) {
    Log("DriveManager - Initialize Bus Failed.");
    return false;
  }
  initialized_ = true;
  return true;
}

bool DriveManager::InitializeBus() {
  drives_.clear();
  if (os_.kind == 1) return false;
  char line[256];
  std::snprintf(line, sizeof line, "Tamberly Log Version - %s", library_version);
  Log(line);
  std::snprintf(line, sizeof line, "Windows Version - Windows 2000/XP: Major: %d: Minor: %d Build: %d",
                os_.major, os_.minor, os_.build);
  Log(line);
  transport_ = std::make_unique<DiscTransport>();
  if (!transport_->Initialize(log_)) {
    transport_.reset();
    return false;
  }
  // Finding no drive is still success: the result tells only whether the transport started.
  EnumerateByLetter();
  return true;
}

void DriveManager::EnumerateByLetter() {
  char line[128];
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    fs::drive_entry entry;
    if (!fs::find_drive(char16_t(letter), entry) || entry.kind != fs::kind_cdrom) continue;
    std::snprintf(line, sizeof line, "CDController Drive Found - %c:", letter);
    Log(line);
    PreparedDrive prepared;
    prepared.SetLogging(logging_);
    if (!prepared.Initialize(transport_.get(), letter, log_)) {
      std::snprintf(line, sizeof line, "CDController Drive Init Failed - %c:", letter);
      Log(line);
      Log(kDashLine);
      continue;
    }
    std::snprintf(line, sizeof line, "CDController Drive Initialized - %c:", letter);
    Log(line);
    Log(kDashLine);
    // A null choice leaves the drive out, so an index counts kept drives, not letters.
    if (auto drive = SelectWriter(prepared)) drives_.push_back(std::move(drive));
  }
}

// The manager keeps ownership; the pointer dies with the next Initialize, which clears the list.
CCDDrive* DriveManager::GetDrive(uint16_t index) const {
  return index < drives_.size() ? drives_[index].get() : nullptr;
}

void DriveManager::RefreshDevice(CCDDrive* drive) {
  if (drive && transport_) {
    DriveAddress address = drive->Address();
    transport_->RefreshDevice(address);
  }
}

}  // namespace qr::disc
