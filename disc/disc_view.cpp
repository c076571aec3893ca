#include "disc/disc_view.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "disc/cd_drive.h"
#include "disc/import_iso_track.h"
#include "disc/iso_entry.h"
#include "disc/iso_image_builder.h"
#include "foundation/unistr.h"
#include "platform/fs/drive_map.h"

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

bool extract_file(CCDDrive& drive, const CIsoFile& file, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<uint8_t> buffer(size_t(blocks_per_read) * block);
  uint64_t left = file.size;
  uint32_t address = file.extent;
  while (left > 0) {
    const uint32_t blocks = uint32_t(std::min<uint64_t>((left + block - 1) / block, blocks_per_read));
    if (!drive.ReadData(address, blocks, buffer.data(), size_t(blocks) * block)) return false;
    const size_t n = size_t(std::min<uint64_t>(left, uint64_t(blocks) * block));
    out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(n));
    left -= n;
    address += blocks;
  }
  out.close();
  ::chmod(path.c_str(), 0444);
  return bool(out);
}

bool extract_directory(CCDDrive& drive, const CIsoDirectory& dir, const std::string& folder) {
  bool ok = true;
  for (const CIsoEntry* child : dir.children()) {
    // The view is the disc's Joliet tree, which lists no link, pipe or device.
    if (!child->in_joliet()) continue;
    const std::string name = entry_name(*child);
    if (!safe_name(name)) continue;
    const std::string path = folder + "/" + name;
    if (child->is_directory) {
      std::filesystem::create_directory(path);
      ok = extract_directory(drive, static_cast<const CIsoDirectory&>(*child), path) && ok;
    } else {
      ok = extract_file(drive, static_cast<const CIsoFile&>(*child), path) && ok;
    }
  }
  return ok;
}

void empty_folder(const std::string& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

std::string DiscView::Folder(char letter) {
  fs::drive_entry entry;
  if (!fs::find_drive(char16_t(letter), entry)) return {};
  return entry.folder;
}

bool DiscView::Refresh(CCDDrive& drive) {
  const std::string folder = Folder(drive.GetLetter());
  if (folder.empty()) return false;
  empty_folder(folder);
  uint32_t start = 0;
  if (!drive.ReadDiscInfo() || !newest_session(drive, start)) return true;
  CIsoImageBuilder image;
  CImportISOTrack importer;
  if (!importer.ImportFromDisc(&drive, start, &image, true) &&
      !importer.ImportFromDisc(&drive, start, &image, false))
    return true;  // not a data session of ours: nothing to show
  return extract_directory(drive, image.Root(), folder);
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
