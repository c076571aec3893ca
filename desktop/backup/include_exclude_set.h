#pragma once
// The pair of path lists the right-click Select and Deselect menus of the tree and the file
// list keep: inclusions (a path with everything below it) and exclusions (paths taken out
// below an inclusion). Both controls hold one; each change is told to the owner, which copies
// the two lists into the other control, so both always hold the same lists.
//
// Paths are compared exactly: Linux names differ by case, and two folders whose names differ
// only by case are two folders, each kept or dropped on its own.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

class include_exclude_set {
 public:
  using notify_fn = std::function<void(const std::vector<std::string>& includes,
                                       const std::vector<std::string>& excludes)>;

  virtual ~include_exclude_set() = default;

  // The window told of every change (none after construction).
  void set_owner(notify_fn owner) { owner_ = std::move(owner); }

  // Drops every inclusion equal to the path or below it; unless the path is already an
  // exclusion (then false), adds it to the exclusions when an inclusion covers it and it is
  // no drive root. True otherwise.
  bool exclude_path(std::string_view path);
  // Drops every exclusion equal to the path or below it. True.
  bool remove_excludes_under(std::string_view path);
  // Drops the path's last exclusion and adds it to the inclusions unless it is there; true
  // when added.
  bool include_path(std::string_view path);
  bool is_excluded(std::string_view path) const;
  // Drops every inclusion and exclusion whose text contains `text`; with no inclusion left,
  // the exclusions go too.
  void remove_paths_containing(std::string_view text);
  void remove_all();
  // True when an inclusion is the path or one of its folders (or a drive root of it); with
  // `also_ancestors`, also when the path is a folder of an inclusion. A trailing "\*.*" and
  // "\" of the path are ignored.
  bool is_covered_by_include(std::string_view path, bool also_ancestors) const;

  // Replaces both lists, as when the other control tells its change; the owner is not told.
  void assign(std::vector<std::string> includes, std::vector<std::string> excludes);

  const std::vector<std::string>& includes() const { return includes_; }
  const std::vector<std::string>& excludes() const { return excludes_; }

  // Three characters: a letter, ":" and "\".
  static bool is_drive_root(std::string_view path);
  // True when `path` is `folder` or lies below it.
  static bool is_at_or_below(std::string_view path, std::string_view folder);

 private:
  void notify() const;

  std::vector<std::string> includes_;
  std::vector<std::string> excludes_;
  notify_fn owner_;
};

}  // namespace qr::desktop
