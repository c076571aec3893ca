// Editing the image: the entry tree, its names and keys.
#include "disc/iso_image_builder.h"

#include "disc/disc_bytes.h"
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

CIsoImageBuilder::~CIsoImageBuilder() = default;

bool CIsoImageBuilder::Reset() {
  entries_.clear();
  directories_.clear();
  write_list_.clear();
  left_out_.clear();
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
  if (status.size >= four_gib) return refuse(text_too_large);
  facts.size = uint32_t(status.size);
  facts.written = unix_seconds(status.written);
  facts.created = unix_seconds(status.created);
  facts.hidden = (status.attributes & fs::attr_hidden) != 0;
  return true;
}

void CIsoImageBuilder::name_entry(CIsoEntry& entry, const std::string& name,
                                  const std::string& extension) {
  entry.own_name = fs::linux_name(fs::from_utf8(name + extension));
  entry.iso_name = MakeIsoName(*entry.parent, name, extension, rules_);
  entry.joliet_name = MakeJolietName(*entry.parent, name, extension);
  measure_entry(entry);
  if (entry.is_directory) {
    auto& dir = static_cast<CIsoDirectory&>(entry);
    dir.iso.path_record_length = iso_path_record_length(dir.iso_name);
    dir.joliet.path_record_length = joliet_path_record_length(dir.joliet_name);
  }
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
  entries_[key] = std::move(owned);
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
  file.time = file_times_ ? facts.written : current_instant();
  file.size = facts.size;
  file.blocks = file_blocks(facts.size);
  file.source.SetRecordedSize(facts.size);
  file.extension = extension;
  file.file_flags = facts.hidden ? iso::flag_hidden : 0;
  name_entry(file, name, extension);
  counters_.m_dwTotalFileSizeBlocks += file.blocks;
  parent.adopt(file);
  children_changed(parent);
  entries_[key] = std::move(owned);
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
    existing->source_path = source;
    if (build_sink_ && !build_sink_->ConfirmReplace(*existing)) {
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
  for (const fs::find_entry& item : found) {
    const std::string name = fs::to_utf8(item.name);
    if (name == "." || name == "..") continue;
    const std::string source = folder + "\\" + name;
    const std::string target = destination + "\\" + name;
    // Links are never followed: a link to a folder above would loop, and a link to a place
    // outside the tree would read there with the service's rights.
    if (item.status.attributes & fs::attr_reparse_point) {
      leave_out(source, text_link);
    } else if (item.status.attributes & fs::attr_directory) {
      if (MakeDirectories(target))
        insert_folder(source, target);
      else
        leave_out(source, text_no_folder);
    } else if (!insert_item(source, target, why) && !why.empty()) {
      leave_out(source, why);
    }
  }
}

bool CIsoImageBuilder::InsertFolder(const std::string& pattern, const std::string& destination) {
  const size_t slash = pattern.rfind('\\');
  const std::string folder = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash);
  insert_folder(folder, destination == "\\" ? std::string() : destination);
  Layout(false);
  return true;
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
    if (!file.imported) counters_.m_dwTotalFileSizeBlocks -= file.blocks;
    --counters_.m_dwFileCount;
  }
  if (from_parent) {
    entry.parent->release(entry);
    children_changed(*entry.parent);
  }
  if (build_sink_) build_sink_->EntryRemoved(entry);
  entries_.erase(entry.key);  // deletes the entry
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
  auto owned = std::move(entries_[file->key]);
  entries_.erase(file->key);
  split_path parts = split_destination(new_name);
  if (parts.name.empty()) parts.name.swap(parts.extension);
  file->previous_key = file->key;
  file->key = new_key;
  file->extension = parts.extension;
  file->parent->release_names(*file);
  name_entry(*file, parts.name, parts.extension);
  file->parent->take_names(*file);
  children_changed(*file->parent);
  entries_[new_key] = std::move(owned);
  if (build_sink_) build_sink_->EntryRenamed(*file);
  file->previous_key.clear();
  Layout(false);
  return true;
}

void CIsoImageBuilder::rekey_descendants(CIsoDirectory& dir) {
  for (CIsoEntry* child : dir.children()) {
    auto owned = std::move(entries_[child->key]);
    entries_.erase(child->key);
    if (child->is_directory) directories_.erase(child->key);
    child->previous_key = child->key;
    // The name is the last step of the old key: the Joliet name may be cut or changed.
    child->key = child_key(dir, child->previous_key.substr(child->previous_key.rfind('\\') + 1));
    if (build_sink_) build_sink_->PathChanged(*child);
    child->previous_key.clear();
    if (child->is_directory) directories_[child->key] = static_cast<CIsoDirectory*>(child);
    entries_[child->key] = std::move(owned);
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
  auto owned = std::move(entries_[dir->key]);
  entries_.erase(dir->key);
  directories_.erase(dir->key);
  dir->previous_key = dir->key;
  dir->key = new_key;
  dir->parent->release_names(*dir);
  name_entry(*dir, new_name, std::string());
  dir->parent->take_names(*dir);
  folder_changed(*dir);
  directories_[new_key] = dir;
  entries_[new_key] = std::move(owned);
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
  boot_image_->source_path = path;
  counters_.m_dwTotalFileSizeBlocks += boot_image_->blocks;
  boot_present_ = true;
  ++counters_.m_dwFileCount;
  Layout(false);
  return true;
}

bool CIsoImageBuilder::AddImportedFile(const std::string& path, int64_t time, uint32_t size,
                                       uint32_t extent, bool hidden) {
  const std::string key = normal_key(path);
  if (key == "\\" || entries_.count(key)) return false;
  split_path parts = split_destination(key);
  if (parts.name.empty()) parts.name.swap(parts.extension);
  if (parts.name.empty()) return false;
  CIsoDirectory* parent = MakeDirectories(parts.directory);
  if (!parent) return false;
  auto owned = std::make_unique<CIsoFile>();
  CIsoFile& file = *owned;
  file.key = key;
  file.parent = parent;
  file.time = time;
  file.size = size;
  file.blocks = file_blocks(size);
  file.extent = extent;
  file.extension = parts.extension;
  file.file_flags = hidden ? iso::flag_hidden : 0;
  file.imported = true;
  name_entry(file, parts.name, parts.extension);
  parent->adopt(file);
  children_changed(*parent);
  entries_[key] = std::move(owned);
  ++counters_.m_dwFileCount;
  if (build_sink_) build_sink_->EntryAdded(file);
  return true;
}

}  // namespace qr::disc
