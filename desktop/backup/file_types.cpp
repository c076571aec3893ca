/*
 * Names file types and their icons from the shared MIME database on disk. The glob patterns of the
 * data folders are loaded once, on first use, and a file name is matched against them to get a
 * MIME type. That type leads either to a readable comment, read from its XML file when first asked
 * for and then cached, or to an icon name. A name without a usable type or comment falls back to
 * its extension.
 */
#include "desktop/backup/file_types.h"

#include <fnmatch.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace qr::desktop {
namespace {

// A file that cannot be opened gives an empty string, which the parsers here take as having no
// entries.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folders holding a "mime" database, most important first.
std::vector<std::string> data_folders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  const char* user_home = std::getenv("HOME");
  // Only absolute paths count: a relative XDG_DATA_HOME is ignored and the folder below HOME is
  // used instead.
  if (home != nullptr && home[0] == '/')
    folders.push_back(home);
  else if (user_home != nullptr && user_home[0] == '/')
    folders.push_back(std::string(user_home) + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs != nullptr && *dirs != 0 ? dirs : "/usr/local/share:/usr/share";
  std::istringstream parts(list);
  for (std::string dir; std::getline(parts, dir, ':');)
    if (!dir.empty() && dir[0] == '/') folders.push_back(dir);
  return folders;
}

// The globs and folders stay unchanged once loaded, so they are read without a lock. The comments
// grow later, under the lock in file_type_name.
struct database {
  std::vector<mime_glob> globs;
  std::map<std::string, std::string> comments;  // read as types are asked for
  std::vector<std::string> folders;
};

database& mime_database() {
  static database db;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    db.folders = data_folders();
    for (const std::string& folder : db.folders) {
      std::vector<mime_glob> globs = parse_globs2(read_text(folder + "/mime/globs2"));
      db.globs.insert(db.globs.end(), globs.begin(), globs.end());
    }
  });
  return db;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Takes lines of the form weight, type, pattern and optional flags: "50:text/plain:*.txt" gives
// weight 50, type text/plain and pattern *.txt. A fourth field containing "cs" makes the pattern
// case sensitive. Blank lines, "#" lines and malformed lines are skipped.
std::vector<mime_glob> parse_globs2(std::string_view text) {
  std::vector<mime_glob> globs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const size_t first = line.find(':');
    const size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
    if (second == line.npos) continue;
    mime_glob g;
    const std::string weight(line.substr(0, first));
    char* after = nullptr;
    g.weight = int(std::strtol(weight.c_str(), &after, 10));
    // The weight must be a number to its last character; "5x" drops the line.
    if (weight.empty() || *after != 0) continue;
    g.type = std::string(line.substr(first + 1, second - first - 1));
    std::string_view rest = line.substr(second + 1);
    const size_t flags = rest.find(':');
    g.pattern = std::string(rest.substr(0, flags));
    if (flags != rest.npos) g.case_sensitive = rest.substr(flags + 1).find("cs") != rest.npos;
    if (g.type.empty() || g.pattern.empty()) continue;
    globs.push_back(std::move(g));
  }
  return globs;
}

std::string mime_type_of(std::string_view name, const std::vector<mime_glob>& globs) {
  const std::string file(name);
  const mime_glob* best = nullptr;
  for (const mime_glob& g : globs) {
    const int flags = g.case_sensitive ? 0 : FNM_CASEFOLD;
    if (::fnmatch(g.pattern.c_str(), file.c_str(), flags) != 0) continue;
    // The heavier pattern wins, then the longer one: at equal weight "*.tar.gz" beats "*.gz" for
    // "a.tar.gz". On a full tie the earlier entry stays, which is the one from the more important
    // folder.
    if (best == nullptr || g.weight > best->weight ||
        (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
      best = &g;
  }
  return best != nullptr ? best->type : std::string();
}

std::string mime_comment(std::string_view xml) {
  for (size_t at = xml.find("<comment"); at != xml.npos; at = xml.find("<comment", at + 1)) {
    const size_t close = xml.find('>', at);
    if (close == xml.npos) break;
    const std::string_view tag = xml.substr(at, close - at);
    // Translated comments carry xml:lang and are passed over. "<comment" is eight characters long,
    // so anything but a blank at index 8 means a longer element name.
    if (tag.find("xml:lang") != tag.npos || (tag.size() > 8 && tag[8] != ' ')) continue;
    const size_t end = xml.find("</comment>", close);
    if (end == xml.npos) break;
    std::string text(xml.substr(close + 1, end - close - 1));
    // The few entities the database uses.
    for (const auto& [entity, c] :
         {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}})
      for (size_t p = text.find(entity); p != text.npos; p = text.find(entity, p + 1))
        text.replace(p, std::string_view(entity).size(), c);
    return text;
  }
  return {};
}

std::string file_type_name(std::string_view name, bool folder) {
  if (folder) return "File Folder";
  database& db = mime_database();
  const std::string type = mime_type_of(name, db.globs);
  // The type becomes part of a file path below, so one with two dots in a row is not looked up and
  // falls through to the extension.
  if (!type.empty() && type.find("..") == std::string::npos) {
    static std::mutex guard;
    std::lock_guard lock(guard);
    auto it = db.comments.find(type);
    // An empty comment is cached too, so a type without one is searched for only once. The first
    // folder that has a comment decides.
    if (it == db.comments.end()) {
      std::string comment;
      for (const std::string& folder_path : db.folders) {
        comment = mime_comment(read_text(folder_path + "/mime/" + type + ".xml"));
        if (!comment.empty()) break;
      }
      it = db.comments.emplace(type, comment).first;
    }
    if (!it->second.empty()) return it->second;
  }
  // "notes.abc" gives "ABC File". A name with no dot, with its last dot in front or with a dot at
  // the end gives plain "File".
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "File";
  return upper(name.substr(dot + 1)) + " File";
}

// Gives a sample file name whose extension stands for the kind; a kind not listed gets "x.cnt".
std::string kind_icon_file(int kind) {
  switch (kind) {
    case 7:
    case 12:
      return "x.inf";
    case 10:
      return "x.cer";
    case 11:
      return "x.ocx";
    case 13:
      return "x.pmr";
    case 14:
      return "x.ini";
    case 15:
      return "x.reg";
    default:
      return "x.cnt";
  }
}

// The slash of the type becomes a dash, as icon names are written: text/plain gives "text-plain".
// A name that matches no pattern gets the generic text icon.
std::string file_icon_name(std::string_view name) {
  std::string type = mime_type_of(name, mime_database().globs);
  if (type.empty()) return "text-x-generic";
  for (char& c : type)
    if (c == '/') c = '-';
  return type;
}

}  // namespace qr::desktop
