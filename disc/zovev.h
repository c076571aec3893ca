#pragma once
// ZOvEv: the disc class QrBurn exports to the engine, the service and the desktop program.
// Every method works on the one disc controller of the process; the object only keeps the
// pointer to the status record. Writes and erases run on worker threads: the methods that
// start them answer whether the worker started, and the caller waits for the completion event.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disc/burn_api.h"
#include "disc/disc_message.h"
#include "disc/disc_status.h"
#include "platform/security/identity.h"

namespace qr::disc {

class QR_BURN_API ZOvEv {
 public:
  ZOvEv();
  ZOvEv(const ZOvEv&) = default;
  ZOvEv& operator=(const ZOvEv&) = default;

  bool Init();
  int GetDriveCount();
  void GetDriveName(int drive, char* out);
  void GetDriveVendor(int drive, char* out);
  // A negative `drive` names the drive opened last (as GetDiscInfo takes it).
  void GetDriveLetter(int drive, char* out);
  bool OpenDrive(int drive);
  bool IsMediaLoaded();
  bool WaitForDriveReady(unsigned long polls);
  int64_t GetDiscFreeSpace();
  int64_t GetDiscCapacity();
  bool IsDiscEmpty();
  bool IsDiscReWritable();
  bool EraseDisc(bool quick);
  int WaitForErase();
  // Whether a write or an erase runs now (its worker has not posted its end).
  bool Busy();
  bool InsertIsoItem(const char* dest, const char* src);
  // InsertIsoItem for a file or folder a caller names: it is listed at once, and looked at and
  // read at the write, with `reader`'s rights, never with the process's own. False also when
  // that identity cannot be taken (and the process is not that user) or without a `dest`.
  bool InsertIsoItemAs(const sec::identity& reader, const char* dest, const char* src);
  bool RemoveIsoItem(const char* dest);
  // False, and said with the messages, while a write or an erase runs.
  bool ClearIsoImage();
  bool ImportIso();
  bool SetBootable(const char* unused, int type, const char* imageFile);
  bool WriteCD(const char* volumeName, unsigned long speed, bool burnProof, bool closeDisc,
               bool testWrite);
  // WriteCD with the image's cache file (and the earlier session's data it carries) in
  // `cacheFolder` (a Windows path) rather than in the library's folder: a caller acting as a
  // user, who may not write the library's folder, names a folder of the user's for it.
  bool WriteCDCachedIn(const char* cacheFolder, const char* volumeName, unsigned long speed,
                       bool burnProof, bool closeDisc, bool testWrite);
  void WaitForWrite();
  void CancelWrite();
  void WaitForCancel();
  int RefreshMedia();
  // False, and the tray left as it is, while a write or an erase runs.
  bool Eject();
  bool Load();
  bool UnlockDrive();
  bool IsBurnProofCapable();
  int GetMaxWriteSpeed(double* speed, unsigned long* kilobytes, int* isDvd);
  bool IsWriter(int drive);
  void GetDriveCaps(int drive, int caps[19]);
  void GetDiscInfo(int drive, int info[48]);

  // A copy of the status record, taken under its lock.
  _QRCD_STATUS GetStatus() const;
  // Replaces the status text under the record's lock.
  void SetStatusText(const char* text);
  // Receives the library's messages as they come, on any thread (nothing blocks on them):
  // what a write leaves out or writes as it is now, what an import cannot keep, why a write
  // or an import was refused or failed.
  static void SetMessageHook(std::function<void(const disc_message&)> hook);
  // The messages of the last import or write, in order (a new one clears them). After
  // WaitForWrite they are the write's whole account.
  std::shared_ptr<const std::vector<disc_message>> Messages() const;
  // Runs as a write has ended (done, failed or cancelled), on the writer's thread, with the
  // status record that end left, before anything else can change the record: a caller that
  // serves several users keeps it for the one who wrote.
  static void SetWriteEndHook(std::function<void(const _QRCD_STATUS& record)> hook);
  // Runs after a disc changed (erase, write, load, refresh) with the drive letter.
  static void SetMediaChangedHook(std::function<void(char letter)> hook);
  // The process's name of a completion event ("QrWriteComplete", "QrEraseComplete",
  // "QrCancelComplete"): each process has its own, so processes never end each other's waits.
  static std::string EventName(const char* base);

 private:
  _QRCD_STATUS* status_ = nullptr;
};

}  // namespace qr::disc
