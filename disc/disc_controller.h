#pragma once
// CDiscController: the one disc controller of a process behind ZOvEv. It owns the drive list,
// the image being built, the track list handed to the writer, the multisession importer and
// the status listener.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "disc/cd_writer.h"
#include "disc/disc_log_file.h"
#include "disc/disc_status_listener.h"
#include "disc/drive_manager.h"
#include "disc/image_file_track.h"
#include "disc/import_iso_track.h"
#include "disc/iso_image_builder.h"
#include "disc/track_list.h"
#include "platform/sync/event.h"

namespace qr::disc {

// Which event of the controller.
enum class disc_event { write, erase, cancel };

class CDiscController {
 public:
  static CDiscController& Instance();

  bool Init();
  DiscStatusListener& Listener() { return listener_; }
  DriveManager& Drives() { return drives_; }
  CCDDrive* Current() const { return current_; }
  CCDWriter* CurrentWriter() const { return dynamic_cast<CCDWriter*>(current_); }
  CCDDrive* Drive(int index) const;
  bool OpenDrive(int index);

  // An operation runs on a writer of this process: the image must stay as it is.
  bool Busy() const;
  CIsoImageBuilder& Image() { return image_; }
  CImageFileTrack& FileTrack() { return file_track_; }
  CTrackList& Tracks() { return tracks_; }
  CImportISOTrack& Importer() { return importer_; }
  void SetFileTrackChosen(bool on) { file_track_chosen_ = on; }
  bool FileTrackChosen() const { return file_track_chosen_; }

  // Creates the named event of an operation (auto-reset, not set) and keeps it.
  sync::event CreateEvent(disc_event which);
  // Waits for the event and closes it; at once when none was made.
  void Wait(disc_event which);

  void SetMediaChangedHook(std::function<void(char)> hook);
  // Refreshes the drive and its letter's view of the disc, then tells the hook.
  void MediaChanged();
  // The image cache file in `folder` (its Windows form), or in the library's folder as the
  // drive map now names it when `folder` is empty.
  void RefreshCacheFile(const std::string& folder = std::string());

 private:
  CDiscController() = default;
  sync::event& event(disc_event which);

  CCDDrive* current_ = nullptr;
  CIsoImageBuilder image_;
  CImageFileTrack file_track_;
  CTrackList tracks_;
  CImportISOTrack importer_;
  DriveManager drives_;
  DiscLogFile log_;
  int current_index_ = -1;
  DiscStatusListener listener_;
  bool initialized_ = false;
  bool file_track_chosen_ = false;
  std::mutex lock_;
  sync::event write_, erase_, cancel_;
  std::function<void(char)> media_changed_;
};

}  // namespace qr::disc
