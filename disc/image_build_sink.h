#pragma once
// ImageBuildSink: what the image builder tells its owner about changes of the image.

namespace qr::disc {

class CIsoEntry;

class ImageBuildSink {
 public:
  virtual ~ImageBuildSink() = default;
  virtual void EntryAdded(CIsoEntry& entry) = 0;
  virtual void EntryRemoved(CIsoEntry& entry) = 0;
  // The entry's previous key is set while these two run.
  virtual void EntryRenamed(CIsoEntry& entry) = 0;
  virtual void PathChanged(CIsoEntry& entry) = 0;
  virtual void EntryListed(CIsoEntry& entry) = 0;
  // Whether a new file may replace an imported one of the same key.
  virtual bool ConfirmReplace(CIsoEntry& entry) = 0;
  virtual void ImageReset() = 0;
};

}  // namespace qr::disc
