#pragma once
// The tree scan of a backup: for each inclusion it writes the index lines that lead to it
// (machine, drive, ancestor folders), then walks the folder, first its files and then its
// subfolders, and hands each kept item to the backup dispatch as "file://" + path or
// "dirent://" + path through the transport's nested-backup callback. The folder item writes
// its own folder line; the scan closes it with "</folder>" after the folder's contents.
//
// Symbolic links are never followed: a link (to a folder or anything else) is handed out as a
// "file://" item, which stores it as a link, so a cycle of links cannot make the scan loop.

#include <string>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/item/item_job.h"
#include "engine/scan/listing_walk.h"
#include "foundation/xml_node.h"

namespace qr::engine {

class tree_scanner {
 public:
  // `exclusions`: the `path` node of the script's exclusions tree, or null.
  tree_scanner(bundle::BUNDLE_TRANSPORT_S& transport, item_job& job, xml_node* exclusions);

  // Scans one inclusion.
  void scan_inclusion(const std::string& path);
  // After the last inclusion: "</harddrive>" and "</path>" when a path was opened; nothing is
  // listed ahead any more.
  void close_path();

  bool aborted() const { return abort_; }

 private:
  int open_ancestors(const std::string& path, bool leave_last);
  void close_folders(int levels);
  // Scans what a folder holds; `exists`: the folder is known to be there (a listing that then
  // fails is an error, not a missing path).
  void scan_folder(const std::string& folder, bool exists);
  // The backup type and the selection keep the file (no message either way).
  bool selected_file(const std::string& path, const file_info& info) const;
  // The file will be stored with a body: kept by every filter, and not empty.
  bool stores_body(const std::string& path, const file_info& info) const;
  // Queues the files to come, the one the scan is at first, for the job's read-ahead, as far
  // as its window allows.
  void read_ahead();
  static listing_walk::listing list_folder(const std::string& folder);
  // Whether the scan enters a folder (no message either way).
  bool enters_folder(const std::string& path) const;
  // `found`: what the listing found of the file, or null.
  void consider_file(const std::string& path, const file_info& info, const scanned_file* found);
  void consider_folder(const std::string& path, const file_info& info);
  bool stopping();
  bool excluded(const std::string& path) const;
  // Hands the item to its bundle; false (and an error naming it) when its path is longer than
  // a set's item names hold.
  bool emit_item(const char* scheme, const std::string& path, const file_info& info,
                 const scanned_file* found);
  void line(const std::string& text, const std::string& name = "");

  bundle::BUNDLE_TRANSPORT_S& t_;
  item_job& job_;
  xml_node* exclusions_;
  bool abort_ = false;
  bool path_open_ = false;
  std::string current_drive_;
  listing_walk walk_;
};

}  // namespace qr::engine
