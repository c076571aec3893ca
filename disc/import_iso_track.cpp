#include "disc/import_iso_track.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"
#include "disc/iso_image_builder.h"
#include "disc/iso_names.h"
#include "disc/iso_records.h"
#include "disc/local_stamp.h"
#include "disc/rock_ridge.h"
#include "platform/fs/name_mapping.h"

namespace qr::disc {
namespace {

// Bounds that no genuine disc comes near; they keep a hostile one from making the import
// read or hold without end. A folder's records are bounded by the image itself: each lies
// within it, in blocks no other folder claims, so every block is read once at most.
constexpr uint32_t max_descriptors = 64;
constexpr uint32_t max_path_table_bytes = 8u << 20;
// A folder's path: 128 levels of the longest names Linux folders have (255 bytes), where
// the trees a disc is built from stop far sooner (their host paths at 4,096 bytes).
constexpr size_t max_path_bytes = 128 * 256;
// Every folder's path together: a hostile chain of folders would otherwise cost the square
// of its length; a million folders 1 KiB deep stay within it.
constexpr uint64_t max_all_path_bytes = uint64_t(1) << 30;
// Continuation areas one record's entries may go through.
constexpr int max_continuations = 8;
constexpr uint64_t four_gib = 0x100000000ull;

// A name from the disc may become a key step only when it is one step.
bool usable_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/\0", 3)) == std::string::npos;
}

}  // namespace

bool CImportISOTrack::begin(ImportDrive* drive, CIsoImageBuilder* builder, bool use_joliet,
                            uint32_t session_start) {
  last_error_ = import_running;
  clear_walk();
  relocated_extents_.clear();
  child_links_.clear();
  relocation_folders_.clear();
  unknown_entries_.clear();
  notes_.clear();
  leaves_out_.clear();
  other_descriptor_.clear();
  imported_extents_.clear();
  imported_ends_.clear();
  imported_empty_.clear();
  empty_files_in_.clear();
  other_empty_files_in_.clear();
  left_out_.clear();
  folder_matches_.clear();
  folder_times_.clear();
  merged_missing_.clear();
  merging_ = false;
  rock_ridge_ = false;
  rock_ridge_skip_ = 0;
  continuation_address_ = UINT32_MAX;
  file_mode_ = drive == nullptr;
  drive_ = drive;
  builder_ = builder;
  session_start_ = session_start;
  use_joliet_ = use_joliet;
  if (builder) return true;
  last_error_ = import_bad_arguments;
  return false;
}

void CImportISOTrack::clear_walk() {
  directories_.clear();
  directory_blocks_.clear();
  folder_names_.clear();
  number_of_extent_.clear();
  work_.clear();
  waiting_.clear();
}

bool CImportISOTrack::ImportFromDisc(ImportDrive* drive, uint32_t session_start,
                                     CIsoImageBuilder* builder, bool use_joliet) {
  if (!drive) builder = nullptr;  // both are needed
  return begin(drive, builder, use_joliet, session_start) && run();
}

bool CImportISOTrack::ImportFromFile(const std::string& path, CIsoImageBuilder* builder,
                                     bool use_joliet, uint32_t session_start) {
  if (!begin(nullptr, builder, use_joliet, session_start)) return false;
  image_path_ = path;
  if (!file_.OpenRead(path)) {
    last_error_ = import_open_failed;
    failure_text_ = "The image file " + path + " cannot be opened.";
    return false;
  }
  const bool done = run();
  file_.Close();
  // A file this session writes again is read from the image while the new one is read.
  if (done) builder->SetEarlierSessionImage(path);
  return done;
}

void CImportISOTrack::fail(eImportError code, const std::string& text) {
  failure_text_ = text;
  throw import_failure{code};
}

bool CImportISOTrack::run() {
  last_extent_end_ = 0;
  path_bytes_ = 0;
  failure_text_.clear();
  try {
    ReadVolumeDescriptor();
    ReadPathTable();
    ImportDirectories();
  } catch (const import_failure& failure) {
    last_error_ = failure.code;
    return false;
  }
  merge_other_tree();
  for (const auto& [signature, seen] : unknown_entries_)
    note("Items of the last session carry Rock Ridge entries \"" + signature +
         "\" that this import does not keep (" + std::to_string(seen.first) +
         (seen.first == 1 ? " item: " : " items, the first ") + seen.second +
         "); the new session writes them without these entries.",
         true);
  // Volume sizes were written per session by some writers and as the absolute end by
  // others: the largest reading, and the end of the last file, is where the disc is free.
  const uint64_t end = std::max<uint64_t>({volume_size_, uint64_t(session_start_) + volume_size_,
                                           last_extent_end_});
  builder_->SetImportedVolumeEnd(uint32_t(std::min<uint64_t>(end + 1, UINT32_MAX)));
  return true;
}

void CImportISOTrack::ReadBlock() {
  block_.Clear();
  if (file_mode_) {
    if (!file_.ReadAt(uint64_t(current_) * iso::block_size, block_.data(), iso::block_size))
      fail(import_short_read,
           "Block " + std::to_string(current_) + " of the last session lies past the image's end.");
  } else if (!drive_->ReadData(current_, 1, block_.data(), iso::block_size)) {
    fail(import_drive_read, "Block " + std::to_string(current_) + " of the disc cannot be read.");
  }
  ++current_;
}

void CImportISOTrack::read_head_blocks() {
  byte_buffer& head = builder_->GetHeadBuffer();
  if (!head.Allocate(iso::head_buffer_bytes)) fail(import_no_memory, "No memory is left.");
  if (file_mode_) {
    // A short image leaves the rest of the head zero.
    size_t got = 0;
    while (got < head.size()) {
      const size_t part = std::min<size_t>(iso::block_size, head.size() - got);
      if (!file_.ReadAt(got, head.data() + got, part)) break;
      got += part;
    }
  } else if (!drive_->ReadData(0, 32, head.data(), head.size())) {
    fail(import_drive_read, "The first blocks of the disc cannot be read.");
  }
  drop_udf_recognition(head);
}

// A UDF bridge's recognition sequence behind the ISO 9660 descriptors would keep UDF readers
// on the earlier session's files once the new session's descriptors are written over the
// disc's first blocks: the new session writes no UDF, so the sequence goes, and the loss is
// named.
void CImportISOTrack::drop_udf_recognition(byte_buffer& head) {
  static const char* const udf_ids[] = {"BEA01", "NSR02", "NSR03", "TEA01", "BOOT2"};
  bool dropped = false;
  for (size_t at = size_t(iso::system_area_blocks) * iso::block_size;
       at + iso::block_size <= head.size(); at += iso::block_size) {
    for (const char* id : udf_ids)
      if (std::memcmp(head.data() + at + 1, id, 5) == 0) {
        std::memset(head.data() + at, 0, iso::block_size);
        dropped = true;
      }
  }
  if (dropped)
    note("The disc's UDF file system is not carried on: the new session has none. Its "
         "recognition is taken off the disc's first blocks, so readers that look for it read "
         "the ISO 9660 and Joliet trees; a reader that finds the earlier UDF anchor anyway (7z) "
         "lists only the files of the session that wrote it.",
         true);
}

void CImportISOTrack::ReadVolumeDescriptor() {
  current_ = session_start_ + iso::system_area_blocks;
  if (!block_.Allocate(iso::block_size)) fail(import_no_memory, "No memory is left.");
  if (!file_mode_)
    for (int i = 0; i < 2; ++i) {
      drive_->WaitForDriveReady(10);
      drive_->ReadDiscInfo();
    }
  // Every descriptor up to the terminator: the primary one is taken when its tree carries
  // Rock Ridge names (each file's own name, whole), else the one asked for.
  std::vector<uint8_t> primary, joliet;
  const uint8_t* d = block_.data();
  for (uint32_t count = 0;; ++count) {
    if (count == max_descriptors)
      fail(import_malformed, "The last session has more than " +
                                 std::to_string(max_descriptors) + " volume descriptors.");
    ReadBlock();
    if (std::memcmp(d + iso::vd::id, iso::standard_id, 5) != 0)
      fail(import_not_iso, "The last session holds no ISO 9660 file system.");
    const uint8_t type = d[iso::vd::type];
    if (type == iso::descriptor_terminator) break;
    if (type == iso::descriptor_boot &&
        std::memcmp(d + 7, iso::el_torito_id, sizeof iso::el_torito_id - 1) == 0)
      note("The last session's El Torito boot record is not kept: the new session names no "
           "boot image, so the disc no longer starts a computer.",
           true);
    if (type == iso::descriptor_primary && primary.empty()) primary.assign(d, d + iso::block_size);
    // Joliet descriptors are type 2 with a UCS-2 escape sequence; other type 2 descriptors
    // are not Joliet.
    if (type == iso::descriptor_supplementary && joliet.empty() &&
        d[iso::vd::escapes] == 0x25 && d[iso::vd::escapes + 1] == 0x2F)
      joliet.assign(d, d + iso::block_size);
  }
  rock_ridge_ = !primary.empty() && tree_has_rock_ridge(primary.data());
  if (rock_ridge_) use_joliet_ = false;
  // The descriptor stays in its own copy: the head blocks and the path table reuse the
  // block buffer.
  const std::vector<uint8_t> descriptor = use_joliet_ ? joliet : primary;
  other_descriptor_ = use_joliet_ ? primary : joliet;
  if (descriptor.empty())
    fail(import_no_descriptor, use_joliet_ ? "The last session has no Joliet descriptor."
                                           : "The last session has no primary descriptor.");
  const uint8_t* v = descriptor.data();
  builder_->Reset();
  read_head_blocks();
  volume_size_ = read_be32(v + iso::vd::space_size_be);
  using id = CIsoImageBuilder::identifier;
  const id order[9] = {id::system_id, id::volume_id, id::volume_set_id, id::publisher_id,
                       id::data_preparer_id, id::application_id, id::copyright_file_id,
                       id::abstract_file_id, id::bibliographic_file_id};
  for (size_t i = 0; i < 9; ++i) {
    const iso::id_field& field = iso::identifier_fields[i];
    const std::string text = decode_text(v + field.offset, field.width);
    switch (order[i]) {
      case id::system_id: builder_->SetSystemId(text); break;
      case id::volume_id: builder_->SetVolumeId(text); break;
      case id::volume_set_id: builder_->SetVolumeSetId(text); break;
      case id::publisher_id: builder_->SetPublisherId(text); break;
      case id::data_preparer_id: builder_->SetDataPreparerId(text); break;
      case id::application_id: builder_->SetApplicationId(text); break;
      case id::copyright_file_id: builder_->SetCopyrightFileId(text); break;
      case id::abstract_file_id: builder_->SetAbstractFileId(text); break;
      case id::bibliographic_file_id: builder_->SetBibliographicFileId(text); break;
    }
  }
  take_tree(v);
}

void CImportISOTrack::take_tree(const uint8_t* v) {
  // Blocks are read into 2048-byte buffers: any other block size cannot be read here.
  if (read_be16(v + iso::vd::logical_block_size_be) != iso::block_size)
    fail(import_malformed, "The last session's blocks are not of 2,048 bytes.");
  path_table_size_ = read_be32(v + iso::vd::path_table_size_be);
  path_table_m_ = read_be32(v + iso::vd::path_table_m);
  if (path_table_size_ == 0 || path_table_m_ == 0)
    fail(import_no_path_table, "The last session's descriptor gives no path table.");
  if (path_table_size_ > max_path_table_bytes)
    fail(import_malformed, "The path table of the last session is larger than " +
                               std::to_string(max_path_table_bytes) + " bytes.");
}

// The other tree is walked as the first was, but adds nothing as it goes: each of its files is
// found among those imported by its data's place (an empty file, which has none of its own, by
// its name), and each of its folders stands for the folder that holds the imported files it
// lists. What only it lists is added once it has been walked whole, in the folder its own
// folder stands for (made when there is none).
void CImportISOTrack::merge_other_tree() {
  if (other_descriptor_.empty()) return;
  const bool chosen_joliet = use_joliet_, chosen_rock_ridge = rock_ridge_;
  const std::string tree = chosen_joliet ? "primary" : "Joliet";
  use_joliet_ = !chosen_joliet;
  rock_ridge_ = false;  // a tree with Rock Ridge entries is the one read first
  merging_ = true;
  clear_walk();
  try {
    take_tree(other_descriptor_.data());
    ReadPathTable();
    ImportDirectories();
    add_merged_files();
  } catch (const import_failure&) {
    note("The " + tree + " tree of the last session cannot be read whole (" + failure_text_ +
             "): what only it lists is not carried into the new session.",
         true);
    failure_text_.clear();
  }
  merging_ = false;
  use_joliet_ = chosen_joliet;
  rock_ridge_ = chosen_rock_ridge;
}

std::string CImportISOTrack::listing_key(const std::string& path) {
  // ISO names end in "." where the file has no extension.
  const bool dot = path.size() > 1 && path.back() == '.' && path[path.size() - 2] != '\\';
  std::string key = dot ? path.substr(0, path.size() - 1) : path;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

void CImportISOTrack::note_imported(const std::string& path, const pending_file& file) {
  if (merging_) return;
  if (file.size > 0) {
    imported_extents_.emplace(file.extent, std::make_pair(file.size, path));
    uint64_t& end = imported_ends_[file.extent];
    end = std::max<uint64_t>(end, file.extent + blocks_for_bytes(file.size, iso::block_size));
  } else {
    imported_empty_.insert(listing_key(path));
    ++empty_files_in_[listing_key(path.substr(0, path.rfind('\\')))];
  }
}

void CImportISOTrack::leave_out(const std::string& path, const std::string& text) {
  note(text, true);
  if (!merging_) left_out_.insert(listing_key(path));
}

void CImportISOTrack::merge_file(const directory_record& dir, pending_file& file) {
  if (file.size == 0) {
    ++other_empty_files_in_[dir.number];
  } else {
    const auto [first, last] = imported_extents_.equal_range(file.extent);
    for (auto it = first; it != last; ++it) {
      if (it->second.first != file.size) continue;
      const std::string& path = it->second.second;
      folder_matches_.emplace(dir.number, path.substr(0, path.rfind('\\')));
      return;
    }
    // Data within an imported file's is that file's, whatever this tree makes of it.
    const uint64_t end = uint64_t(file.extent) + blocks_for_bytes(file.size, iso::block_size);
    const auto holder = imported_ends_.upper_bound(file.extent);
    if (holder != imported_ends_.begin() && std::prev(holder)->second >= end) return;
  }
  merged_missing_.push_back({dir.number, std::move(file)});
}

void CImportISOTrack::add_merged_files() {
  // Folders in number order: a folder's parent comes before it.
  std::map<uint32_t, std::string> stands_for;
  for (const auto& [number, dir] : directories_) {
    const auto match = folder_matches_.find(number);
    if (number == 1)
      stands_for[number] = std::string();
    else if (match != folder_matches_.end())
      stands_for[number] = match->second;
    else
      stands_for[number] = stands_for[dir.parent->number] + "\\" + dir.name;
  }
  // An empty file has no data to be known by, and the trees may name it differently: only as
  // many as this tree lists beyond the other in the folder are added, those named otherwise.
  std::map<uint32_t, int64_t> empty_beyond;
  for (const auto& [number, count] : other_empty_files_in_)
    empty_beyond[number] = int64_t(count) - int64_t(empty_files_in_[listing_key(stands_for[number])]);
  const std::string tree = use_joliet_ ? "Joliet" : "primary";
  for (missing_file& missing : merged_missing_) {
    directory_record place = directories_.at(missing.folder);
    place.full_path = stands_for[missing.folder];
    pending_file& file = missing.file;
    const std::string path = place.full_path + "\\" + file.name;
    // What the first tree named as left out (damaged, of a kind not kept) is not taken from
    // the other.
    const std::string key = listing_key(path);
    if (left_out_.count(key)) continue;
    if (file.size == 0 && (imported_empty_.count(key) || empty_beyond[missing.folder]-- <= 0))
      continue;
    if (builder_->HasFile(path) || builder_->HasDirectory(path)) {
      note("The file " + path + " of the last session's " + tree +
               " tree has the name of another item of its other tree; the new session leaves it "
               "out.",
           true);
      continue;
    }
    if (!place.full_path.empty() && !builder_->HasDirectory(place.full_path) &&
        !builder_->AddImportedFolder(place.full_path, folder_times_[missing.folder], nullptr))
      fail(import_malformed, "The folder " + place.full_path + " cannot be placed");
    if (!add_file(place, file)) {
      note(failure_text_ + " The new session leaves it out.", true);
      failure_text_.clear();
    }
  }
}

std::string CImportISOTrack::decode_text(const uint8_t* bytes, size_t length) const {
  std::string text;
  if (use_joliet_) {
    std::u16string units;
    for (size_t i = 0; i + 1 < length; i += 2) {
      const char16_t u = char16_t(bytes[i] << 8 | bytes[i + 1]);
      if (u == 0) break;
      units += u;
    }
    return to_utf8(units);
  }
  for (size_t i = 0; i < length && i < 260 && bytes[i] != 0; ++i) text += char(bytes[i]);
  return text;
}

std::string CImportISOTrack::decode_name(const uint8_t* bytes, size_t length) const {
  std::string name = decode_text(bytes, length);
  const size_t semicolon = name.find(';');
  if (semicolon != std::string::npos && semicolon > 0) name.resize(semicolon);
  return name;
}

void CImportISOTrack::ReadPathTable() {
  directories_.clear();
  // The table is one byte stream across blocks: read it whole, then take its records apart.
  std::vector<uint8_t> table;
  current_ = path_table_m_;
  while (table.size() < path_table_size_) {
    ReadBlock();
    table.insert(table.end(), block_.data(), block_.data() + iso::block_size);
  }
  table.resize(path_table_size_);
  // Every directory needs a block of its own: a table that names more than the image holds
  // is damaged, whatever its records say. (Parent numbers have 16 bits, but a table may hold
  // more folders, those past 65,535 without subfolders.)
  const uint64_t most_directories = image_blocks();
  size_t pos = 0;
  const std::string table_text = "The path table of the last session ";
  for (uint32_t number = 1; pos < table.size(); ++number) {
    if (number > most_directories)
      fail(import_malformed, table_text + "names more folders than the image has blocks.");
    if (pos + iso::pt::name > table.size())
      fail(import_malformed, table_text + "ends inside a record.");
    const uint8_t* r = table.data() + pos;
    const size_t name_length = r[iso::pt::name_length];
    size_t record = std::max<size_t>(iso::pt::name + name_length, iso::pt::root_record_bytes);
    record += record & 1;
    if (name_length == 0 || pos + iso::pt::name + name_length > table.size())
      fail(import_malformed, table_text + "holds a record of folder " + std::to_string(number) +
                                 " with no name or past its end.");
    directory_record dir;
    dir.number = number;
    dir.extent = read_be32(r + iso::pt::extent);
    if (number > 1) {
      const uint16_t parent = read_be16(r + iso::pt::parent);
      if (parent < 1 || parent >= number)
        fail(import_malformed, table_text + "gives folder " + std::to_string(number) +
                                   " a parent that does not come before it.");
      dir.parent = &directories_.at(parent);
      dir.name = decode_name(r + iso::pt::name, name_length);
      if (!usable_name(dir.name))
        fail(import_malformed, table_text + "names a folder \"" + dir.name +
                                   "\", which cannot be one step of a path.");
    }
    number_of_extent_.emplace(dir.extent, number);
    directories_[number] = dir;
    next_number_ = number + 1;
    pos += std::min(record, table.size() - pos);
  }
}

uint64_t CImportISOTrack::image_blocks() const {
  if (file_mode_) return blocks_for_bytes(file_.Length(), iso::block_size);
  return std::max<uint64_t>(volume_size_, uint64_t(session_start_) + volume_size_);
}

bool CImportISOTrack::claim_directory_blocks(uint32_t extent, uint64_t blocks) {
  const uint64_t begin = extent, end = begin + blocks;
  auto after = directory_blocks_.lower_bound(begin);
  if (after != directory_blocks_.end() && after->first < end) return false;
  if (after != directory_blocks_.begin() && std::prev(after)->second > begin) return false;
  directory_blocks_.emplace_hint(after, begin, end);
  return true;
}

// Folders go in number order, so a folder's parent, and the Rock Ridge name its records give
// it, come before it. A folder Rock Ridge moved waits for the record that names its real
// place ("CL" in its real parent, read later, being deeper), and its subfolders wait for it.
void CImportISOTrack::ImportDirectories() {
  for (const auto& [number, record] : directories_) work_.push_back(number);
  std::vector<uint32_t> lost_numbers;
  for (;;) {
    while (!work_.empty()) {
      const uint32_t number = work_.front();
      work_.pop_front();
      directory_record& dir = directories_.at(number);
      if (dir.imported || (number > 1 && !ready(dir))) continue;
      if (number > 1) place_folder(dir);
      if (!ImportDirectory(dir)) throw import_failure{import_directory_failed};
      dir.imported = true;
      const auto waiting = waiting_.find(number);
      if (waiting == waiting_.end()) continue;
      work_.insert(work_.end(), waiting->second.begin(), waiting->second.end());
      waiting_.erase(waiting);
    }
    // Moved folders no record puts back stay where they were moved to.
    const auto lost = waiting_.find(0);
    if (lost == waiting_.end()) break;
    for (const uint32_t number : lost->second) {
      directory_record& dir = directories_.at(number);
      if (dir.imported || !relocated_extents_.erase(dir.extent)) continue;
      work_.push_back(number);
      lost_numbers.push_back(number);
    }
    waiting_.erase(lost);
  }
  for (const uint32_t number : lost_numbers)
    note("The folder " + directories_.at(number).full_path +
         " of the last session was moved there by Rock Ridge, and no record names its real "
         "place; the new session keeps it where it was moved to.");
  remove_relocation_folders();
}

bool CImportISOTrack::ready(directory_record& dir) {
  const auto link = child_links_.find(dir.extent);
  if (link != child_links_.end()) {
    dir.parent = &directories_.at(link->second.parent);
  } else if (relocated_extents_.count(dir.extent)) {
    waiting_[0].push_back(dir.number);
    return false;
  }
  if (dir.parent->imported) return true;
  waiting_[dir.parent->number].push_back(dir.number);
  return false;
}

void CImportISOTrack::add_record_folder(const directory_record& parent, uint32_t extent,
                                        const std::string& name) {
  directory_record dir;
  dir.number = next_number_++;
  dir.name = name;
  dir.extent = extent;
  dir.parent = &directories_.at(parent.number);
  number_of_extent_.emplace(extent, dir.number);
  directories_[dir.number] = dir;
  // Its parent is being imported: it goes after the folders waiting already.
  work_.push_back(dir.number);
}

void CImportISOTrack::take_child_link(const directory_record& parent, uint32_t extent,
                                      const std::string& name) {
  const auto found = number_of_extent_.find(extent);
  if (found == number_of_extent_.end()) return add_record_folder(parent, extent, name);
  directory_record& moved = directories_.at(found->second);
  // A link to a folder placed already (an ancestor, or one listed twice) moves nothing.
  if (moved.imported || child_links_.count(extent)) return;
  child_links_[extent] = {parent.number, name};
  folder_names_[extent] = name;
  moved.name = name;
  work_.push_back(moved.number);
}

void CImportISOTrack::remove_relocation_folders() {
  for (const uint32_t number : relocation_folders_) {
    const directory_record& dir = directories_.at(number);
    const CIsoDirectory* folder = builder_->FindDirectory(dir.full_path);
    if (number > 1 && folder && folder->child_count() == 0) builder_->RemoveItem(dir.full_path);
  }
}

void CImportISOTrack::note_unknown_entries(const std::string& path, const std::string& signatures) {
  for (size_t at = 0; at < signatures.size(); at += 3) {
    auto& seen = unknown_entries_[signatures.substr(at, 2)];
    if (seen.first++ == 0) seen.second = path;
  }
}

void CImportISOTrack::place_folder(directory_record& dir) {
  const auto own = folder_names_.find(dir.extent);
  if (own != folder_names_.end()) dir.name = own->second;
  dir.full_path = dir.parent->full_path + "\\" + dir.name;
  if (dir.full_path.size() > max_path_bytes)
    fail(import_malformed, "The folder " + dir.full_path.substr(0, 200) +
                               "... of the last session has a path longer than " +
                               std::to_string(max_path_bytes) + " bytes.");
  path_bytes_ += dir.full_path.size();
  if (path_bytes_ > max_all_path_bytes)
    fail(import_malformed, "The folders of the last session have paths of more than " +
                               std::to_string(max_all_path_bytes) + " bytes together.");
}

bool CImportISOTrack::read_block_at(uint32_t address, std::vector<uint8_t>& into) {
  into.resize(iso::block_size);
  if (file_mode_) return file_.ReadAt(uint64_t(address) * iso::block_size, into.data(), into.size());
  return drive_->ReadData(address, 1, into.data(), into.size());
}

bool CImportISOTrack::tree_has_rock_ridge(const uint8_t* descriptor) {
  const uint8_t* root = descriptor + iso::vd::root_record;
  std::vector<uint8_t> block;
  if (!read_block_at(read_le32(root + iso::dr::extent), block)) return false;
  const uint8_t* dot = block.data();
  const size_t length = dot[iso::dr::length];
  const size_t at = system_use_offset(dot);
  return length >= at && rr::opens_with_sp(dot + at, length - at, rock_ridge_skip_);
}

size_t CImportISOTrack::system_use_offset(const uint8_t* record) {
  const size_t name_length = record[iso::dr::name_length];
  return iso::dr::name + name_length + (name_length % 2 == 0 ? 1 : 0);
}

bool CImportISOTrack::read_record_entries(const uint8_t* record, rr::entry_reading& reading) {
  const size_t length = record[iso::dr::length];
  const size_t at = system_use_offset(record) + rock_ridge_skip_;
  if (at >= length) return false;
  rr::read_entries(record + at, length - at, reading);
  // A few areas at most hold one record's entries; a loop of them ends here.
  for (int hops = 0; reading.continued && !reading.damaged && hops < max_continuations; ++hops) {
    if (reading.ce_offset >= iso::block_size ||
        reading.ce_length > iso::block_size - reading.ce_offset)
      return false;
    if (continuation_address_ != reading.ce_block) {
      continuation_address_ = reading.ce_block;
      if (!read_block_at(reading.ce_block, continuation_)) {
        continuation_address_ = UINT32_MAX;
        return false;
      }
    }
    rr::read_entries(continuation_.data() + reading.ce_offset, reading.ce_length, reading);
  }
  return !reading.damaged && !reading.continued;
}

// The record's Rock Ridge name in the form of a key step; false when it has none (or one
// that cannot be read whole), the ISO name then standing.
bool CImportISOTrack::rock_ridge_name(const rr::entry_reading& reading, std::string& name) {
  if (!reading.named) return false;
  name = fs::to_utf8(fs::windows_name(reading.name));
  return true;
}

bool CImportISOTrack::add_file(const directory_record& dir, pending_file& file) {
  const std::string path = dir.full_path + "\\" + file.name;
  // A file that cannot be carried into the new session fails the import: the session would
  // otherwise list the disc without it, and nothing would say so.
  const std::string what = "The file " + path;
  if (!file.joinable) return refuse(what, "is stored in parts that do not lie end to end");
  if (file.size >= four_gib) return refuse(what, "is 4 GiB or larger");
  if (builder_->HasFile(path) || builder_->HasDirectory(path))
    return refuse(what, "is recorded twice in its folder");
  const uint64_t end = uint64_t(file.extent) + blocks_for_bytes(file.size, iso::block_size);
  // Data said to lie past the image is damage, not a part of the disc: the new session must
  // neither list it nor start behind it.
  if (file.size > 0 && end > image_blocks()) {
    leave_out(path, what + " of the last session is damaged: its data is said to run to block " +
                        std::to_string(end) + ", past the image's end at block " +
                        std::to_string(image_blocks()) + "; the new session leaves it out.");
    return true;
  }
  last_extent_end_ = std::max<uint64_t>(last_extent_end_, end);
  CIsoImageBuilder::imported_item item;
  item.time = file.time;
  item.size = uint32_t(file.size);
  item.extent = file.extent;
  item.hidden = file.hidden;
  item.kept = std::move(file.kept);
  std::string why;
  switch (builder_->AddImportedItem(path, std::move(item), why)) {
    case CIsoImageBuilder::import_result::added:
      note_imported(path, file);
      return true;
    case CIsoImageBuilder::import_result::not_held:
      // Named, as a write names what it leaves out; the rest of the disc goes on.
      leave_out(path, "The item " + path + " of the last session " + why +
                          "; the new session leaves it out.");
      return true;
    case CIsoImageBuilder::import_result::not_placed:
      break;
  }
  return refuse(what, why);
}

bool CImportISOTrack::refuse(const std::string& what, const std::string& reason) {
  failure_text_ = what + " of the last session " + reason + ".";
  return false;
}

namespace {

// The instant of a record's date, or now when it names no day.
int64_t record_time(const uint8_t* record) {
  int64_t instant = 0;
  return iso::read_record_date(record + iso::dr::date, instant) ? instant : current_instant();
}

// What an item keeps of its entries: its mode (the defaults of its record's kind without a
// "PX") and the entries kept whole; none when the entries said nothing of it.
std::unique_ptr<rr::kept_entries> kept_of(rr::entry_reading& reading, bool folder) {
  if (!reading.has_mode && reading.kept.entries.empty()) return nullptr;
  // What this library writes of an item of its own (root's, read-only, no other entries) is
  // what it writes without kept entries, at no cost for each item.
  rr::kept_entries& read = reading.kept;
  // Only a file's other names need its count and serial; a folder's links are counted anew.
  if (folder || read.links <= 1) {
    read.links = 0;
    read.serial = 0;
    read.has_serial = false;
  }
  if (read.entries.empty() && read.owner == 0 && read.group == 0 && read.links == 0 &&
      read.mode == (folder ? rr::default_folder_mode : rr::default_file_mode))
    return nullptr;
  auto kept = std::make_unique<rr::kept_entries>(std::move(reading.kept));
  if (!reading.has_mode) kept->mode = folder ? rr::default_folder_mode : rr::default_file_mode;
  if (folder) {
    // A folder stays a folder, whatever its entries say.
    kept->mode = (kept->mode & ~rr::kind_mask) | rr::kind_folder;
    kept->keep_times_only();
  }
  return kept;
}

std::string octal(uint32_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "0%o", unsigned(mode));
  return text;
}

}  // namespace

bool CImportISOTrack::ImportDirectory(directory_record& dir) {
  current_ = dir.extent;
  ReadBlock();
  const uint8_t* b = block_.data();
  if (b[iso::dr::length] < iso::dr::dot_record_bytes)
    return refuse_folder(dir, "lacks its \".\" record");
  const uint64_t blocks = blocks_for_bytes(read_be32(b + iso::dr::data_length_be), iso::block_size);
  if (blocks == 0 || uint64_t(dir.extent) + blocks > image_blocks())
    return refuse_folder(dir, "has a length of " + std::to_string(blocks) +
                                  " blocks, none or past the image's end");
  // Directories that share blocks would list the same files again under each name: a few
  // kilobytes of such records could make an import of millions of files.
  if (!claim_directory_blocks(dir.extent, blocks))
    return refuse_folder(dir, "shares its blocks with another folder");
  // The folder's own "." record gives its time and what its entries keep (a continuation
  // area is read into a buffer of its own: the block being walked stays).
  if (merging_) {
    folder_times_[dir.number] = record_time(b);
  } else {
    rr::entry_reading reading;
    const bool read = rock_ridge_ && read_record_entries(b, reading);
    if (!builder_->AddImportedFolder(dir.full_path, record_time(b),
                                     read ? kept_of(reading, true) : nullptr))
      return refuse_folder(dir, "cannot be placed in the new session");
  }
  pending_file pending;
  bool in_chain = false;
  size_t skip = 2;  // "." and ".."
  for (uint64_t block = 0; block < blocks; ++block) {
    if (block > 0) ReadBlock();
    for (size_t pos = 0; pos < iso::block_size;) {
      const uint8_t* r = b + pos;
      const size_t length = r[iso::dr::length];
      if (length == 0) break;
      const size_t name_length = r[iso::dr::name_length];
      if (length < iso::dr::dot_record_bytes || pos + length > iso::block_size ||
          iso::dr::name + name_length > length || name_length == 0)
        return refuse_folder(dir, "holds a record of impossible lengths in its block " +
                                      std::to_string(block));
      pos += length;
      if (skip > 0) {
        --skip;
        continue;
      }
      const uint8_t flags = r[iso::dr::flags];
      if (flags & iso::flag_associated) continue;  // shares its file's name
      const std::string iso_name = decode_name(r + iso::dr::name, name_length);
      std::string name = iso_name;
      rr::entry_reading reading;
      const bool entries = rock_ridge_ && read_record_entries(r, reading);
      if (entries) rock_ridge_name(reading, name);
      const uint32_t extent = read_be32(r + iso::dr::extent_be);
      const std::string path = dir.full_path + "\\" + name;
      if (flags & iso::flag_directory) {
        // A folder Rock Ridge moved here is put back where its "CL" record says.
        if (entries && reading.relocated) {
          relocated_extents_.insert(extent);
          relocation_folders_.insert(dir.number);
          if (usable_name(name)) folder_names_.emplace(extent, name);
          continue;
        }
        if (!usable_name(name)) continue;  // the path table's name stands
        if (entries && !reading.unknown.empty()) note_unknown_entries(path, reading.unknown);
        if (rock_ridge_) folder_names_[extent] = name;
        if (!number_of_extent_.count(extent)) add_record_folder(dir, extent, name);
        continue;
      }
      if (!usable_name(name))
        return refuse_folder(dir, "lists a file \"" + name +
                                      "\", which cannot be one step of a path");
      if (entries && reading.child_link) {
        take_child_link(dir, reading.child_block, name);
        continue;
      }
      if (entries && !reading.unknown.empty()) note_unknown_entries(path, reading.unknown);
      if (entries && reading.has_mode && !rr::known_kind(reading.kept.mode)) {
        leave_out(path, "The item " + path +
                            " of the last session is of a kind this import does not know (mode " +
                            octal(reading.kept.mode) + "); the new session leaves it out.");
        continue;
      }
      if (entries && reading.has_mode && reading.kept.kind() == rr::kind_folder) {
        leave_out(path, "The item " + path +
                            " of the last session is recorded as a file but says it is a folder, "
                            "and no record says where that folder lies; the new session leaves "
                            "it out.");
        continue;
      }
      const uint32_t size = read_be32(r + iso::dr::data_length_be);
      // The parts of a file share their ISO name (a Rock Ridge name may go with the first).
      if (in_chain && iso_name != pending.iso_name)
        return refuse("The file " + dir.full_path + "\\" + pending.name,
                      "lacks the last of its parts");
      if (in_chain) {
        // The next part of a file in several extents: joined while it follows the last.
        const uint64_t expected = uint64_t(pending.extent) + pending.size / iso::block_size;
        pending.joinable = pending.joinable && pending.size % iso::block_size == 0 &&
                           extent == expected;
        pending.size += size;
      } else {
        pending = pending_file();
        pending.name = name;
        pending.iso_name = iso_name;
        pending.extent = extent;
        pending.size = size;
        pending.hidden = (flags & iso::flag_hidden) != 0;
        pending.time = record_time(r);
        if (entries) pending.kept = kept_of(reading, false);
      }
      in_chain = (flags & iso::flag_multi_extent) != 0;
      if (!in_chain) {
        if (merging_)
          merge_file(dir, pending);
        else if (!add_file(dir, pending))
          return false;
        pending = pending_file();
      }
    }
  }
  if (in_chain)
    return refuse("The file " + dir.full_path + "\\" + pending.name, "lacks the last of its parts");
  return true;
}

}  // namespace qr::disc
