/*
 * Builds and edits the list of file patterns behind the filter page, and collects the file
 * extensions to choose from. Entries are turned into display rows that carry the index of their
 * entry, and removal uses that index to get from selected rows back to entries. Rows must
 * therefore be rebuilt after the entries change. Extensions come from the registry's classes root,
 * or from the shared MIME database when the registry yields none.
 */
#include "desktop/options/filter_entries.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"

namespace qr::desktop::options {
namespace {

std::string upper(std::string text) {
  // The cast is needed because toupper is undefined for negative char values, which bytes of
  // non-ASCII UTF-8 text can be.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The type text of an extension registered in the classes root.
std::string class_description(const reg::key& root, const reg::key& extension_key,
                              const std::string& extension) {
  std::u16string value_name;
  reg::value data;
  // Each value of the extension's key is tried as a class name until one opens; the first value of
  // that class is the type text.
  for (uint32_t i = 0; extension_key.enum_value(i, value_name, &data) == reg::ok; ++i) {
    std::u16string class_name;
    reg::key class_key;
    // Values that are not text, or that name no class, are passed over.
    if (!data.as_text(class_name) || reg::key::open(root.which(), class_name, class_key) != reg::ok)
      continue;
    reg::value first;
    std::u16string description;
    // A class without values ends the search, and the type is then made from the extension itself.
    // Reusing value_name is harmless because the outer loop goes by index.
    if (class_key.enum_value(0, value_name, &first) != reg::ok) break;
    if (!first.as_text(description) || description.empty()) return upper(extension) + " File";
    return fs::to_utf8(description);
  }
  return upper(extension.substr(1)) + " File";
}

std::vector<registered_extension> registry_extensions() {
  std::vector<registered_extension> out;
  reg::key root;
  // An empty result makes registered_extensions turn to the MIME database.
  if (reg::key::open(reg::hive::classes_root, u"", root) != reg::ok) return out;
  std::u16string name;
  for (uint32_t i = 0; root.enum_subkey(i, name) == reg::ok; ++i) {
    // The classes root also holds class names; only keys beginning with a dot are extensions.
    if (name.empty() || name[0] != u'.') continue;
    const std::string extension = fs::to_utf8(name);
    reg::key extension_key;
    const std::string type = root.open_subkey(name, extension_key) == reg::ok
                                 ? class_description(root, extension_key, extension)
                                 : upper(extension.substr(1)) + " File";
    out.push_back({extension, type});
  }
  return out;
}

// The untranslated comment of a MIME type ("text/plain"), from its file in the database.
std::string mime_comment(const std::string& mime_folder, const std::string& type) {
  // A file that cannot be opened reads as empty text, so the tag is not found and the result is
  // empty.
  std::ifstream in(mime_folder + "/" + type + ".xml");
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  // The bare tag is searched on purpose: translated comments carry a language attribute and do not
  // match it.
  const size_t start = xml.find("<comment>");
  if (start == std::string::npos) return {};
  // 9 is the length of "<comment>".
  const size_t from = start + 9;
  const size_t end = xml.find("</comment>", from);
  return end == std::string::npos ? std::string() : xml.substr(from, end - from);
}

// Plain "*.ext" globs of shared-mime-info's globs2 ("weight:type:glob" lines), the first
// type of each extension kept.
std::vector<registered_extension> mime_extensions(const std::string& mime_folder) {
  std::map<std::string, std::string> types;  // extension -> MIME type, sorted
  std::ifstream in(mime_folder + "/globs2");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find(':');
    // A missing first colon is carried over as npos, so the one test below covers both.
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string type = line.substr(first + 1, second - first - 1);
    std::string glob = line.substr(second + 1);
    // A fourth part holds flags and is cut off: "50:text/x-c++src:*.C:cs" leaves "*.C".
    if (const size_t flags = glob.find(':'); flags != std::string::npos) glob.resize(flags);
    // Needs at least one character after "*." and no further wildcard. "*.tar.gz" is kept, while
    // "*.[ch]" and "README*" are dropped.
    if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0 ||
        glob.find_first_of("*?[", 2) != std::string::npos)
      continue;
    // emplace leaves an existing key alone, which is what keeps the first type. The key retains
    // its dot, as in ".txt".
    types.emplace(glob.substr(1), type);
  }
  std::vector<registered_extension> out;
  for (const auto& [extension, type] : types) {
    // Looked up only now, so that a type's file is read just for the extensions that were kept.
    const std::string comment = mime_comment(mime_folder, type);
    out.push_back({extension, comment.empty() ? upper(extension.substr(1)) + " File" : comment});
  }
  return out;
}

}  // namespace

std::pair<std::string, std::string> split_filter_entry(const std::string& entry) {
  // Cutting at the last underscore lets a pattern contain some: "my_*.txt_User Defined Filter"
  // gives "my_*.txt". A type text with an underscore of its own would be split inside it.
  const size_t cut = entry.rfind('_');
  if (cut == std::string::npos) return {entry, {}};
  return {entry.substr(0, cut), entry.substr(cut + 1)};
}

std::vector<filter_row> filter_rows(const std::vector<std::string>& entries,
                                    bool default_exclusions, bool default_inclusions) {
  std::vector<filter_row> rows;
  if (default_inclusions) rows.push_back({default_inclusion_row, {}, -1});
  if (default_exclusions) rows.push_back({default_exclusion_row, {}, -1});
  if (entries.empty() && !default_exclusions) rows.push_back({no_exclusions_row, {}, -1});
  for (size_t i = 0; i < entries.size(); ++i) {
    auto [pattern, type] = split_filter_entry(entries[i]);
    // The index is that of the entry, not of the row, because placeholders shift the rows.
    rows.push_back({std::move(pattern), std::move(type), int(i)});
  }
  return rows;
}

bool can_remove_filters(const std::vector<std::string>& entries) { return !entries.empty(); }

bool remove_asks(const std::vector<filter_row>& rows, const std::vector<int>& selected) {
  if (selected.empty()) return false;
  // Only the front of the selection is examined, so the order of the indexes matters. An index
  // outside the rows makes at() throw.
  const filter_row& first = rows.at(size_t(selected.front()));
  // Testing the entry index too keeps a real entry with the same text from being taken for the
  // placeholder.
  if (first.entry < 0 && first.pattern == default_inclusion_row) return false;
  return std::any_of(selected.begin(), selected.end(),
                     [&](int row) { return rows.at(size_t(row)).entry >= 0; });
}

void remove_filter_rows(std::vector<std::string>& entries, const std::vector<filter_row>& rows,
                        const std::vector<int>& selected) {
  // Entries are marked first and removed afterwards, so indexes stay valid and a row selected
  // twice does no harm. With one placeholder above A, B and C, selecting rows 1 and 3 marks
  // entries 0 and 2 and keeps B.
  std::vector<bool> removed(entries.size(), false);
  for (int row : selected)
    if (const int entry = rows.at(size_t(row)).entry; entry >= 0 && size_t(entry) < entries.size())
      removed[size_t(entry)] = true;
  std::vector<std::string> kept;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!removed[i]) kept.push_back(std::move(entries[i]));
  entries = std::move(kept);
}

std::vector<std::string> typed_filter_entries(const std::vector<std::string>& typed) {
  std::vector<std::string> out;
  for (const std::string& text : typed)
    if (!text.empty()) out.push_back(text + user_filter_suffix);
  return out;
}

std::vector<registered_extension> registered_extensions(const std::string& mime_folder) {
  std::vector<registered_extension> out = registry_extensions();
  // The two sources are never merged: a single registered extension is enough to leave the MIME
  // database unread.
  return out.empty() ? mime_extensions(mime_folder) : out;
}

}  // namespace qr::desktop::options
