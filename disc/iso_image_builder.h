#pragma once
// CIsoImageBuilder: a data disc image built from files and folders of the local disks: an
// ISO 9660 hierarchy, a Joliet hierarchy beside it and, on request, an El Torito boot entry.
//
// The builder holds no file data, only a tree of entries with their addresses. It is a track:
// Open writes the metadata blocks (system area, descriptors, directories, path tables, boot
// catalog) into the image cache file, and Read then streams that file, the boot image and
// every new file (and every earlier one written again) in layout order, then the trailing
// zero blocks. Addresses are absolute: they include the initial address a track-at-once
// writer sets for a later session. The layout is final when the write starts: CheckSources
// (and, over a disc's import, CarryEarlierData) come before the track's length is taken.
//
// Threads: edits run on the owner's thread; Open, Read and Close run on the ring buffer's
// fill thread during a write, and the owner must not edit the image meanwhile.
//
// Defaults the builder chooses itself: the Joliet hierarchy is on, the ISO tree carries Rock
// Ridge entries (rock_ridge.h), 8.3 names are off, and each file keeps its own last-write time (a
// backup disc should show when its files last changed, not when the disc was burnt).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "disc/image_build_sink.h"
#include "disc/import_drive.h"
#include "disc/iso_entry.h"
#include "disc/iso_format.h"
#include "disc/iso_names.h"
#include "disc/iso_records.h"
#include "disc/track.h"
#include "platform/fs/file_status.h"

namespace qr::disc {

class header_writer;

// The counters of a layout, named as the diagnostic dump names them.
struct iso_counters {
  uint32_t m_dwInitialLBA = 0;
  uint32_t m_dwNextLBA = 0;
  uint32_t m_dwPVPathTableSizeBytes = 0;
  uint32_t m_dwPVLPathTableLBA = 0;
  uint32_t m_dwPVMPathTableLBA = 0;
  uint32_t m_dwSVPathTableSizeBytes = 0;
  uint32_t m_dwSVLPathTableLBA = 0;
  uint32_t m_dwSVMPathTableLBA = 0;
  uint32_t m_nDirectoryTreeDepth = 0;
  uint32_t m_dwTotalFileSizeBlocks = 0;
  uint32_t m_dwPVVolumeSpaceSize = 0;
  uint32_t m_dwSVVolumeSpaceSize = 0;
  uint32_t m_dwFileCount = 0;
  uint32_t m_dwDirCount = 0;
};

class CIsoImageBuilder : public CTrack {
 public:
  // Identifier texts, in the order of the descriptor fields.
  enum identifier : int {
    system_id, volume_id, volume_set_id, publisher_id, data_preparer_id, application_id,
    copyright_file_id, abstract_file_id, bibliographic_file_id,
  };

  CIsoImageBuilder();
  ~CIsoImageBuilder() override;

  // Empties the image: only the root stays; identifiers, dates, boot settings and counters
  // return to their defaults.
  bool Reset();

  void SetSystemId(const std::string& text) { ids_[system_id] = text; }
  void SetVolumeId(const std::string& text) { ids_[volume_id] = text; }
  void SetVolumeSetId(const std::string& text) { ids_[volume_set_id] = text; }
  void SetPublisherId(const std::string& text) { ids_[publisher_id] = text; }
  void SetDataPreparerId(const std::string& text) { ids_[data_preparer_id] = text; }
  void SetApplicationId(const std::string& text) { ids_[application_id] = text; }
  void SetCopyrightFileId(const std::string& text) { ids_[copyright_file_id] = text; }
  void SetAbstractFileId(const std::string& text) { ids_[abstract_file_id] = text; }
  void SetBibliographicFileId(const std::string& text) { ids_[bibliographic_file_id] = text; }
  const std::string& Identifier(identifier which) const { return ids_[which]; }

  // Adds the file `source` (a Windows path) as `destination` ("\dir\name.ext"); an empty
  // source makes the destination's folder chain. False for a missing, linked, folder or
  // 4 GiB source, a destination that names a folder or has a file in its chain, or a
  // destination of a new file already in the image. A new file replaces an imported one once
  // the sink agrees.
  bool InsertItem(const std::string& source, const std::string& destination);
  // Adds everything below the folder of `pattern` ("...\*.*") under `destination`, then lays
  // out; symbolic links are skipped, never followed. Failing items are skipped, each noted in
  // LeftOut with why; true.
  bool InsertFolder(const std::string& pattern, const std::string& destination);
  // Files added from now on are listed, looked at and read with `reader`'s rights (none: the
  // process's own); the caller holds that identity on its thread while it adds them.
  void SetReader(item_reader reader) { reader_ = std::move(reader); }
  // What inserted folders held that the image leaves out. Reading the image reports each as
  // an unreadable item with its reason, so a write names everything the disc lacks.
  struct left_out_item {
    std::string source;
    std::string reason;
  };
  const std::vector<left_out_item>& LeftOut() const { return left_out_; }
  // Removes a file, or a folder with all below it, then lays out; false for an unknown key.
  bool RemoveItem(const std::string& destination);
  bool RenameFile(const std::string& destination, const std::string& new_name);
  bool RenameDirectory(const std::string& destination, const std::string& new_name);
  bool HasDirectory(const std::string& path) const { return FindDirectory(path) != nullptr; }
  bool HasFile(const std::string& path) const { return FindFile(path) != nullptr; }
  CIsoFile* FindFile(const std::string& path) const;
  CIsoDirectory* FindDirectory(const std::string& path) const;
  // Reports each child of a folder to the build sink; false for an unknown folder.
  bool ListDirectory(const std::string& path);
  // Drops any boot image, then (enable) takes `path` as the new one. False when the file is
  // missing, a folder, a link or 4 GiB or more (the image then has no boot entry).
  bool SetBootImage(bool enable, const std::string& path);
  // A file of an earlier session (its data stays where `extent` points); false when the
  // path cannot be placed or its key is taken.
  bool AddImportedFile(const std::string& path, int64_t time, uint32_t size, uint32_t extent,
                       bool hidden);
  // An item of an earlier session as the import found it: a file, or with Rock Ridge a link,
  // a pipe, a device or a socket, each with what the entries said of it.
  struct imported_item {
    int64_t time = 0;
    uint32_t size = 0;
    uint32_t extent = 0;
    bool hidden = false;
    std::unique_ptr<rr::kept_entries> kept;
  };
  // Not added, with why in `why`: it cannot be placed (its path is taken or blocked), or it
  // can, but this session cannot hold it as it was.
  enum class import_result { added, not_placed, not_held };
  import_result AddImportedItem(const std::string& path, imported_item item, std::string& why);
  // A folder of an earlier session with the folders above it ("\" is the root): it takes
  // the time and the kept entries; false when it cannot be placed.
  bool AddImportedFolder(const std::string& path, int64_t time,
                         std::unique_ptr<rr::kept_entries> kept);
  // Where an earlier session's data can be read while this image is read: the image file the
  // import read it from. A disc's is read before the write instead (CarryEarlierData).
  void SetEarlierSessionImage(const std::string& path) { earlier_image_ = path; }
  // Reads from the drive the data of every imported file this session writes again (see
  // CIsoFile::carried) into private files beside the image cache file, which Close deletes.
  // Before a write over a disc's import, while the drive still reads; false when some data
  // could not be read (that file then stays where it was, and the write names it).
  bool CarryEarlierData(ImportDrive& drive);
  // Before a write: looks at every new file again. One that changed since it was added
  // (another size, another file at its path) is laid out as it is now and named in Changed();
  // one that is gone or no longer a file is left out and named in LeftOut(). Then lays out.
  void CheckSources();
  const std::vector<left_out_item>& Changed() const { return changed_items_; }

  void SetXA(bool on);
  void SetInitialLBA(uint32_t address) { counters_.m_dwInitialLBA = address; }
  bool SetBuildSink(ImageBuildSink* sink);
  void SetJoliet(bool on) { joliet_ = on; }
  bool GetJoliet() const { return joliet_; }
  void SetRockRidge(bool on) { rock_ridge_ = on; }
  void SetShortNames(bool on) { rules_.short_names = on; }
  void SetVersionSuffix(bool on) { rules_.version_suffix = on; }
  void SetFileTimes(bool on) { file_times_ = on; }
  iso::boot_entry& BootSettings() { return boot_; }
  bool BootPresent() const { return boot_present_; }
  // Where Open writes the metadata blocks (a private file, deleted by Close).
  void SetImageCacheFile(const std::string& path) { image_cache_file_ = path; }
  const std::string& ImageCacheFile() const { return image_cache_file_; }
  void SetDate(int which, int64_t instant) { dates_[which] = instant; }

  // Computes every address; returns the track length in blocks, or 0 when the image holds no
  // file and no folder below the root.
  uint32_t Layout(bool assign_file_addresses);
  const iso_counters& Counters() const { return counters_; }
  // After a layout: a folder with subfolders whose path table number is past what the
  // tables' 16-bit parent fields hold, or none. The image cannot be written while there is
  // one (Open fails and reports it by its key).
  const CIsoDirectory* UnreachableParent() const;
  uint32_t TrailingFill() const { return trailing_fill_; }
  uint32_t BootCatalogAddress() const { return boot_catalog_; }
  CIsoDirectory& Root() { return *root_; }
  const CIsoFile& BootImage() const { return *boot_image_; }

  bool Open(const std::string& source_name) override;
  size_t Read(uint8_t* buffer, size_t n, bool& stop) override;
  bool Close() override;

 private:
  // The file's or folder's state on disk, or false when it cannot be used.
  struct source_facts {
    uint32_t size = 0;
    int64_t written = 0;
    int64_t created = 0;
    uint64_t id = 0;
    bool hidden = false;
    uint32_t mode = 0;  // the POSIX mode, owner and group
    uint32_t owner = 0;
    uint32_t group = 0;
  };
  // Why not, in `why`, when a reason is wanted.
  bool usable_source(const std::string& path, source_facts& facts,
                     std::string* why = nullptr) const;
  void take_host_access(CIsoDirectory& dir, const fs::file_status& status);
  // InsertItem, saying why a source is not added; `why` stays empty when the destination
  // already holds that very source.
  bool insert_item(const std::string& source, const std::string& destination, std::string& why);
  void leave_out(const std::string& source, const std::string& why) {
    left_out_.push_back({source, why});
  }
  // CheckSources for one new file (or the boot image): false when it is to be left out.
  bool check_source(CIsoFile& file);
  // The data a file written again comes from; files without any stay where they were.
  void settle_carried();
  void update_carried(CIsoFile& file);
  void adopt_imported(std::unique_ptr<CIsoFile> owned, CIsoDirectory& parent,
                      const split_path& parts);
  void delete_staged();

  CIsoDirectory* MakeDirectories(const std::string& path);
  CIsoDirectory* AddDirectory(const std::string& key, const std::string& name,
                              CIsoDirectory& parent);
  bool AddFile(const std::string& source, const std::string& key, const std::string& name,
               CIsoDirectory& parent, const std::string& extension);
  void insert_folder(const std::string& folder, const std::string& destination);
  void name_entry(CIsoEntry& entry, const std::string& name, const std::string& extension);
  void hold_entry(std::unique_ptr<CIsoEntry> owned);
  std::unique_ptr<CIsoEntry> release_entry(const CIsoEntry& entry);
  // An earlier file whose Rock Ridge entries need a continuation area under its ISO name gets
  // an 8.3 one when all of them then fit in its record.
  void fit_earlier_record(CIsoFile& file, const std::string& name, const std::string& extension);
  void remove_entry(CIsoEntry& entry, bool from_parent);
  void rekey_descendants(CIsoDirectory& dir);
  // A folder's children came, went or were renamed; a folder itself came, went or was renamed.
  void children_changed(CIsoDirectory& dir) { changed_.insert(&dir); }
  void folder_changed(CIsoDirectory& dir);

  // Layout steps.
  void measure_entry(CIsoEntry& entry);
  void measure_changed_directories();
  void measure_directory(CIsoDirectory& dir, hierarchy h);
  void order_directories(hierarchy h);
  void number_directories(hierarchy h);
  void place_directories(hierarchy h);
  void assign_path_tables(hierarchy h);
  void assign_files();
  void round_volume_size();

  // The header file.
  bool WriteHeaderFile();
  void copy_to_head(uint32_t block_index, const uint8_t* block);
  std::vector<uint8_t> root_record(hierarchy h) const;
  iso::descriptor_fields descriptor(hierarchy h, const uint8_t* root) const;
  void fill_directory_record(const CIsoEntry& entry, hierarchy h, bool as_dot, bool as_dotdot,
                             iso::record_fields& out) const;
  // One folder's records and continuation areas (not those of its subfolders).
  void write_directory(header_writer& out, const CIsoDirectory& dir, hierarchy h) const;
  // Rock Ridge: whether a hierarchy's records carry the entries, and the bytes of a folder's
  // "." and ".." records.
  bool rock_ridge(hierarchy h) const { return rock_ridge_ && h == hierarchy::iso; }
  uint32_t dot_records_length(const CIsoDirectory& dir, hierarchy h) const;
  void write_path_tables(header_writer& out, hierarchy h) const;

  // The image stream.
  bool open_item(size_t index);
  void close_item(CIsoFile& item);

  std::unique_ptr<CIsoDirectory> root_;
  std::map<std::string, CIsoDirectory*> directories_;          // every folder, root included
  // Every entry but the root, by a view of its own key: a key is held once, however long.
  // Entries come in and go out through hold_entry and release_entry; an entry's key changes
  // only while it is out.
  std::map<std::string_view, std::unique_ptr<CIsoEntry>> entries_;
  std::unique_ptr<CIsoFile> header_entry_;  // stands for the metadata blocks
  std::unique_ptr<CIsoFile> boot_image_;    // in no folder: no record, no names
  std::vector<CIsoFile*> write_list_;
  std::vector<left_out_item> left_out_;
  std::vector<left_out_item> changed_items_;
  std::string earlier_image_;
  item_reader reader_;
  std::vector<std::string> staged_;  // private copies of earlier data (CarryEarlierData)

  std::string ids_[9];
  int64_t dates_[4] = {0, 0, 0, 0};
  iso::boot_entry boot_;
  std::string boot_path_;
  bool boot_present_ = false;
  uint32_t boot_catalog_ = 0;
  bool joliet_ = true;
  bool rock_ridge_ = true;
  name_rules rules_;
  bool file_times_ = true;
  bool xa_ = false;
  iso_counters counters_;
  uint32_t trailing_fill_ = iso::trailing_blocks;
  std::string image_cache_file_;
  ImageBuildSink* build_sink_ = nullptr;

  // What a layout of one hierarchy found, kept so that the next one redoes only what changed:
  // a layout after each removal then costs the folders that changed, not the whole tree.
  struct hierarchy_layout {
    std::vector<CIsoDirectory*> order;  // every folder, depth first, subfolders by name
    uint32_t path_table_bytes = 0;
    uint32_t directory_blocks = 0;  // records and continuation areas of every folder
    uint32_t first_extent = 0;      // where the first folder went
    bool placed = false;            // each folder's extent follows from `first_extent`
    const CIsoDirectory* unreachable_parent = nullptr;  // the first, in number order
  };
  // What record lengths depend on besides the names.
  struct record_rules {
    bool version_suffix = true;
    bool rock_ridge = true;
    bool joliet = true;
    bool operator==(const record_rules&) const = default;
  };
  hierarchy_layout laid_out_[2];
  std::unordered_set<CIsoDirectory*> changed_;  // folders to measure again
  bool folders_changed_ = true;                 // orders and path numbers to make again
  std::optional<record_rules> measured_with_;   // none: every folder to measure again

  // Read state.
  size_t cursor_ = 0;
  uint64_t item_bytes_ = 0;
  uint64_t pending_zeros_ = 0;  // padding of the item just finished
  uint64_t fill_done_ = 0;
  bool item_open_ = false;
  bool item_readable_ = false;  // the item being read could be opened
};

}  // namespace qr::disc
