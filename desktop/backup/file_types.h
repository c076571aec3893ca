#pragma once
// Type names of files as the desktop shows them, from the shared MIME database
// (shared-mime-info): a file's name is matched against the database's globs (globs2: the
// highest weight wins, then the longest pattern; case is ignored unless the glob says "cs"),
// and the type's English comment is its name ("plain text document"). Folders are "File
// Folder"; a name the database does not know is "<EXT> File", or "File" without an extension.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

struct mime_glob {
  int weight = 50;
  std::string type;
  std::string pattern;
  bool case_sensitive = false;
};

// The globs of a globs2 file's text (comments and malformed lines left out).
std::vector<mime_glob> parse_globs2(std::string_view text);
// The type the globs give a file name; empty when none matches.
std::string mime_type_of(std::string_view name, const std::vector<mime_glob>& globs);
// The comment without a language of a type's XML file; empty when there is none.
std::string mime_comment(std::string_view xml);

// The type name of a file or folder, from the database in the XDG data folders
// (XDG_DATA_HOME, then XDG_DATA_DIRS, by default /usr/local/share and /usr/share), read once.
std::string file_type_name(std::string_view name, bool folder);

// The file name whose icon stands for a selection item kind: kinds 7 and 12 "x.inf", 10
// "x.cer", 11 "x.ocx", 13 "x.pmr", 14 "x.ini", 15 "x.reg", any other "x.cnt" (kind 6, the
// folder, has the folder icon).
std::string kind_icon_file(int kind);
// The theme icon name of the type the database gives a file name ("text-plain", ...), else
// the generic "text-x-generic".
std::string file_icon_name(std::string_view name);

}  // namespace qr::desktop
