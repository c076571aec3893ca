#pragma once
// The folder of the latest restored file, kept open for the next one. A set holds the files
// of a folder one after another, so a restore that keeps the folder walks to it once rather
// than once per file (a walk is a syscall per step, plus making the root).
//
// The kept descriptor names the folder itself, reached without following links. Renaming a
// folder of the path afterwards, or planting a link in its place, cannot make it lead
// anywhere else: files made relative to it still land in that very folder, as they would have
// had the change come just after a walk. A cache lives for one restore run only, so nothing
// that changed on the disk between runs is missed.

#include <string>
#include <vector>

#include "engine/item/restore_place.h"
#include "foundation/unistr.h"

namespace qr::engine {

class folder_cache {
 public:
  folder_cache() = default;
  ~folder_cache() { forget(); }
  folder_cache(const folder_cache&) = delete;
  folder_cache& operator=(const folder_cache&) = delete;

  // A new descriptor (the caller's to close) of the folder holding the place's leaf when that
  // is the folder kept; -1 otherwise.
  int reuse(const restore_place& place) const;
  // Keeps a copy of `fd`, the folder holding the place's leaf, in place of the one kept.
  void keep(const restore_place& place, int fd);
  // Closes the folder kept: the next file walks again.
  void forget();

 private:
  bool holds(const restore_place& place) const;

  int fd_ = -1;
  unistr root_;
  std::vector<std::u16string> folders_;  // the place's steps without its leaf
};

}  // namespace qr::engine
