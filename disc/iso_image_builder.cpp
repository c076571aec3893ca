// Editing the image: the entry tree, its names and keys.
#include "disc/iso_image_builder.h"

#include <cstring>

#include "disc/disc_bytes.h"
#include "disc/host_file.h"
#include "disc/iso_format.h"
#include "disc/local_stamp.h"
#include "disc/path_tokenizer.h"
#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/name_mapping.h"

namespace qr::disc {
namespace {

constexpr uint64_t four_gib = 0x100000000ull;

// Why an item is left out, as its report says.
constexpr char text_unreadable[] = "left out: it cannot be read";
constexpr char text_link[] = "left out: a symbolic link, never followed";
constexpr char text_folder[] = "left out: a folder where a file was expected";
constexpr char text_too_large[] = "left out: 4 GiB or larger, more than a disc file holds";
constexpr char text_folder_taken[] = "left out: a folder of the image has its name";
constexpr char text_file_taken[] = "left out: another file of the image has its name";
constexpr char text_replace_refused[] = "left out: the earlier session's file was kept";
constexpr char text_no_folder[] = "left out: its folder cannot be made in the image";
constexpr char text_no_name[] = "left out: it has no name";
constexpr char text_unlisted[] = "left out: the folder cannot be listed";
constexpr char text_special[] = "left out: a named pipe, a socket or a device, not a file of data";
constexpr char text_left_out[] = "left out: ";
constexpr char text_changed[] = "changed since it was added: ";

int64_t unix_seconds(fs::file_time t) {
  return t == 0 ? 0 : int64_t(t / fs::ticks_per_second) - int64_t(fs::unix_epoch_seconds);
}

// "\" followed by the non-empty components joined with "\".
std::string normal_key(const std::string& path) {
  path_tokenizer tokens;
  const size_t count = tokens.Tokenize(path);
  std::string key;
  for (size_t i = 0; i < count; ++i) key += "\\" + tokens.GetToken(i);
  return key.empty() ? std::string("\\") : key;
}

std::string child_key(const CIsoDirectory& parent, const std::string& name) {
  return parent.is_root ? "\\" + name : parent.key + "\\" + name;
}

uint32_t file_blocks(uint32_t size) {
  return size == 0 ? 1 : uint32_t(blocks_for_bytes(size, iso::block_size));
}

}  // namespace

CIsoImageBuilder::CIsoImageBuilder() {
  block_size_ = data_block_size;
  track_mode_ = 1;
  data_kind_ = 2;
  Reset();
}

CIsoImageBuilder::~CIsoImageBuilder() { delete_staged(); }

void CIsoImageBuilder::delete_staged() {
  for (const std::string& path : staged_) host_file::Delete(path);
  staged_.clear();
}

bool CIsoImageBuilder::Reset() {
  entries_.clear();
  directories_.clear();
  write_list_.clear();
  left_out_.clear();
  changed_items_.clear();
  earlier_image_.clear();
  delete_staged();
  root_ = std::make_unique<CIsoDirectory>();
  CIsoDirectory& root = *root_;
  root.key = root.iso_name = root.source_path = "\\";
  root.joliet_name = u"\\";
  root.is_root = root.is_directory = true;
  root.level = 0;
  root.iso.path_record_length = root.joliet.path_record_length = iso::pt::root_record_bytes;
  root.iso_record_length = root.joliet_record_length = iso::dr::dot_record_bytes;
  root.time = current_instant();
  root.file_flags = iso::flag_directory;
  directories_["\\"] = root_.get();
  header_entry_ = std::make_unique<CIsoFile>();
  write_list_.push_back(header_entry_.get());
  counters_ = iso_counters();
  trailing_fill_ = iso::trailing_blocks;
  for (std::string& id : ids_) id.clear();
  ids_[volume_id] = "NEWDISC";
  ids_[application_id] = "TAMBERLY";
  for (int64_t& d : dates_) d = root.time;
  boot_ = iso::boot_entry();
  boot_path_.clear();
  boot_present_ = false;
  boot_image_ = std::make_unique<CIsoFile>();
  rules_.version_suffix = true;
  for (hierarchy_layout& laid : laid_out_) laid = hierarchy_layout();
  changed_.clear();
  children_changed(root);
  folders_changed_ = true;
  measured_with_.reset();
  head_buffer_.Allocate(iso::head_buffer_bytes);
  imported_volume_end_ = 0;
  if (build_sink_) build_sink_->ImageReset();
  return true;
}

bool CIsoImageBuilder::SetBuildSink(ImageBuildSink* sink) {
  build_sink_ = sink;
  return sink != nullptr;
}

void CIsoImageBuilder::SetXA(bool on) {
  xa_ = on;
  track_mode_ = on ? 2 : 1;
  data_kind_ = on ? 4 : 2;
}

CIsoFile* CIsoImageBuilder::FindFile(const std::string& path) const {
  const auto it = entries_.find(normal_key(path));
  return it == entries_.end() || it->second->is_directory ? nullptr
                                                          : static_cast<CIsoFile*>(it->second.get());
}

CIsoDirectory* CIsoImageBuilder::FindDirectory(const std::string& path) const {
  const auto it = directories_.find(normal_key(path));
  return it == directories_.end() ? nullptr : it->second;
}

bool CIsoImageBuilder::usable_source(const std::string& path, source_facts& facts,
                                     std::string* why) const {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  fs::file_status status;
  if (path.empty() || fs::get_file_status(fs::from_utf8(path), status) != fs::ok)
    return refuse(text_unreadable);
  // A link is described, never followed: it would lead out of the chosen tree.
  if (status.attributes & fs::attr_reparse_point) return refuse(text_link);
  if (status.attributes & fs::attr_directory) return refuse(text_folder);
  // Opening a pipe would wait for a writer, and a device or a socket holds no file data.
  if (status.attributes & fs::attr_device) return refuse(text_special);
  if (status.size >= four_gib) return refuse(text_too_large);
  facts.size = uint32_t(status.size);
  facts.written = unix_seconds(status.written);
  facts.created = unix_seconds(status.created);
  facts.id = status.file_id;
  facts.hidden = (status.attributes & fs::attr_hidden) != 0;
  facts.mode = status.mode;
  facts.owner = status.owner;
  facts.group = status.group;
  return true;
}

void CIsoImageBuilder::name_entry(CIsoEntry& entry, const std::string& name,
                                  const std::string& extension) {
  entry.own_name.clear();
  std::string bytes = fs::linux_name(fs::from_utf8(name + extension));
  if (bytes != entry.rock_ridge_name()) entry.own_name.swap(bytes);
  entry.iso_name = MakeIsoName(*entry.parent, name, extension, rules_);
  if (entry.in_joliet()) entry.joliet_name = MakeJolietName(*entry.parent, name, extension);
  measure_entry(entry);
  if (!entry.is_directory) fit_earlier_record(static_cast<CIsoFile&>(entry), name, extension);
  if (entry.is_directory) {
    auto& dir = static_cast<CIsoDirectory&>(entry);
    dir.iso.path_record_length = iso_path_record_length(dir.iso_name);
    dir.joliet.path_record_length = joliet_path_record_length(dir.joliet_name);
  }
}

void CIsoImageBuilder::hold_entry(std::unique_ptr<CIsoEntry> owned) {
  const std::string_view key = owned->key;
  entries_.erase(key);
  entries_.emplace(key, std::move(owned));
}

std::unique_ptr<CIsoEntry> CIsoImageBuilder::release_entry(const CIsoEntry& entry) {
  auto node = entries_.extract(entry.key);
  return node.empty() ? nullptr : std::move(node.mapped());
}

// bsdtar takes a continuation area only between a folder's records and the data of the file
// it belongs to, and an earlier session's data lies before every folder of this one: an
// earlier file whose entries need an area would have to be written again, after it. An 8.3
// ISO name, which Rock Ridge readers never show, leaves the record room for names of up to
// about 160 bytes, and the data stays where it is.
void CIsoImageBuilder::fit_earlier_record(CIsoFile& file, const std::string& name,
                                          const std::string& extension) {
  if (!file.imported || file.continuation_bytes == 0 || rules_.short_names) return;
  name_rules compact = rules_;
  compact.short_names = true;
  std::string other = MakeIsoName(*file.parent, name, extension, compact);
  file.iso_name.swap(other);
  measure_entry(file);
  if (file.continuation_bytes == 0) return;
  file.iso_name.swap(other);
  measure_entry(file);
}

CIsoDirectory* CIsoImageBuilder::AddDirectory(const std::string& key, const std::string& name,
                                              CIsoDirectory& parent) {
  auto owned = std::make_unique<CIsoDirectory>();
  CIsoDirectory& dir = *owned;
  dir.key = key;
  dir.parent = &parent;
  dir.is_directory = true;
  dir.time = current_instant();
  dir.level = parent.level + 1;
  dir.file_flags = iso::flag_directory;
  name_entry(dir, name, std::string());
  parent.adopt(dir);
  folder_changed(dir);
  directories_[key] = &dir;
  hold_entry(std::move(owned));
  ++counters_.m_dwDirCount;
  if (build_sink_) build_sink_->EntryAdded(dir);
  return &dir;
}

CIsoDirectory* CIsoImageBuilder::MakeDirectories(const std::string& path) {
  path_tokenizer tokens;
  const size_t count = tokens.Tokenize(path);
  CIsoDirectory* dir = root_.get();
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = tokens.GetToken(i);
    key += "\\" + name;
    const auto found = directories_.find(key);
    if (found != directories_.end()) {
      dir = found->second;
    } else {
      // A file of that key stands in the way: one key, one entry.
      if (entries_.count(key)) return nullptr;
      dir = AddDirectory(key, name, *dir);
    }
    if (counters_.m_nDirectoryTreeDepth < i + 1) counters_.m_nDirectoryTreeDepth = uint32_t(i + 1);
  }
  return dir;
}

bool CIsoImageBuilder::AddFile(const std::string& source, const std::string& key,
                               const std::string& name, CIsoDirectory& parent,
                               const std::string& extension) {
  source_facts facts;
  if (!usable_source(source, facts)) return false;
  auto owned = std::make_unique<CIsoFile>();
  CIsoFile& file = *owned;
  file.key = key;
  file.parent = &parent;
  file.source_path = source;
  file.reader = reader_;
  file.time = file_times_ ? facts.written : current_instant();
  file.size = facts.size;
  file.blocks = file_blocks(facts.size);
  file.source.SetRecordedSize(facts.size);
  file.source_id = facts.id;
  file.source.SetRecordedId(facts.id);
  file.extension = extension;
  file.file_flags = facts.hidden ? iso::flag_hidden : 0;
  file.kept = rr::host_access(facts.mode, facts.owner, facts.group, false);
  name_entry(file, name, extension);
  counters_.m_dwTotalFileSizeBlocks += file.blocks;
  parent.adopt(file);
  children_changed(parent);
  hold_entry(std::move(owned));
  ++counters_.m_dwFileCount;
  if (build_sink_) build_sink_->EntryAdded(file);
  return true;
}

bool CIsoImageBuilder::InsertItem(const std::string& source, const std::string& destination) {
  std::string why;
  return insert_item(source, destination, why);
}

bool CIsoImageBuilder::insert_item(const std::string& source, const std::string& destination,
                                   std::string& why) {
  why.clear();
  if (source.empty()) return MakeDirectories(destination) != nullptr;
  source_facts facts;
  if (!usable_source(source, facts, &why)) return false;
  const std::string key = normal_key(destination);
  if (key == "\\" || directories_.count(key)) {
    why = text_folder_taken;
    return false;
  }
  if (CIsoFile* existing = FindFile(key)) {
    if (!existing->imported) {
      if (existing->source_path != source) why = text_file_taken;
      return false;
    }
    // The sink is shown the new source; a refusal gives the earlier file its own back (a
    // file written again reads from it).
    const std::string earlier_source = existing->source_path;
    existing->source_path = source;
    if (build_sink_ && !build_sink_->ConfirmReplace(*existing)) {
      existing->source_path = earlier_source;
      why = text_replace_refused;
      return false;
    }
    // No layout here: a folder written again over an import replaces each file in turn, and
    // the layout after the folder's insert measures the folder once.
    remove_entry(*existing, true);
  }
  split_path parts = split_destination(key);
  CIsoDirectory* parent = MakeDirectories(parts.directory);
  if (!parent) {
    why = text_no_folder;
    return false;
  }
  // Names such as ".profile" are all extension: the extension becomes the name.
  if (parts.name.empty() && !parts.extension.empty()) {
    parts.name.swap(parts.extension);
  }
  if (parts.name.empty()) {
    why = text_no_name;
    return false;
  }
  if (AddFile(source, key, parts.name, *parent, parts.extension)) return true;
  why = text_unreadable;
  return false;
}

void CIsoImageBuilder::insert_folder(const std::string& folder, const std::string& destination) {
  std::vector<fs::find_entry> found;
  if (fs::find_files(fs::from_utf8(folder + "\\*.*"), found) != fs::ok) {
    leave_out(folder, text_unlisted);
    return;
  }
  std::string why;
  for (fs::find_entry& item : found) {
    const std::string name = fs::to_utf8(item.name);
    // The listing lets go of each name as it is taken: a folder of long names would otherwise
    // be held twice at once, listed and in the image.
    std::u16string().swap(item.name);
    if (name == "." || name == "..") continue;
    const std::string source = folder + "\\" + name;
    const std::string target = destination + "\\" + name;
    // Links are never followed: a link to a folder above would loop, and a link to a place
    // outside the tree would read there with the service's rights.
    if (item.status.attributes & fs::attr_reparse_point) {
      leave_out(source, text_link);
    } else if (item.status.attributes & fs::attr_directory) {
      const bool new_folder = FindDirectory(target) == nullptr;
      if (CIsoDirectory* dir = MakeDirectories(target)) {
        if (new_folder) take_host_access(*dir, item.status);
        insert_folder(source, target);
      } else {
        leave_out(source, text_no_folder);
      }
    } else if (!insert_item(source, target, why) && !why.empty()) {
      leave_out(source, why);
    }
  }
}

bool CIsoImageBuilder::InsertFolder(const std::string& pattern, const std::string& destination) {
  const size_t slash = pattern.rfind('\\');
  const std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
  const std::string target = destination == "\\" ? std::string() : destination;
  const bool new_folder = !target.empty() && FindDirectory(target) == nullptr;
  insert_folder(folder, target);
  fs::file_status status;
  CIsoDirectory* made = new_folder ? FindDirectory(target) : nullptr;
  if (made && fs::get_file_status(fs::from_utf8(folder), status) == fs::ok)
    take_host_access(*made, status);
  Layout(false);
  return true;
}

// A folder this insert made shows whom its source folder let in: a private folder's names
// stay as private on the disc. A folder that was there before (an earlier session's, another
// item's) keeps what it showed, since others' items may lie in it.
void CIsoImageBuilder::take_host_access(CIsoDirectory& dir, const fs::file_status& status) {
  dir.kept = rr::host_access(status.mode, status.owner, status.group, true);
}

void CIsoImageBuilder::folder_changed(CIsoDirectory& dir) {
  children_changed(dir);
  if (!dir.is_root) children_changed(*dir.parent);
  folders_changed_ = true;
}

// A folder goes with everything below it at once: its children leave the builder but not the
// folder's own orders, which go with it.
void CIsoImageBuilder::remove_entry(CIsoEntry& entry, bool from_parent) {
  if (entry.is_directory) {
    auto& dir = static_cast<CIsoDirectory&>(entry);
    // Not unlinked from the folder: the next child is found before this one is deleted.
    for (CIsoEntry* child = *dir.children().begin(); child;) {
      CIsoEntry* next = child->next_sibling;
      remove_entry(*child, false);
      child = next;
    }
    directories_.erase(dir.key);
    changed_.erase(&dir);
    folders_changed_ = true;
    --counters_.m_dwDirCount;
  } else {
    const auto& file = static_cast<CIsoFile&>(entry);
    if (!file.imported || file.carried) counters_.m_dwTotalFileSizeBlocks -= file.blocks;
    --counters_.m_dwFileCount;
  }
  if (from_parent) {
    entry.parent->release(entry);
    children_changed(*entry.parent);
  }
  if (build_sink_) build_sink_->EntryRemoved(entry);
  entries_.erase(entries_.find(entry.key));  // deletes the entry
}

bool CIsoImageBuilder::RemoveItem(const std::string& destination) {
  const auto it = entries_.find(normal_key(destination));
  if (it == entries_.end()) return false;
  remove_entry(*it->second, true);
  Layout(false);
  return true;
}

bool CIsoImageBuilder::RenameFile(const std::string& destination, const std::string& new_name) {
  CIsoFile* file = FindFile(destination);
  if (!file || new_name.empty() || new_name.find('\\') != std::string::npos) return false;
  const std::string new_key = child_key(*file->parent, new_name);
  if (entries_.count(new_key)) return false;
  auto owned = release_entry(*file);
  split_path parts = split_destination(new_name);
  if (parts.name.empty()) parts.name.swap(parts.extension);
  file->previous_key = file->key;
  file->key = new_key;
  file->extension = parts.extension;
  file->parent->release_names(*file);
  name_entry(*file, parts.name, parts.extension);
  file->parent->take_names(*file);
  children_changed(*file->parent);
  hold_entry(std::move(owned));
  if (build_sink_) build_sink_->EntryRenamed(*file);
  file->previous_key.clear();
  Layout(false);
  return true;
}

void CIsoImageBuilder::rekey_descendants(CIsoDirectory& dir) {
  for (CIsoEntry* child : dir.children()) {
    auto owned = release_entry(*child);
    if (child->is_directory) directories_.erase(child->key);
    child->previous_key = child->key;
    // The name is the last step of the old key: the Joliet name may be cut or changed.
    child->key = child_key(dir, child->previous_key.substr(child->previous_key.rfind('\\') + 1));
    if (build_sink_) build_sink_->PathChanged(*child);
    child->previous_key.clear();
    if (child->is_directory) directories_[child->key] = static_cast<CIsoDirectory*>(child);
    hold_entry(std::move(owned));
    if (child->is_directory) rekey_descendants(static_cast<CIsoDirectory&>(*child));
  }
}

bool CIsoImageBuilder::RenameDirectory(const std::string& destination,
                                       const std::string& new_name) {
  CIsoDirectory* dir = FindDirectory(destination);
  if (!dir || dir->is_root || new_name.empty() || new_name.find('\\') != std::string::npos)
    return false;
  const std::string new_key = child_key(*dir->parent, new_name);
  if (entries_.count(new_key)) return false;
  auto owned = release_entry(*dir);
  directories_.erase(dir->key);
  dir->previous_key = dir->key;
  dir->key = new_key;
  dir->parent->release_names(*dir);
  name_entry(*dir, new_name, std::string());
  dir->parent->take_names(*dir);
  folder_changed(*dir);
  directories_[new_key] = dir;
  hold_entry(std::move(owned));
  rekey_descendants(*dir);
  if (build_sink_) {
    build_sink_->EntryRenamed(*dir);
    build_sink_->PathChanged(*dir);
  }
  dir->previous_key.clear();
  Layout(false);
  return true;
}

bool CIsoImageBuilder::ListDirectory(const std::string& path) {
  CIsoDirectory* dir = FindDirectory(path);
  if (!dir) return false;
  if (build_sink_)
    for (CIsoEntry* child : dir->children()) build_sink_->EntryListed(*child);
  return true;
}

bool CIsoImageBuilder::SetBootImage(bool enable, const std::string& path) {
  if (boot_present_) {
    counters_.m_dwTotalFileSizeBlocks -= boot_image_->blocks;
    --counters_.m_dwFileCount;
    boot_present_ = false;
    Layout(false);
  }
  boot_path_ = path;
  if (!enable) return true;
  source_facts facts;
  if (!usable_source(path, facts)) return false;
  boot_image_->time = !file_times_ ? current_instant() : facts.created ? facts.created : facts.written;
  boot_image_->size = facts.size;
  boot_image_->blocks = file_blocks(facts.size);
  boot_image_->source.SetRecordedSize(facts.size);
  boot_image_->source_id = facts.id;
  boot_image_->source.SetRecordedId(facts.id);
  boot_image_->source_path = path;
  counters_.m_dwTotalFileSizeBlocks += boot_image_->blocks;
  boot_present_ = true;
  ++counters_.m_dwFileCount;
  Layout(false);
  return true;
}

bool CIsoImageBuilder::AddImportedFile(const std::string& path, int64_t time, uint32_t size,
                                       uint32_t extent, bool hidden) {
  imported_item item;
  item.time = time;
  item.size = size;
  item.extent = extent;
  item.hidden = hidden;
  std::string why;
  return AddImportedItem(path, std::move(item), why) == import_result::added;
}

CIsoImageBuilder::import_result CIsoImageBuilder::AddImportedItem(const std::string& path,
                                                                  imported_item item,
                                                                  std::string& why) {
  const std::string key = normal_key(path);
  if (key == "\\" || entries_.count(key)) {
    why = "is recorded twice in its folder";
    return import_result::not_placed;
  }
  split_path parts = split_destination(key);
  if (parts.name.empty()) parts.name.swap(parts.extension);
  if (parts.name.empty()) {
    why = "has no name";
    return import_result::not_placed;
  }
  // Without Rock Ridge a link, a pipe or a device would be an empty file, and a zisofs file
  // its compressed bytes.
  if (item.kept && !rock_ridge_ && (item.kept->special() || item.kept->zisofs())) {
    why = item.kept->special()
              ? "is a link, a pipe, a device or a socket, which only Rock Ridge entries can "
                "hold, and the new session has none"
              : "is zisofs-compressed, which only Rock Ridge entries can say, and the new "
                "session has none";
    return import_result::not_held;
  }
  CIsoDirectory* parent = MakeDirectories(parts.directory);
  if (!parent) {
    why = "cannot be placed in the new session";
    return import_result::not_placed;
  }
  auto owned = std::make_unique<CIsoFile>();
  CIsoFile& file = *owned;
  file.key = key;
  file.parent = parent;
  file.time = item.time;
  file.size = item.size;
  file.blocks = file_blocks(item.size);
  file.extent = file.earlier_extent = item.extent;
  file.source.SetRecordedSize(item.size);
  file.extension = parts.extension;
  file.file_flags = item.hidden ? iso::flag_hidden : 0;
  file.kept = std::move(item.kept);
  file.imported = true;
  name_entry(file, parts.name, parts.extension);
  // Continuation areas are placed whole within a block.
  if (file.continuation_bytes > iso::block_size) {
    file.carry_refused = true;
    update_carried(file);
    why = "has Rock Ridge entries (its name, a link's target) longer than a continuation area "
          "holds";
    return import_result::not_held;
  }
  parent->adopt(file);
  children_changed(*parent);
  hold_entry(std::move(owned));
  ++counters_.m_dwFileCount;
  if (build_sink_) build_sink_->EntryAdded(file);
  return import_result::added;
}

bool CIsoImageBuilder::AddImportedFolder(const std::string& path, int64_t time,
                                         std::unique_ptr<rr::kept_entries> kept) {
  const std::string key = normal_key(path);
  CIsoDirectory* dir = key == "\\" ? root_.get() : MakeDirectories(key);
  if (!dir) return false;
  // Its record in its folder and its "." record change length, and so do the ".." records
  // of its subfolders, which carry its times.
  if (!dir->is_root) dir->parent->release_names(*dir);
  dir->time = time;
  dir->kept = std::move(kept);
  measure_entry(*dir);
  if (!dir->is_root) {
    dir->parent->take_names(*dir);
    children_changed(*dir->parent);
  }
  children_changed(*dir);
  for (CIsoDirectory* sub : dir->sorted_subdirectories(hierarchy::iso)) children_changed(*sub);
  return true;
}

void CIsoImageBuilder::update_carried(CIsoFile& file) {
  const bool carry = file.imported && rock_ridge_ && !file.carry_refused && file.size > 0 &&
                     file.continuation_bytes > 0 && !(file.kept && file.kept->special());
  if (carry == file.carried) return;
  file.carried = carry;
  if (carry)
    counters_.m_dwTotalFileSizeBlocks += file.blocks;
  else
    counters_.m_dwTotalFileSizeBlocks -= file.blocks;
}

void CIsoImageBuilder::settle_carried() {
  for (const auto& [key, entry] : entries_) {
    if (entry->is_directory) continue;
    auto& file = static_cast<CIsoFile&>(*entry);
    if (!file.carried || !file.source_path.empty()) continue;
    if (!earlier_image_.empty()) {
      file.source_path = earlier_image_;
      file.source.SetServiceCopy(false);
      file.source.SetOffset(uint64_t(file.earlier_extent) * iso::block_size);
      continue;
    }
    file.carry_refused = true;
    update_carried(file);
    leave_out(file.key,
              "not written again: its data could not be read from the earlier session, "
              "so it stays there, past its record's continuation area, where bsdtar does "
              "not list it");
  }
}

bool CIsoImageBuilder::CarryEarlierData(ImportDrive& drive) {
  constexpr uint32_t chunk_blocks = 32;
  std::vector<uint8_t> chunk(size_t(chunk_blocks) * iso::block_size);
  bool all = true;
  for (const auto& [key, entry] : entries_) {
    if (entry->is_directory) continue;
    auto& file = static_cast<CIsoFile&>(*entry);
    if (!file.carried || !file.source_path.empty() || image_cache_file_.empty()) continue;
    const std::string staged = image_cache_file_ + "." + std::to_string(staged_.size() + 1);
    host_file out;
    // The copy holds the data of whoever's file it is, in a stage of the job's user: it is
    // the service's alone, so a member appending to a disc reads nothing of another's there.
    bool copied = out.CreateServiceCopy(staged);
    for (uint32_t done = 0; copied && done < file.blocks; done += chunk_blocks) {
      const uint32_t n = std::min(chunk_blocks, file.blocks - done);
      const uint64_t bytes = std::min<uint64_t>(
          uint64_t(n) * iso::block_size, uint64_t(file.size) - uint64_t(done) * iso::block_size);
      copied = drive.ReadData(file.earlier_extent + done, n, chunk.data(),
                              size_t(n) * iso::block_size) &&
               out.Write(chunk.data(), size_t(bytes));
    }
    out.Close();
    if (!copied) {
      host_file::Delete(staged);
      all = false;
      continue;
    }
    staged_.push_back(staged);
    file.source_path = staged;
    file.source.SetOffset(0);
    file.source.SetServiceCopy(true);
  }
  settle_carried();
  return all;
}

bool CIsoImageBuilder::check_source(CIsoFile& file) {
  source_facts facts;
  std::string why = text_unreadable;
  bool usable = false;
  {
    const reading_as as(file.reader);
    usable = as.ok() && usable_source(file.source_path, facts, &why);
  }
  if (!usable) {
    const std::string now = why == text_unreadable
                                ? std::string("it is gone or can no longer be read")
                                : "now " + why.substr(std::strlen(text_left_out));
    leave_out(file.source_path, text_changed + now + "; left out");
    return false;
  }
  // Whom the file lets read it now decides whom the disc lets: one made private since it was
  // added (or another file in its place) must not go on the disc open to all.
  file.kept = rr::host_access(facts.mode, facts.owner, facts.group, false);
  const bool replaced = file.source_id != 0 && facts.id != file.source_id;
  if (!replaced && facts.size == file.size) return true;
  std::string what = replaced ? "another file took its place" : "";
  if (facts.size != file.size)
    what += (what.empty() ? "" : ", ") + std::to_string(file.size) + " bytes then, " +
            std::to_string(facts.size) + " now";
  changed_items_.push_back({file.source_path, text_changed + what + "; written as it is now"});
  counters_.m_dwTotalFileSizeBlocks -= file.blocks;
  file.size = facts.size;
  file.blocks = file_blocks(facts.size);
  counters_.m_dwTotalFileSizeBlocks += file.blocks;
  file.source.SetRecordedSize(facts.size);
  file.source_id = facts.id;
  file.source.SetRecordedId(facts.id);
  if (file_times_) file.time = facts.written;
  return true;
}

void CIsoImageBuilder::CheckSources() {
  std::vector<CIsoFile*> gone;
  for (const auto& [key, entry] : entries_) {
    if (entry->is_directory) continue;
    auto& file = static_cast<CIsoFile&>(*entry);
    if (!file.imported && !check_source(file)) gone.push_back(&file);
  }
  for (CIsoFile* file : gone) remove_entry(*file, true);
  if (boot_present_ && !check_source(*boot_image_)) SetBootImage(false, std::string());
  Layout(false);
}

}  // namespace qr::disc
