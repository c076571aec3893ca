#include "foundation/path_names.h"

namespace qr {
namespace {

size_t skip_separators(std::u16string_view text, size_t at) {
  while (at < text.size() && is_path_separator(text[at])) ++at;
  return at;
}

}  // namespace

const char16_t* rebond(const char16_t* root, const char16_t* folder, const char16_t* name) {
  std::u16string joined(root ? root : u"");
  if (!joined.empty() && !is_path_separator(joined.back())) joined.push_back(u'\\');
  const std::u16string_view f(folder ? folder : u"");
  if (!f.empty()) {
    joined += f.substr(joined.empty() ? 0 : skip_separators(f, 0));
    if (!joined.empty() && !is_path_separator(joined.back())) joined.push_back(u'\\');
  }
  const std::u16string_view n(name ? name : u"");
  if (!n.empty()) joined += n.substr(skip_separators(n, 0));
  return expand_path(unistr(std::u16string_view(joined))).c_str();
}

int unbond(const unistr& path, unistr& root, unistr& folder, unistr& leaf) {
  const std::u16string text(path.view());
  size_t rest = 0;
  if (is_unc_path(text.c_str())) {
    // Leading separators, server, separators, share; the root ends with one '\'.
    size_t at = skip_separators(text, 0);
    while (at < text.size() && !is_path_separator(text[at])) ++at;
    at = skip_separators(text, at);
    while (at < text.size() && !is_path_separator(text[at])) ++at;
    root.assign(std::u16string_view(text).substr(0, at));
    root.append(u'\\');
    rest = at;
  } else if (text.size() >= 2 && text[1] == u':') {
    root.assign(std::u16string_view(text).substr(0, 2));
    root.append(u'\\');
    rest = 2;
  } else {
    root.assign(std::u16string_view(u"/"));
  }
  const unistr remainder(std::u16string_view(text).substr(rest));
  folder.assign(parents_name(remainder));
  leaf.assign(leaf_name(remainder));
  return 0;
}

int split_path_names(const unistr& path, wstring_array& names, int n) {
  const std::u16string_view text = path.view();
  int stored = 0;
  size_t at = 0;
  while (stored < n - 1 && stored < names.count()) {
    at = skip_separators(text, at);
    if (at >= text.size()) break;
    size_t end = at;
    while (end < text.size() && !is_path_separator(text[end])) ++end;
    names.at(stored++).assign(text.substr(at, end - at));
    at = end;
  }
  return stored;
}

}  // namespace qr
