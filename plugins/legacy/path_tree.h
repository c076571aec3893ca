#pragma once
// The folder tree a directory section describes. A directory section lists the entries of
// the root first, then the entries of each folder in turn, and gives no paths: a folder's
// entries begin after an entry that closes the previous listing (node flag `listing_end`),
// and they go into the first named folder that has no entries yet. The tree rebuilds the
// path of every entry from that order.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::legacyset {

class path_tree {
 public:
  // Node flags. `named` comes from the caller (a folder entry carries a name its entries
  // hang under); `unnamed` marks every other node.
  static constexpr uint16_t named = 0x01;
  static constexpr uint16_t unnamed = 0x02;
  static constexpr uint16_t listing_end = 0x08;
  static constexpr uint16_t root = 0x40;
  // A hostile directory section cannot make the tree grow without end, nor deeper than any
  // path it could name.
  static constexpr size_t max_nodes = 1u << 20;
  static constexpr int max_depth = 512;

  explicit path_tree(size_t max_path = 519) : max_path_(max_path) {}

  // Starts a new tree whose root is named `text` (a path prefix such as "C:\").
  void start(const std::string& text);
  // Adds the next entry of the section. 0, or 1 when no folder is left to hold it (or the
  // tree is full or not started); path() then stays as it was.
  int add(const std::string& name, uint16_t flags);
  // The folders above the last added entry, each followed by a backslash.
  const std::string& path() const { return path_; }
  bool started() const { return !nodes_.empty(); }

 private:
  struct node {
    std::string text;
    uint16_t flags = 0;
    int parent = -1, next = -1, child = -1;
    int depth = 0;
    // Of a folder: where a search for an empty folder among its entries goes on. Entries a
    // search has passed over stay passed over (they are files or have entries), so every
    // listing is searched once in all, however long.
    int scan = -1;
  };
  int chain_start(int parent) const;
  int find_empty_folder();
  void rebuild_path(int below);

  size_t max_path_;
  std::vector<node> nodes_;
  int current_ = -1;
  std::string path_;
};

}  // namespace qr::legacyset
