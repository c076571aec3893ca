#pragma once
// The entries of an image: every file and folder is a CIsoEntry; folders are CIsoDirectory,
// files CIsoFile. They hold names, keys and addresses only, never file data.
//
// A key is the destination path: "\" for the root, otherwise "\" and the components joined
// with "\", compared byte-wise. ISO names are upper case without the ";1" version; Joliet
// names keep the case and are UTF-16.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disc/file_entry_source.h"
#include "disc/item_reader.h"
#include "disc/name_order.h"
#include "disc/rock_ridge.h"
#include "disc/taken_names.h"

namespace qr::disc {

class CIsoDirectory;

// The two hierarchies of an image: ISO 9660 names and the Joliet names beside them.
enum class hierarchy { iso, joliet };

class CIsoEntry {
 public:
  virtual ~CIsoEntry() = default;

  std::string iso_name;
  std::u16string joliet_name;
  // The name's Linux bytes, as Rock Ridge records it, when they are not the key's last step
  // (a name's own bytes mostly are: it is then held once, however long).
  std::string own_name;
  std::string source_path;  // "\" for the root, empty for an imported file
  std::string key;
  std::string previous_key;  // only while a rename is reported
  CIsoDirectory* parent = nullptr;
  bool is_directory = false;
  int64_t time = 0;  // seconds since 1970
  // What an earlier session said of the item besides its name (kind, mode, owner, times, a
  // link's target, a device's number, zisofs), written again as it was; none for an item of
  // this session, which Rock Ridge shows as root's, read-only.
  std::unique_ptr<rr::kept_entries> kept;
  // Record lengths under the rules in force, the ISO one with its Rock Ridge entries, and the
  // bytes of the Rock Ridge continuation area the ISO record points at (0 for none).
  uint32_t iso_record_length = 0;
  uint32_t joliet_record_length = 0;
  uint32_t continuation_bytes = 0;
  uint8_t file_flags = 0;
  // The siblings added before and after this entry (CIsoDirectory keeps them).
  CIsoEntry* previous_sibling = nullptr;
  CIsoEntry* next_sibling = nullptr;

  std::string_view rock_ridge_name() const {
    if (!own_name.empty()) return own_name;
    const std::string_view k = key;
    return k.substr(k.rfind('\\') + 1);
  }
  // A link, a pipe, a device or a socket of an earlier session has nothing a Joliet reader
  // could show (it would take it for an empty file): only the ISO tree lists it.
  bool in_joliet() const { return !kept || !kept->special(); }
  uint32_t record_length(hierarchy h) const {
    return h == hierarchy::iso ? iso_record_length : joliet_record_length;
  }
  // What a folder's layout needs of the record in one word: the record length in the low 16
  // bits, the continuation bytes (ISO) above them.
  uint32_t record_weight(hierarchy h) const {
    return h == hierarchy::iso ? iso_record_length | continuation_bytes << 16
                               : joliet_record_length;
  }
};

// Where a directory lies in one hierarchy.
struct directory_place {
  uint32_t extent = 0;
  uint32_t blocks = 0;
  uint32_t path_record_length = 0;
  uint32_t path_number = 0;  // the path tables' 16-bit parent fields reach the first 65,535
  uint32_t continuation_blocks = 0;  // behind the records: their Rock Ridge continuation areas
};

// The children of a folder in the order they were added, walked forward.
class child_list {
 public:
  class iterator {
   public:
    explicit iterator(CIsoEntry* at) : at_(at) {}
    CIsoEntry* operator*() const { return at_; }
    iterator& operator++() {
      at_ = at_->next_sibling;
      return *this;
    }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    CIsoEntry* at_;
  };
  explicit child_list(CIsoEntry* first) : first_(first) {}
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(nullptr); }

 private:
  CIsoEntry* first_;
};

// Joliet names as readers compare them: Windows and Linux take two names that differ only in
// case for one.
struct joliet_fold {
  struct hash {
    size_t operator()(const std::u16string& name) const;
  };
  struct equal {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
};

class CIsoDirectory : public CIsoEntry {
 public:
  taken_names<std::string> iso_names;
  taken_names<std::u16string, joliet_fold> joliet_names;
  directory_place iso;
  directory_place joliet;
  int level = 0;
  bool is_root = false;

  directory_place& place(hierarchy h) { return h == hierarchy::iso ? iso : joliet; }
  const directory_place& place(hierarchy h) const { return h == hierarchy::iso ? iso : joliet; }
  // Adds a named child (its names become taken), and takes a child out (its names are free).
  void adopt(CIsoEntry& child);
  void release(CIsoEntry& child);
  // A rename: the child's names are let go, and once it has new ones taken; it keeps its
  // place among the children.
  void release_names(CIsoEntry& child);
  void take_names(CIsoEntry& child);
  // The children in the order they were added; removing the child at hand while walking is
  // not allowed.
  child_list children() const { return child_list(first_child_); }
  // The children in the order of a hierarchy: ISO names or Joliet names compared unit by unit.
  const std::vector<CIsoEntry*>& sorted_children(hierarchy h) const;
  const std::vector<CIsoDirectory*>& sorted_subdirectories(hierarchy h) const;
  // The children's record_weight in the order of sorted_children, as each child's lengths
  // were when it was added, or when reweigh ran after the lengths changed.
  const std::vector<uint32_t>& record_weights(hierarchy h) const;
  void reweigh();
  size_t child_count() const { return iso_children_.size(); }
  uint32_t subdirectory_count() const { return uint32_t(iso_subdirectories_.size()); }

 private:
  CIsoEntry* first_child_ = nullptr;
  CIsoEntry* last_child_ = nullptr;
  name_order<CIsoEntry, &CIsoEntry::iso_name> iso_children_;
  name_order<CIsoEntry, &CIsoEntry::joliet_name> joliet_children_;
  name_order<CIsoDirectory, &CIsoEntry::iso_name> iso_subdirectories_;
  name_order<CIsoDirectory, &CIsoEntry::joliet_name> joliet_subdirectories_;
};

class CIsoFile : public CIsoEntry {
 public:
  CFileEntrySource source;
  uint32_t extent = 0;
  uint32_t size = 0;
  uint32_t blocks = 0;  // size in blocks, 1 for an empty file
  std::string extension;  // with its leading dot
  uint64_t source_id = 0;  // the source's file number when it was added (0: none)
  item_reader reader;      // whose rights the source is read with (none: the process's own)
  bool imported = false;  // data lies in an earlier session
  // An imported file written again in this session: its record needs a continuation area even
  // with an 8.3 ISO name (a name of more than about 160 bytes, or kept entries), and bsdtar
  // takes one only between the folder's records and the file's data, where an earlier
  // session's data never is. `earlier_extent` is where the data lies in the earlier session.
  bool carried = false;
  bool carry_refused = false;  // its data could not be read again: it stays where it was
  uint32_t earlier_extent = 0;
};

}  // namespace qr::disc
