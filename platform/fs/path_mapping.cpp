#include "platform/fs/path_mapping.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/drive_map.h"
#include "platform/fs/name_mapping.h"

namespace qr::fs {
namespace {

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_letter(char16_t u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }

// Splits `rest` at '\' into names, resolving "." and ".."; ".." stops at the root.
result split_steps(std::u16string_view rest, std::vector<std::string>& steps) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string_view::npos) end = rest.size();
    const std::u16string_view step = rest.substr(start, end - start);
    start = end + 1;
    if (step.empty() || step == u".") continue;
    if (step == u"..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    std::string name = linux_name(step);
    if (name.size() > max_host_name) return filename_too_long;
    steps.push_back(std::move(name));
  }
  return ok;
}

std::string join(std::string base, const std::vector<std::string>& steps) {
  for (const auto& step : steps) {
    if (!base.empty() && base.back() != '/') base.push_back('/');
    base += step;
  }
  return base;
}

// The drive of the current directory, or C: when the directory lies on no drive.
char16_t current_letter() {
  std::u16string cwd;
  if (get_current_directory(cwd) == ok && cwd.size() >= 2 && cwd[1] == ':') return cwd[0];
  return u'C';
}

result ready(const drive_entry& entry) {
  if (!entry.is_removable() || entry.medium_present) return ok;
  return entry.letter && medium_arrived(entry.letter) ? ok : not_ready;
}

}  // namespace

result to_host_path(std::u16string_view windows_path, std::string& host_path, drive_entry* drive) {
  host_path.clear();
  std::u16string path(windows_path);
  if (path.empty()) return path_not_found;
  if (path.find(u'\0') != std::u16string::npos) return invalid_name;
  for (auto& u : path)
    if (u == '/') u = '\\';
  std::u16string_view view = path;
  if (starts_with(view, u"\\\\?\\UNC\\")) {
    path.erase(2, 6);
    view = path;
  } else if (starts_with(view, u"\\\\?\\")) {
    view.remove_prefix(4);
  }
  if (starts_with(view, u"\\\\.\\") || starts_with(view, u"\\\\?\\")) return invalid_name;

  drive_entry entry;
  std::u16string_view rest;
  if (starts_with(view, u"\\\\")) {
    const size_t server_end = view.find(u'\\', 2);
    if (server_end == std::u16string_view::npos || server_end == 2) return bad_netpath;
    const size_t share_end = std::min(view.find(u'\\', server_end + 1), view.size());
    if (share_end == server_end + 1 || !find_share(view.substr(0, share_end), entry))
      return bad_netpath;
    rest = view.substr(share_end);
  } else if (view.size() >= 2 && view[1] == ':' && is_letter(view[0])) {
    if (!find_drive(view[0], entry)) return path_not_found;
    rest = view.substr(2);
  } else if (view.front() == '\\') {
    if (!find_drive(current_letter(), entry)) return path_not_found;
    rest = view;
  } else {
    std::u16string current;
    if (get_current_directory(current) != ok) return invalid_drive;
    return to_host_path(current + u'\\' + std::u16string(view), host_path, drive);
  }
  if (result r = ready(entry); r != ok) return r;
  std::vector<std::string> steps;
  if (result r = split_steps(rest, steps); r != ok) return r;
  host_path = join(entry.folder, steps);
  if (drive) *drive = entry;
  return ok;
}

bool is_relative_path(std::u16string_view windows_path) {
  return !windows_path.empty() && windows_path[0] != u'\\' && windows_path[0] != u'/' &&
         !(windows_path.size() >= 2 && windows_path[1] == u':' && is_letter(windows_path[0]));
}

result to_windows_path(std::string_view host_path, std::u16string& windows_path) {
  windows_path.clear();
  std::string absolute(host_path);
  if (absolute.empty() || absolute.front() != '/') {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer)) return from_errno(errno);
    absolute = std::string(buffer) + "/" + absolute;
  }
  // Resolve "." and ".." by name, then find the drive holding the clean path.
  std::vector<std::string_view> steps;
  std::string_view rest = absolute;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view step = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string clean;
  for (const auto& step : steps) {
    clean.push_back('/');
    clean.append(step);
  }
  if (clean.empty()) clean.assign(1, '/');

  drive_entry entry;
  size_t prefix = 0;
  if (!find_drive_holding(clean, entry, prefix)) return path_not_found;
  if (entry.letter) {
    windows_path = {entry.letter, u':'};
  } else {
    windows_path = entry.share;
  }
  std::string_view below = std::string_view(clean).substr(prefix);
  if (below.empty() || below == "/") {
    windows_path.push_back(u'\\');
    return ok;
  }
  while (!below.empty()) {
    below.remove_prefix(1);  // the '/' before each name
    const size_t end = std::min(below.find('/'), below.size());
    windows_path.push_back(u'\\');
    windows_path += windows_name(below.substr(0, end));
    below.remove_prefix(end);
  }
  return ok;
}

result get_current_directory(std::u16string& windows_path) {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return from_errno(errno);
  return to_windows_path(buffer, windows_path);
}

result set_current_directory(std::u16string_view windows_path) {
  std::string host;
  if (result r = to_host_path(windows_path, host); r != ok) return r;
  return ::chdir(host.c_str()) == 0 ? ok : from_errno(errno);
}

}  // namespace qr::fs
