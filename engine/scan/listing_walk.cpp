/*
 * Keeps a stack of frames from the folder a walk began at down to where it stands, each with one
 * cursor over its files and one over the folders to enter. next_file drains the top frame's files,
 * then has enter_next_folder push a child or pop the frame. A listing taken on the way down is
 * also put in ahead_, from which listing_of hands it to the scan. The counts of files passed and
 * reached decide whether next_file must respect the bound on ahead_entries_.
 */
#include "engine/scan/listing_walk.h"

#include <algorithm>
#include <utility>

#include "foundation/unistr.h"
#include "platform/fs/file_attributes.h"

namespace qr::engine {
namespace {

std::string name_of(const file_info& info) { return unistr(info.name_view()).str(); }

}  // namespace

listing_walk::listing_walk(lister list, entry_test enters, listed_on where)
    : list_(std::move(list)), enters_(std::move(enters)) {
  // Built from list_, because `list` has already been moved from.
  if (where == listed_on::own_thread) ahead_lister_ = std::make_unique<background_lister>(list_);
}

bool listing_walk::is_folder(const file_info& info) {
  return (info.attributes & fs::attr_directory) != 0 &&
         (info.attributes & fs::attr_reparse_point) == 0;
}

std::string listing_walk::base_of(const std::string& folder) {
  // One character is always kept: "C:\T\\" and "C:\T" both give "C:\T\", while "/" gives "/\".
  std::string base = folder;
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base + "\\";
}

listing_walk::listing listing_walk::listing_of(const std::string& folder) {
  // The walk stands at most just before the folder: the folders between hold no files.
  for (bool entered = true; entered; entered = enter_next_folder(true)) {
    const auto found = ahead_.find(folder);
    if (found == ahead_.end()) continue;
    listing entries = std::move(found->second);
    ahead_entries_ -= held_weight(entries);
    ahead_.erase(found);
    return entries;
  }
  // A miss, be it a new root, files still unwalked or a full ahead_, drops the old walk and begins
  // again from this folder.
  listing entries = list(folder);
  restart(folder, entries);
  return entries;
}

listing_walk::listing listing_walk::list(const std::string& folder) {
  return ahead_lister_ ? ahead_lister_->take(folder) : list_(folder);
}

// `entries` must not be null here.
void listing_walk::push(const std::string& folder, listing entries, background_lister::place at) {
  frame top;
  top.base = base_of(folder);
  top.entries = std::move(entries);
  top.at = std::move(at);
  // Folders found in tested_ were already announced to the lister by examine_finished, so only the
  // other branch calls expect.
  if (const auto tested = tested_.find(folder); tested != tested_.end()) {
    top.folders = std::move(tested->second);
    tested_.erase(tested);
  } else {
    top.folders = entered_folders(top.base, *top.entries);
    if (ahead_lister_) ahead_lister_->expect(top.at, top.folders);
  }
  stack_.push_back(std::move(top));
}

std::vector<std::string> listing_walk::entered_folders(const std::string& base,
                                                       const folder_listing& entries) {
  // The order matters: an index into this list becomes the last number of that folder's place.
  std::vector<std::string> folders;
  for (const file_info& entry : entries.entries) {
    if (!is_folder(entry)) continue;
    std::string path = base + name_of(entry);
    if (enters_(path, entry)) folders.push_back(std::move(path));
  }
  return folders;
}

void listing_walk::examine_finished() {
  if (!ahead_lister_) return;
  for (background_lister::finished& done : ahead_lister_->finished_since()) {
    if (!done.entries) continue;  // nothing below a folder that cannot be listed
    std::vector<std::string> folders = entered_folders(base_of(done.folder), *done.entries);
    ahead_lister_->expect(done.at, folders);
    tested_.emplace(done.folder, std::move(folders));
  }
}

void listing_walk::stop() { restart(std::string(), nullptr); }

void listing_walk::restart(const std::string& folder, const listing& entries) {
  stack_.clear();
  ahead_.clear();
  ahead_entries_ = 0;
  if (ahead_lister_) ahead_lister_->forget();
  tested_.clear();
  if (entries) push(folder, entries, {});
  // The new walk starts level with the scan: with 10 passed and 12 reached, both become 12 and the
  // bound applies at once.
  files_passed_ = files_reached_;
}

bool listing_walk::next_file(std::string& path, const file_info*& info,
                             const scanned_file** found) {
  while (!stack_.empty()) {
    // Fetched anew each round, since enter_next_folder may push or pop frames.
    frame& top = stack_.back();
    while (top.file_at < top.entries->entries.size()) {
      const size_t at = top.file_at++;
      const file_info& entry = top.entries->entries[at];
      if (is_folder(entry)) continue;
      path = top.base + name_of(entry);
      info = &entry;
      if (found != nullptr) *found = top.entries->found_at(at);
      ++files_passed_;
      return true;
    }
    // Catching up with the scan may list past the bound: the scan lists those folders anyway.
    if (!enter_next_folder(ahead_of_scan())) return false;
  }
  return false;
}

bool listing_walk::enter_next_folder(bool bounded) {
  while (!stack_.empty()) {
    frame& top = stack_.back();
    const std::vector<file_info>& entries = top.entries->entries;
    while (top.file_at < entries.size() && is_folder(entries[top.file_at])) ++top.file_at;
    if (top.file_at < entries.size()) return false;  // files come first
    if (top.folder_at < top.folders.size()) {
      // Tested before listing, so a held weight of 4095 still admits one more folder of whatever
      // size, and 4096 admits none.
      if (bounded && ahead_entries_ >= entries_ahead) return false;
      // The child's place is its parent's plus its own index: the third folder under {0} gets {0,
      // 2}. It is read before folder_at moves on, and before push can reallocate stack_ and leave
      // `top` dangling.
      background_lister::place at = top.at;
      at.push_back(static_cast<uint32_t>(top.folder_at));
      const std::string path = top.folders[top.folder_at++];
      examine_finished();
      listing inner = list(path);
      // A folder that cannot be listed is held too, so the scan finds it as the walk did.
      ahead_entries_ += held_weight(inner);
      ahead_[path] = inner;
      // A null listing gets no frame but still counts as entered, so the caller's loop goes on to
      // the next sibling.
      if (inner) push(path, std::move(inner), std::move(at));
      return true;
    }
    stack_.pop_back();
  }
  return false;
}

}  // namespace qr::engine
