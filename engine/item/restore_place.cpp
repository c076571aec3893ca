#include "engine/item/restore_place.h"

#include "foundation/path_names.h"

namespace qr::engine {

namespace {

bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Splits `rest` into steps; false on a step that could leave its folder or name something
// other than a file.
bool split_steps(std::u16string_view rest, std::vector<std::u16string>& steps) {
  steps.clear();
  // Most paths are a few steps deep: their steps go in without the vector growing by turns.
  steps.reserve(8);
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find(u'\\', at);
    if (end == std::u16string_view::npos) end = rest.size();
    const std::u16string_view step = rest.substr(at, end - at);
    if (step == u"." || step == u"..") return false;
    if (step.find(u':') != std::u16string_view::npos) return false;
    if (step.find(u'\0') != std::u16string_view::npos) return false;
    if (!step.empty()) steps.emplace_back(step);
    at = end + 1;
  }
  return !steps.empty();
}

// The root of an absolute item path and the rest after it; false for any other form.
bool split_root(std::u16string_view path, std::u16string& root, std::u16string_view& rest) {
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == u':' && path[2] == u'\\') {
    root.assign(path.substr(0, 3));
    rest = path.substr(3);
    return true;
  }
  if (path.starts_with(u"\\\\") && !path.starts_with(u"\\\\?\\") &&
      !path.starts_with(u"\\\\.\\")) {
    const size_t server_end = path.find(u'\\', 2);
    if (server_end == std::u16string_view::npos || server_end == 2) return false;
    size_t share_end = path.find(u'\\', server_end + 1);
    if (share_end == std::u16string_view::npos || share_end == server_end + 1) return false;
    root.assign(path.substr(0, share_end + 1));
    rest = path.substr(share_end + 1);
    const std::u16string_view server = path.substr(2, server_end - 2);
    const std::u16string_view share = path.substr(server_end + 1, share_end - server_end - 1);
    return server != u"." && server != u".." && share != u"." && share != u"..";
  }
  return false;
}

// The alternate folder as a root ending in '\'. A folder named without a root macro ("~x/")
// reads the same for every item, so its form is kept from one item to the next rather than
// worked out again for each of many files.
const std::u16string& alternate_root(const std::string& alternate) {
  thread_local std::string kept_text;
  thread_local std::u16string kept_root;
  thread_local bool kept = false;
  if (kept && alternate == kept_text) return kept_root;
  kept_root = expand_path(unistr(alternate.c_str())).view();
  for (char16_t& c : kept_root)
    if (c == u'/') c = u'\\';
  if (!kept_root.ends_with(u'\\')) kept_root += u'\\';
  kept_text = alternate;
  kept = alternate.find('~') == std::string::npos;
  return kept_root;
}

}  // namespace

int place_item(const unistr& item_path, const std::string& alternate, restore_place& out) {
  // Every item restored is placed: the work texts keep their memory from one to the next.
  thread_local std::u16string path, root, full;
  path = item_path.view();
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  if (path.empty() || path[0] == u'~') return place_rejected;

  root.clear();
  std::u16string_view rest;
  const bool rooted = split_root(path, root, rest);
  if (alternate.empty()) {
    if (!rooted) return place_rejected;
  } else {
    // Whatever root the item had, only what lies below it goes beneath the alternate folder.
    if (!rooted) {
      if (path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\")) return place_rejected;
      if (path.size() >= 2 && is_letter(path[0]) && path[1] == u':') return place_rejected;
      rest = path;
    }
    root = alternate_root(alternate);
  }
  if (!split_steps(rest, out.steps)) return place_rejected;
  out.root = unistr(std::u16string_view(root));
  full = root;
  for (size_t i = 0; i < out.steps.size(); ++i) {
    if (i > 0) full += u'\\';
    full += out.steps[i];
  }
  out.path = unistr(std::u16string_view(full));
  return place_ok;
}

}  // namespace qr::engine
