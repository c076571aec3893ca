#include "foundation/path_names.h"
#include "foundation/wtext.h"

namespace qr {
namespace {

// Where the last step of the path begins.
size_t last_step(std::u16string_view text) {
  const size_t at = text.find_last_of(u"\\/");
  return at == std::u16string_view::npos ? 0 : at + 1;
}

std::u16string_view without_dot(const char16_t* extension) {
  std::u16string_view e(extension ? extension : u"");
  if (!e.empty() && e[0] == u'.') e.remove_prefix(1);
  return e;
}

bool equal_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

unistr path_extension(const unistr& path) {
  const std::u16string_view text = path.view();
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos || dot < last_step(text)) return unistr();
  return unistr(text.substr(dot));
}

void strip_extension(unistr& path, const char16_t* extension) {
  const std::u16string text(path.view());
  const size_t step = last_step(text);
  if (!extension) {
    const size_t dot = text.rfind(u'.');
    if (dot != std::u16string::npos && dot >= step) path.assign(std::u16string_view(text).substr(0, dot));
    return;
  }
  const std::u16string_view wanted = without_dot(extension);
  for (size_t dot = text.rfind(u'.'); dot != std::u16string::npos && dot >= step;
       dot = dot == 0 ? std::u16string::npos : text.rfind(u'.', dot - 1)) {
    if (equal_ignoring_case(std::u16string_view(text).substr(dot + 1), wanted)) {
      path.assign(std::u16string_view(text).substr(0, dot));
      return;
    }
  }
}

void ensure_extension(unistr& path, const char16_t* extension) {
  const std::u16string_view wanted = without_dot(extension);
  const std::u16string_view text = path.view();
  const size_t dot = text.rfind(u'.');
  if (dot != std::u16string_view::npos && dot >= last_step(text) &&
      equal_ignoring_case(text.substr(dot + 1), wanted))
    return;
  path.append(u'.');
  path.append(wanted);
}

}  // namespace qr
