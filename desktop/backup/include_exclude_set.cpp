/*
 * Edits the two path lists by whole subtrees, relying on one path test, is_at_or_below, for both
 * the removals and the coverage checks. The editing calls end by telling the owner, even when
 * nothing changed, while assign stays silent. An exclusion is only added below an existing
 * inclusion, and the order in which paths were added is kept.
 */
#include "desktop/backup/include_exclude_set.h"

#include <algorithm>
#include <cctype>

namespace qr::desktop {

namespace {

void erase_if_path(std::vector<std::string>& list, auto&& pred) {
  list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

// An inclusion covers a path when it is the path, one of its folders, or a drive root.
// (A drive root ends with "\", so every path on the drive lies below it.)
bool covers(std::string_view include, std::string_view path) {
  return include_exclude_set::is_at_or_below(path, include);
}

}  // namespace

bool include_exclude_set::is_drive_root(std::string_view path) {
  // The cast matters because isalpha is undefined for negative values, which bytes of non-ASCII
  // names can be.
  return path.size() == 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
         path[1] == ':' && path[2] == '\\';
}

bool include_exclude_set::is_at_or_below(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  // A shared prefix is not enough: "C:\data2" starts with "C:\data", but its next character is
  // "2", so it lies outside. A folder such as "C:\" has its separator already inside the prefix.
  return path.size() == folder.size() || path[folder.size()] == '\\' ||
         (!folder.empty() && folder.back() == '\\');
}

bool include_exclude_set::exclude_path(std::string_view path) {
  erase_if_path(includes_, [&](const std::string& p) { return is_at_or_below(p, path); });
  // The inclusions may have changed even when the path was already excluded.
  if (is_excluded(path)) {
    notify();
    return false;
  }
  const bool covered = std::any_of(includes_.rbegin(), includes_.rend(),
                                   [&](const std::string& p) { return covers(p, path); });
  // With "C:\data" included, excluding "C:\data\a" records an exclusion. Excluding "C:\data"
  // itself has just dropped that inclusion, so nothing covers the path and no exclusion is needed.
  if (covered && !is_drive_root(path)) excludes_.emplace_back(path);
  notify();
  return true;
}

bool include_exclude_set::remove_excludes_under(std::string_view path) {
  erase_if_path(excludes_, [&](const std::string& p) { return is_at_or_below(p, path); });
  notify();
  return true;
}

bool include_exclude_set::include_path(std::string_view path) {
  const auto last = std::find(excludes_.rbegin(), excludes_.rend(), path);
  // A reverse iterator's base is one element further on, so the step forward makes base() point at
  // the match itself.
  if (last != excludes_.rend()) excludes_.erase(std::next(last).base());
  const bool added = std::find(includes_.begin(), includes_.end(), path) == includes_.end();
  if (added) includes_.emplace_back(path);
  notify();
  return added;
}

bool include_exclude_set::is_excluded(std::string_view path) const {
  return std::find(excludes_.begin(), excludes_.end(), path) != excludes_.end();
}

void include_exclude_set::remove_paths_containing(std::string_view text) {
  const auto contains = [&](const std::string& p) { return p.find(text) != std::string::npos; };
  erase_if_path(excludes_, contains);
  erase_if_path(includes_, contains);
  // Exclusions only take paths out of inclusions, so without any inclusion they would have no
  // effect.
  if (includes_.empty()) excludes_.clear();
  notify();
}

void include_exclude_set::remove_all() {
  includes_.clear();
  excludes_.clear();
  notify();
}

bool include_exclude_set::is_covered_by_include(std::string_view path,
                                                bool also_ancestors) const {
  if (path.ends_with("\\*.*")) path.remove_suffix(4);
  // A drive root keeps its backslash, because "C:" would not match the inclusion "C:\".
  if (path.ends_with('\\') && !is_drive_root(path)) path.remove_suffix(1);
  return std::any_of(includes_.begin(), includes_.end(), [&](const std::string& p) {
    return covers(p, path) || (also_ancestors && is_at_or_below(p, path));
  });
}

void include_exclude_set::assign(std::vector<std::string> includes,
                                 std::vector<std::string> excludes) {
  // Telling the owner here would send the change back to the control it came from.
  includes_ = std::move(includes);
  excludes_ = std::move(excludes);
}

void include_exclude_set::notify() const {
  // Calling an empty std::function throws, so a set without an owner skips the call.
  if (owner_) owner_(includes_, excludes_);
}

}  // namespace qr::desktop
