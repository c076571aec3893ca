#include "platform/registry/saved_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/os/whole_write.h"
#include "platform/registry/hive_format.h"

namespace qr::reg {
namespace {

constexpr unsigned saved_key_mode = 0600;
const std::u16string pending_settings = u"Settings";
const std::u16string pending_secrets = u"Secrets";
const std::u16string pending_old_file = u"OldFile";

// The text of a saved key: its settings, then its secrets as a hive text of their own.
std::string saved_text(const key_node& settings, const key_node* secrets) {
  std::string text = write_hive_text(settings);
  text += write_hive_text(secrets ? *secrets : key_node());
  return text;
}

result parse_saved_text(const std::string& text, key_node& settings, key_node& secrets) {
  const std::string second = "\n" + std::string(hive_format_line) + "\n";
  const size_t split = text.find(second);
  if (text.rfind(hive_format_line, 0) != 0 || split == std::string::npos) return bad_database;
  const std::string_view all(text);
  return read_hive_text(all.substr(0, split + 1), settings) &&
                 read_hive_text(all.substr(split + 1), secrets)
             ? ok
             : bad_database;
}

result read_saved_file(const std::string& file, key_node& settings, key_node& secrets) {
  std::string text;
  if (result r = read_text_file(file, text); r != ok) return r;
  return parse_saved_text(text, settings, secrets);
}

// The saved text of the key at `steps` of the trees (secrets may be missing).
result key_text(const key_node& settings, const key_node& secrets,
                const std::vector<std::u16string>& steps, std::string& text) {
  const key_node* node = settings.find(steps);
  if (!node) return key_deleted;
  text = saved_text(*node, secrets.find(steps));
  return ok;
}

// Puts `from` at `steps` of `root`, creating the keys on the way; an empty `from` removes a
// key of secrets instead, so the side file keeps no empty traces.
void graft(key_node& root, const std::vector<std::u16string>& steps, const key_node& from,
           bool prune_when_empty) {
  if (steps.empty()) {
    root.replace_content(from);
    return;
  }
  if (prune_when_empty && from.value_count() == 0 && from.child_count() == 0) {
    std::vector<std::u16string> up(steps.begin(), steps.end() - 1);
    if (key_node* parent = root.find(up)) parent->remove_child(steps.back());
    return;
  }
  key_node* at = &root;
  for (const std::u16string& step : steps) at = &at->child_or_add(step);
  at->replace_content(from);
}

// What a key must be before its content is put in place.
enum class before { present, absent };

result put_content(hive h, const std::vector<std::u16string>& steps, const key_node& settings,
                   const key_node& secrets, before expected) {
  return update_hive_and_secrets(h, [&](key_node& live, key_node& live_secrets, hive_writes& w) {
    const bool present = live.find(steps) != nullptr;
    if (expected == before::present && !present) return key_deleted;
    if (expected == before::absent && present) return already_exists;
    graft(live, steps, settings, false);
    graft(live_secrets, steps, secrets, true);
    w.settings = w.secrets = w.settings_first = true;
    return ok;
  });
}

bool first_level(std::u16string_view name, std::vector<std::u16string>& steps) {
  return split_key_path(name, steps) && steps.size() == 1;
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  const std::string out = here ? std::string(here) + "/" + path : path;
  std::free(here);
  return out;
}

std::string pending_path(hive h) { return hive_folder(h) + "/" + hive_name(h) + ".pending.reg"; }

// The keys this process loaded, and their files.
std::mutex loaded_mutex;
std::map<std::pair<hive, std::u16string>, std::string>& loaded_keys() {
  static std::map<std::pair<hive, std::u16string>, std::string> keys;
  return keys;
}

std::u16string upper(std::u16string name) {
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return name;
}

// Whether `path` lies below `folder` (both absolute and without "." or ".." steps).
bool lies_in(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// Whether a folder on the way to `path`, below `top`, is a link (or cannot be looked at).
bool link_on_the_way(const std::string& path, const std::string& top) {
  for (size_t slash = path.find('/', top.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    struct stat st {};
    if (::lstat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

// Whether a replacement may keep the content it replaces in `old_file`. The service applies
// replacements as root: the old file must lie in the hive's own folder or in the program
// folder (where a system-state restore keeps the keys it replaced, beside its staged files),
// reached through no link, and must not be one of the hive's own files. The file itself is
// written through a new file renamed into its place, so a link in its place is replaced, never
// followed.
bool old_file_allowed(hive h, const std::string& old_file) {
  const std::string normal = std::filesystem::path(old_file).lexically_normal().string();
  if (old_file.empty() || old_file.front() != '/' || normal != old_file) return false;
  const std::string name = old_file.substr(old_file.rfind('/') + 1);
  if (name.rfind("HKEY_", 0) == 0) return false;
  for (const std::string& folder : {hive_folder(h), program_folder()})
    if (lies_in(old_file, folder)) return !link_on_the_way(old_file, folder);
  return false;
}

result apply_one(hive h, const key_node& entry) {
  const value* old_file = entry.find_value(pending_old_file);
  const key_node* settings = entry.child(pending_settings);
  const key_node* secrets = entry.child(pending_secrets);
  if (!old_file || !settings || !secrets || old_file->data.empty()) return bad_database;
  const std::string old_path(old_file->data.begin(), old_file->data.end());
  if (!old_file_allowed(h, old_path)) return invalid_parameter;
  const std::vector<std::u16string> steps{entry.name()};
  return update_hive_and_secrets(h, [&](key_node& live, key_node& live_secrets, hive_writes& w) {
    if (live.find(steps)) {
      std::string prior;
      if (result r = key_text(live, live_secrets, steps, prior); r != ok) return r;
      if (result r = store_text_file(old_path, saved_key_mode, prior); r != ok) return r;
    }
    graft(live, steps, *settings, false);
    graft(live_secrets, steps, *secrets, true);
    w.settings = w.secrets = w.settings_first = true;
    return ok;
  });
}

}  // namespace

result save_key(const key& k, const std::string& file) {
  if (!k.is_open()) return invalid_handle;
  std::shared_ptr<const key_node> settings, secrets;
  if (result r = read_hive(k.which(), settings); r != ok) return r;
  if (result r = read_secrets(k.which(), secrets); r != ok) return r;
  std::string text;
  if (result r = key_text(*settings, *secrets, k.steps(), text); r != ok) return r;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        saved_key_mode);
  if (fd < 0) return errno == EEXIST ? already_exists : errno == ENOENT ? file_not_found
                                                                         : access_denied;
  ::fchmod(fd, saved_key_mode);
  const bool whole = os::write_whole(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!whole) {
    ::unlink(file.c_str());
    return io_failed;
  }
  return ok;
}

result restore_key(const key& k, const std::string& file) {
  if (!k.is_open()) return invalid_handle;
  key_node settings, secrets;
  if (result r = read_saved_file(file, settings, secrets); r != ok) return r;
  return put_content(k.which(), k.steps(), settings, secrets, before::present);
}

result load_key(hive h, std::u16string_view name, const std::string& file) {
  std::vector<std::u16string> steps;
  if ((h != hive::local_machine && h != hive::users) || !first_level(name, steps))
    return invalid_parameter;
  key_node settings, secrets;
  if (result r = read_saved_file(file, settings, secrets); r != ok) return r;
  std::lock_guard lock(loaded_mutex);
  const result r = put_content(h, steps, settings, secrets, before::absent);
  if (r == ok) loaded_keys()[{h, upper(steps[0])}] = absolute(file);
  return r;
}

result unload_key(hive h, std::u16string_view name) {
  std::vector<std::u16string> steps;
  if (!first_level(name, steps)) return invalid_parameter;
  std::lock_guard lock(loaded_mutex);
  const auto it = loaded_keys().find({h, upper(steps[0])});
  if (it == loaded_keys().end()) return invalid_parameter;
  const result r =
      update_hive_and_secrets(h, [&](key_node& live, key_node& live_secrets, hive_writes& w) {
        std::string text;
        if (result kr = key_text(live, live_secrets, steps, text); kr == ok) {
          if (result sr = store_text_file(it->second, saved_key_mode, text); sr != ok) return sr;
          live.remove_child(steps[0]);
          live_secrets.remove_child(steps[0]);
        }
        w.settings = w.secrets = w.settings_first = true;
        return ok;
      });
  if (r == ok) loaded_keys().erase(it);
  return r;
}

result replace_key(hive h, std::u16string_view name, const std::string& new_file,
                   const std::string& old_file) {
  std::vector<std::u16string> steps;
  if (!first_level(name, steps) || old_file.empty()) return invalid_parameter;
  if (h == hive::local_machine && equal_ignoring_case(steps[0], hardware_key))
    return invalid_handle;
  key_node snapshot;
  key_node& settings = snapshot.child_or_add(pending_settings);
  key_node& secrets = snapshot.child_or_add(pending_secrets);
  if (result r = read_saved_file(new_file, settings, secrets); r != ok) return r;
  const std::string old_path = absolute(old_file);
  snapshot.set_value(pending_old_file, value::binary(old_path.data(), old_path.size()));
  return with_hive_locked(h, [&] {
    std::string text;
    key_node pending;
    const result read = read_text_file(pending_path(h), text);
    if (read != ok && read != file_not_found) return read;
    if (read == ok && !read_hive_text(text, pending)) return bad_database;
    // A later request for the same key takes the place of an earlier one.
    pending.child_or_add(steps[0]).replace_content(snapshot);
    return store_text_file(pending_path(h), saved_key_mode, write_hive_text(pending));
  });
}

int apply_pending_replacements() {
  int failed = 0;
  for (hive h : {hive::local_machine, hive::current_user, hive::classes_root, hive::users}) {
    const std::string path = pending_path(h);
    std::string text;
    // A pending file in a folder that may not be trusted is neither read nor removed.
    if (h != hive::current_user && !machine_folder_problem().empty()) continue;
    if (read_text_file(path, text) != ok) continue;
    key_node pending;
    if (!read_hive_text(text, pending)) {
      ++failed;
    } else {
      for (size_t i = 0; i < pending.child_count(); ++i)
        if (apply_one(h, pending.child_at(i)) != ok) ++failed;
    }
    ::unlink(path.c_str());
  }
  return failed;
}

}  // namespace qr::reg
