#include "disc/zovev.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "disc/disc_controller.h"
#include "disc/disc_view.h"
#include "disc/item_reader.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "foundation/ansistr.h"
#include "foundation/unistr.h"

namespace qr::disc {

namespace {

constexpr uint32_t erase_seconds = 1800;
constexpr double dvd_capacity = 4702989189.12;
constexpr int64_t dvd_capacity_bytes = 4702989189;
constexpr uint32_t block = 2048;
constexpr double cd_speed_unit = 176, dvd_speed_unit = 1380;

CDiscController& controller() { return CDiscController::Instance(); }

uint8_t media_of(CCDDrive& drive) {
  drive.ReadDiscInfo();
  return drive.GetDiscInfoRecord().media;
}

// A change to the image while a write or an erase runs is refused, and says so: the caller
// must not take the image for what it asked.
bool busy_refusal(CDiscController& c, const std::string& what) {
  if (!c.Busy()) return false;
  const std::string text = what + ": a write or an erase is still running on the drive.";
  c.Listener().SetStatusText(text);
  c.Listener().Tell(disc_message_kind::refused, text);
  return true;
}

bool is_cd_or_unknown(uint8_t media) {
  return media == media_cd_rw || media == media_unknown || media == media_cd_r;
}

void copy_text(const std::string& text, char* out) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::memcpy(out, t.c_str(), t.size() + 1);
}

}  // namespace

ZOvEv::ZOvEv() {
  CDiscController& c = controller();
  c.Init();
  status_ = nullptr;
  c.Listener().SetLastWriteStatus(last_write_none);
}

bool ZOvEv::Init() { return controller().Init(); }

std::string ZOvEv::EventName(const char* base) {
  return std::string(base) + "." + std::to_string(::getpid());
}

_QRCD_STATUS ZOvEv::GetStatus() const { return controller().Listener().Snapshot(); }

void ZOvEv::SetStatusText(const char* text) {
  controller().Listener().SetStatusText(text ? text : "");
}

void ZOvEv::SetMessageHook(std::function<void(const disc_message&)> hook) {
  controller().Listener().SetMessageHook(std::move(hook));
}

std::shared_ptr<const std::vector<disc_message>> ZOvEv::Messages() const { return controller().Listener().Messages(); }

void ZOvEv::SetWriteEndHook(std::function<void(const _QRCD_STATUS&)> hook) {
  controller().Listener().SetWriteEndHook(std::move(hook));
}

void ZOvEv::SetMediaChangedHook(std::function<void(char)> hook) {
  controller().SetMediaChangedHook(std::move(hook));
}

int ZOvEv::GetDriveCount() { return controller().Drives().GetDriveCount(); }

void ZOvEv::GetDriveName(int drive, char* out) {
  if (CCDDrive* d = controller().Drive(drive)) copy_text(d->GetProduct(), out);
}

void ZOvEv::GetDriveVendor(int drive, char* out) {
  if (CCDDrive* d = controller().Drive(drive)) copy_text(d->GetVendor(), out);
}

void ZOvEv::GetDriveLetter(int drive, char* out) {
  if (CCDDrive* d = drive < 0 ? controller().Current() : controller().Drive(drive)) {
    out[0] = d->GetLetter();
    out[1] = 0;
  }
}

bool ZOvEv::OpenDrive(int drive) { return controller().OpenDrive(drive); }

bool ZOvEv::IsMediaLoaded() {
  CCDDrive* d = controller().Current();
  if (!d) return false;
  int info[48] = {};
  GetDiscInfo(-1, info);
  return !(info[41] == 1 && info[28] == 1);
}

bool ZOvEv::WaitForDriveReady(unsigned long polls) {
  CCDDrive* d = controller().Current();
  if (!d) return false;
  for (unsigned long i = 0; i <= polls; ++i) {
    if (d->IsReady()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

int64_t ZOvEv::GetDiscFreeSpace() {
  CCDDrive* d = controller().Current();
  if (!d) return 0;
  const uint8_t media = media_of(*d);
  uint64_t volume = 0;
  switch (media) {
    case media_dvd_r:
    case media_dvd_rw:
    case media_dvd_plus_r:
      if (!DiscView::VolumeBytes(*d, volume)) volume = 0;
      return int64_t(dvd_capacity - double(volume));
    case media_cd_r:
    case media_cd_rw:
      return int64_t(d->GetFreeBlocks()) * block;
    default: {
      if (!DiscView::VolumeBytes(*d, volume)) return int64_t(d->GetFreeBlocks()) * block;
      uint64_t used = uint64_t(d->ReadCapacity()) * block;
      if (used == 0) used = volume;
      return int64_t(used) - int64_t(volume);
    }
  }
}

int64_t ZOvEv::GetDiscCapacity() {
  CCDDrive* d = controller().Current();
  if (!d) return 0;
  const uint8_t media = media_of(*d);
  if (media == media_dvd_r || media == media_dvd_rw || media == media_dvd_plus_r)
    return dvd_capacity_bytes;
  if (media == media_dvd_plus_rw) {
    const int64_t used = int64_t(d->ReadCapacity()) * block;
    if (used) return used;
    uint64_t volume = 0;
    if (DiscView::VolumeBytes(*d, volume)) return int64_t(volume);
    return GetDiscFreeSpace();
  }
  return GetDiscFreeSpace() + int64_t(d->ReadCapacity()) * block;
}

bool ZOvEv::IsDiscEmpty() {
  CCDDrive* d = controller().Current();
  if (!d) return true;
  const uint8_t media = media_of(*d);
  if (media == media_dvd_ram || media == media_dvd_plus_rw) {
    // A failed read proves nothing: taking the disc for empty would write over its sets.
    uint8_t probe[block] = {};
    if (!d->ReadData(16, 1, probe, sizeof probe)) return false;
    for (int i = 0; i < 5; ++i)
      if (probe[i]) return false;
    return true;
  }
  const DiscInfoRecord& info = d->GetDiscInfoRecord();
  if (info.GetNumberOfSessions() > 1) return false;
  return info.GetLastSessionStatus() == disc_empty;
}

bool ZOvEv::IsDiscReWritable() {
  CCDDrive* d = controller().Current();
  if (!d) return false;
  const uint8_t media = media_of(*d);
  return media == media_dvd_ram || media == media_dvd_rw || media == media_dvd_plus_rw ||
         media == media_cd_rw;
}

bool ZOvEv::EraseDisc(bool quick) {
  CDiscController& c = controller();
  CCDWriter* writer = c.CurrentWriter();
  if (!writer || writer->IsBusy() || c.Busy()) return false;
  writer->ReadDiscInfo();
  // Whoever follows the erase by the record (the service's clients cannot wait on its event)
  // must not take the end of the operation before for this one's: the record tells of the
  // erase from its start.
  c.Listener().SetLastWriteStatus(last_write_none);
  WriterNotice erasing;
  erasing.code = notice_erasing;
  c.Listener().OnWriterStatus(erasing);
  c.Listener().BeginOperation(disc_operation::erase, c.CreateEvent(disc_event::erase));
  if (writer->StartErase(&c.Listener(), quick, erase_seconds)) return true;
  c.Listener().BeginOperation(disc_operation::none, {});
  c.Wait(disc_event::erase);  // never set: closes it
  return false;
}

bool ZOvEv::Busy() { return controller().Busy(); }

int ZOvEv::WaitForErase() {
  controller().Wait(disc_event::erase);
  RefreshMedia();
  return 0;
}

bool ZOvEv::InsertIsoItem(const char* dest, const char* src) {
  CDiscController& c = controller();
  if (!src || c.Busy()) return false;
  if (!dest) {
    const bool ok = c.FileTrack().SetImageFile(src, block);
    c.SetFileTrackChosen(ok);
    return ok;
  }
  fs::result error{};
  const uint32_t attributes = fs::get_file_attributes(unistr(src).c_str(), &error);
  // A missing source is an error: taking it for a folder would leave a set file off the disc.
  if (attributes == fs::invalid_attributes) return false;
  if (attributes & fs::attr_directory)
    return c.Image().InsertFolder(std::string(src) + "\\*.*", dest);
  return c.Image().InsertItem(src, dest);
}

bool ZOvEv::InsertIsoItemAs(const sec::identity& reader, const char* dest, const char* src) {
  CDiscController& c = controller();
  // An image file (no destination) is a track the writer reads as the process: never a
  // caller's.
  if (!dest || !src || c.Busy()) return false;
  const item_reader who = std::make_shared<const sec::identity>(reader);
  const reading_as as(who);
  if (!as.ok()) return false;
  c.Image().SetReader(who);
  const bool added = InsertIsoItem(dest, src);
  c.Image().SetReader(nullptr);
  return added;
}

bool ZOvEv::RemoveIsoItem(const char* dest) {
  CDiscController& c = controller();
  return dest && !c.Busy() && c.Image().RemoveItem(dest);
}

bool ZOvEv::ClearIsoImage() {
  CDiscController& c = controller();
  if (busy_refusal(c, "The image was not cleared")) return false;
  c.Image().Reset();
  c.SetFileTrackChosen(false);
  return true;
}

bool ZOvEv::ImportIso() {
  CDiscController& c = controller();
  CCDDrive* d = c.Current();
  if (!d) return false;
  c.Listener().ClearMessages();
  if (busy_refusal(c, "The disc's last session was not imported")) return false;
  d->WaitForDriveReady(5000);
  d->ReadDiscInfo();
  if (!d->ReadTableOfContents()) return false;
  const TocRecord& toc = d->GetTocRecord();
  const int last = toc.GetLastTrack();
  if (last < 1 || toc.IsAudioTrack(last)) return false;
  CImportISOTrack& importer = c.Importer();
  if (importer.ImportFromDisc(d, toc.GetTrackStart(last), &c.Image(), true)) {
    // What the import could not keep as it was is named, as a write names what it leaves out.
    for (size_t i = 0; i < importer.Notes().size(); ++i)
      c.Listener().Tell(importer.NoteLeavesOut(i) ? disc_message_kind::left_out
                                                  : disc_message_kind::kept_less,
                        importer.Notes()[i]);
    return true;
  }
  // What the import refused is named with why, so the caller knows what the disc holds.
  if (!importer.FailureText().empty()) {
    c.Listener().SetStatusText(importer.FailureText());
    c.Listener().Tell(disc_message_kind::refused, importer.FailureText());
  }
  return false;
}

bool ZOvEv::SetBootable(const char*, int type, const char* imageFile) {
  CDiscController& c = controller();
  if (!c.Current() || !imageFile || c.Busy()) return false;
  CIsoImageBuilder& image = c.Image();
  iso::boot_entry& boot = image.BootSettings();
  if (type == 1 || type == 2) {  // 1.44 MB floppy emulation
    boot.media_type = 2;
    boot.sector_count = 1;
  } else if (type == 3) {
    boot.media_type = 0;
    boot.sector_count = 4;
  } else {
    boot.media_type = 0;
  }
  if (!image.SetBootImage(true, imageFile)) return false;
  image.SetShortNames(type != 3);
  image.SetVersionSuffix(false);
  return true;
}

bool ZOvEv::WriteCD(const char* volumeName, unsigned long speed, bool burnProof,
                    bool closeDisc, bool testWrite) {
  return WriteCDCachedIn(nullptr, volumeName, speed, burnProof, closeDisc, testWrite);
}

bool ZOvEv::WriteCDCachedIn(const char* cacheFolder, const char* volumeName, unsigned long speed,
                            bool burnProof, bool closeDisc, bool testWrite) {
  CDiscController& c = controller();
  CCDWriter* writer = c.CurrentWriter();
  if (!writer || writer->IsBusy() || c.Busy()) return false;
  c.Listener().ClearMessages();
  c.RefreshCacheFile(cacheFolder ? cacheFolder : "");
  CIsoImageBuilder& image = c.Image();
  // A value below 65536 is the number of a string resource: its text is the name.
  if (volumeName) image.SetVolumeId(ansistr(volumeName));
  image.SetJoliet(true);
  if (volumeName) {
    // The layout is final before the write starts (a DVD-R reserves its track by it): files
    // that changed since they were added are laid out as they are now, and an earlier
    // session's files written again are read from the disc while it still reads.
    image.CheckSources();
    image.CarryEarlierData(*writer);
    if (image.Layout(false) == 0) {
      c.Listener().SetStatusText("Nothing to write: the image holds no file and no folder.");
      c.Listener().Tell(disc_message_kind::refused,
                        "Nothing to write: the image holds no file and no folder.");
      return false;
    }
  }
  CTrackList& tracks = c.Tracks();
  tracks.Clear();
  if (volumeName) {
    tracks.InsertTrack(&image, 0);
  } else {
    if (!c.FileTrackChosen()) return false;
    tracks.InsertTrack(&c.FileTrack(), 0);
  }
  if (tracks.GetTrack(1)->GetLength().Frames() == 0) return false;  // nothing to write
  writer->SetWriteSpeed(uint16_t(speed));
  writer->SetTestWrite(testWrite);
  writer->SetCloseDisc(closeDisc);
  writer->SetCloseSession(true);
  writer->SetBurnProof(burnProof);
  // Whoever follows the write by the record must not take the last write's end for its own.
  c.Listener().SetLastWriteStatus(last_write_none);
  c.Listener().BeginOperation(disc_operation::write, c.CreateEvent(disc_event::write));
  if (writer->StartWrite(write_track_at_once, &tracks, &c.Listener())) return true;
  c.Listener().BeginOperation(disc_operation::none, {});
  return false;
}

void ZOvEv::WaitForWrite() { controller().Wait(disc_event::write); }

void ZOvEv::CancelWrite() {
  CDiscController& c = controller();
  sync::event done = c.CreateEvent(disc_event::cancel);
  CCDWriter* writer = c.CurrentWriter();
  if (!writer || !writer->IsBusy()) {
    done.set();  // nothing runs: the cancel is complete
    return;
  }
  c.Listener().BeginCancel(done);
  writer->Cancel();
  if (!writer->IsBusy()) done.set();  // ended meanwhile; its end may have missed the cancel
}

void ZOvEv::WaitForCancel() { controller().Wait(disc_event::cancel); }

int ZOvEv::RefreshMedia() {
  controller().MediaChanged();
  return 0;
}

// The tray stays as it is while a write or an erase runs, whoever asks (the bus refuses the
// same): opening it would end another caller's write. Nothing is said in the status record,
// which tells of that operation; the caller sees Busy().
bool ZOvEv::Eject() {
  CDiscController& c = controller();
  CCDDrive* d = c.Current();
  return d && !c.Busy() && d->Eject(false);
}

bool ZOvEv::Load() {
  CDiscController& c = controller();
  CCDDrive* d = c.Current();
  if (!d || c.Busy() || !d->Load(false)) return false;
  DiscView::Refresh(*d);
  return true;
}

bool ZOvEv::UnlockDrive() {
  CCDDrive* d = controller().Current();
  return d && d->Unlock();
}

bool ZOvEv::IsBurnProofCapable() {
  CCDDrive* d = controller().Current();
  return d && d->HasCapability(cap_underrun_protection);
}

int ZOvEv::GetMaxWriteSpeed(double* speed, unsigned long* kilobytes, int* isDvd) {
  CCDDrive* d = controller().Current();
  if (!d) return -1;
  const uint16_t max = d->QueryMaxWriteSpeed();
  const bool cd = is_cd_or_unknown(d->GetDiscInfoRecord().media);
  if (speed) *speed = max / (cd ? cd_speed_unit : dvd_speed_unit);
  if (isDvd) *isDvd = cd ? 0 : 1;
  if (kilobytes) *kilobytes = max;
  return 0;
}

bool ZOvEv::IsWriter(int drive) {
  CCDDrive* d = controller().Drive(drive);
  if (!d) return false;
  for (int cap : {cap_cd_r_write, cap_cd_rw_write, cap_dvd_r_write, cap_dvd_rw_write,
                  cap_dvd_ram_write, cap_dvd_plus_rw_write})
    if (d->HasCapability(cap)) return true;
  return false;
}

void ZOvEv::GetDriveCaps(int drive, int caps[19]) {
  for (int i = 0; i < 19; ++i) caps[i] = -1;
  CCDDrive* d = controller().Drive(drive);
  if (!d) return;
  static const int numbers[16] = {23, 24, 19, 8, 9, 10, 37, 38, 39, 40, 41, 42, 43, 36, 6, 7};
  for (int i = 0; i < 16; ++i) caps[i] = d->HasCapability(numbers[i]) ? 1 : 0;
  caps[16] = d->QueryMaxWriteSpeed();
  caps[17] = d->GetMaxReadSpeed();
  caps[18] = d->GetBufferSize();
}

void ZOvEv::GetDiscInfo(int drive, int info[48]) {
  for (int i = 25; i <= 46; ++i) info[i] = -1;
  CCDDrive* d = drive < 0 ? controller().Current() : controller().Drive(drive);
  if (!d) {
    info[28] = info[32] = info[41] = info[42] = 1;
    info[47] = 0;
    return;
  }
  const bool read = d->ReadDiscInfo();
  const DiscInfoRecord& r = d->GetDiscInfoRecord();
  const uint8_t status = read ? r.GetDiscStatus() : 255;
  info[status == disc_empty ? 25 : status == disc_appendable ? 26
                                 : status == disc_complete ? 27 : 28] = 1;
  const uint8_t type = read ? r.GetDiscType() : 255;
  info[type == 0x00 ? 29 : type == 0x10 ? 30 : type == 0x20 ? 31 : 32] = 1;
  switch (read ? r.media : uint8_t(media_unknown)) {
    case media_cd_rw: info[33] = 1; break;
    case media_cd_r: info[34] = 1; break;
    case media_dvd_rom: info[35] = 1; break;
    case media_dvd_ram: info[36] = 1; break;
    case media_dvd_r: info[37] = 1; break;
    case media_dvd_rw: info[38] = 1; break;
    case media_dvd_plus_r: info[39] = 1; break;
    case media_dvd_plus_rw: {
      const uint8_t f = r.GetBackgroundFormatStatus();
      info[40] = f <= 3 ? f + 1 : 5;
      break;
    }
    default: info[41] = 1; break;
  }
  const uint8_t session = read ? r.GetLastSessionStatus() : 0;
  info[42 + (session <= 3 ? session : 4)] = 1;
  info[47] = int(int16_t(read ? r.GetNumberOfSessions() : 0));
}

}  // namespace qr::disc
