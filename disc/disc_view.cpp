#include "disc/disc_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "disc/cd_drive.h"
#include "disc/import_iso_track.h"
#include "disc/iso_entry.h"
#include "disc/iso_image_builder.h"
#include "foundation/unistr.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/guarded_open.h"
#include "platform/os/whole_write.h"
#include "platform/security/reader_acl.h"
#include "platform/security/thread_identity.h"

namespace qr::disc {

namespace {

constexpr uint32_t block = 2048;
constexpr uint32_t blocks_per_read = 32;
constexpr uint32_t descriptor_block = 16;

// Where the newest data session starts; false for a disc without one.
bool newest_session(CCDDrive& drive, uint32_t& start) {
  if (!drive.ReadTableOfContents()) return false;
  const TocRecord& toc = drive.GetTocRecord();
  const int last = toc.GetLastTrack();
  if (last < 1 || toc.IsAudioTrack(last)) return false;
  start = toc.GetTrackStart(last);
  return true;
}

std::string entry_name(const CIsoEntry& entry) {
  if (!entry.joliet_name.empty()) return unistr(std::u16string_view(entry.joliet_name)).utf8();
  return entry.iso_name;
}

// A name from the disc must stay a single component of the folder.
bool safe_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// A descriptor closed when it goes out of scope.
class held_fd {
 public:
  explicit held_fd(int fd) : fd_(fd) {}
  held_fd(const held_fd&) = delete;
  held_fd& operator=(const held_fd&) = delete;
  ~held_fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// What the view makes, and the view's folder itself: the process's own, which nobody else
// may write, reached without following a link.
fs::entry_rule own(fs::entry_kind kind) {
  fs::entry_rule rule;
  rule.kind = kind;
  rule.owner = ::geteuid();
  rule.owner_writes_alone = true;
  rule.single_link = kind == fs::entry_kind::file;
  return rule;
}

// The entry reads in the view as the disc records it (root's, 0444 or 0555, where it records
// nothing): a mounted disc would show the same, and one user's private file on a disc stays
// hers. The copy stays the process's own, so no one it lets read it can change it.
bool show_as_recorded(int fd, const CIsoEntry& entry) {
  const rr::kept_entries* kept = entry.kept.get();
  const uint32_t mode = kept                 ? kept->mode
                        : entry.is_directory ? rr::default_folder_mode
                                             : rr::default_file_mode;
  return sec::grant_recorded_access(fd, kept ? kept->owner : 0, kept ? kept->group : 0, mode) ==
         sec::result::ok;
}

bool extract_file(CCDDrive& drive, const CIsoFile& file, int folder, const std::string& name) {
  fs::guard_result why;
  const held_fd out(fs::guarded_openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC,
                                       own(fs::entry_kind::file), why, 0600));
  if (out.get() < 0) return false;
  std::vector<uint8_t> buffer(size_t(blocks_per_read) * block);
  uint64_t left = file.size;
  uint32_t address = file.extent;
  while (left > 0) {
    const uint32_t blocks = uint32_t(std::min<uint64_t>((left + block - 1) / block, blocks_per_read));
    if (!drive.ReadData(address, blocks, buffer.data(), size_t(blocks) * block)) return false;
    const size_t n = size_t(std::min<uint64_t>(left, uint64_t(blocks) * block));
    if (!os::write_whole(out.get(), buffer.data(), n)) return false;
    left -= n;
    address += blocks;
  }
  return show_as_recorded(out.get(), file);
}

bool extract_directory(CCDDrive& drive, const CIsoDirectory& dir, int folder) {
  bool ok = true;
  for (const CIsoEntry* child : dir.children()) {
    // The view is the disc's Joliet tree, which lists no link, pipe or device.
    if (!child->in_joliet()) continue;
    const std::string name = entry_name(*child);
    if (!safe_name(name)) continue;
    if (child->is_directory) {
      fs::guard_result why;
      const held_fd below(
          fs::guarded_make_folder(folder, name, 0700, own(fs::entry_kind::folder), why));
      ok = below.get() >= 0 &&
           extract_directory(drive, static_cast<const CIsoDirectory&>(*child), below.get()) &&
           show_as_recorded(below.get(), *child) && ok;
    } else {
      ok = extract_file(drive, static_cast<const CIsoFile&>(*child), folder, name) && ok;
    }
  }
  return ok;
}

}  // namespace

std::string DiscView::Folder(char letter) {
  fs::drive_entry entry;
  if (!fs::find_drive(char16_t(letter), entry)) return {};
  return entry.folder;
}

bool DiscView::Refresh(CCDDrive& drive) {
  // The view is the service's, whoever's write or load asks for it (a job's thread acts as
  // its user, who may not write there).
  const sec::service_scope as_service;
  const std::string folder = Folder(drive.GetLetter());
  if (folder.empty()) return false;
  // Whatever stands at the folder's path is refused unless it is the process's own folder,
  // reached without a link: a link put there would have the view emptied and filled wherever
  // it led.
  fs::guard_result why;
  const held_fd view(fs::guarded_open(folder, O_RDONLY | O_DIRECTORY,
                                      own(fs::entry_kind::folder), why));
  if (view.get() < 0) return false;
  fs::remove_entries(view.get(), [](const std::string&, const struct stat&) { return true; });
  uint32_t start = 0;
  if (!drive.ReadDiscInfo() || !newest_session(drive, start)) return true;
  CIsoImageBuilder image;
  CImportISOTrack importer;
  if (!importer.ImportFromDisc(&drive, start, &image, true) &&
      !importer.ImportFromDisc(&drive, start, &image, false))
    return true;  // not a data session of ours: nothing to show
  return extract_directory(drive, image.Root(), view.get());
}

bool DiscView::VolumeBytes(CCDDrive& drive, uint64_t& bytes) {
  uint32_t start = 0;
  if (!newest_session(drive, start)) return false;
  std::vector<uint8_t> descriptor(block);
  if (!drive.ReadData(start + descriptor_block, 1, descriptor.data(), descriptor.size()) ||
      descriptor[0] != 1 || std::string(reinterpret_cast<char*>(&descriptor[1]), 5) != "CD001")
    return false;
  const uint32_t volume = uint32_t(descriptor[80]) | uint32_t(descriptor[81]) << 8 |
                          uint32_t(descriptor[82]) << 16 | uint32_t(descriptor[83]) << 24;
  bytes = uint64_t(volume) * block;
  return true;
}

}  // namespace qr::disc
