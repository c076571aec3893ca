#include "foundation/locked_file.h"

#include <string>

#include "foundation/dir_scan.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "platform/fs/pending_renames.h"

namespace qr {

unistr substitute_name(const unistr& target) {
  std::u16string name(target.view());
  const size_t last = name.find_last_not_of(u'.');
  if (last == std::u16string::npos || is_path_separator(name[last]) || name[last] == u':')
    return unistr();
  for (const char16_t* c = substitute_characters; *c; ++c) {
    name[last] = *c;
    const unistr candidate(name);
    if (!file_exists(candidate) || c[1] == u'\0') return candidate;
  }
  return unistr();
}

int replace_locked_file(file_handle& handle, unistr& target, const char* mode) {
  const unistr expanded(expand_path(target));
  const unistr substitute = substitute_name(expanded);
  if (substitute.empty()) return result_failed;
  if (handle.open(substitute, mode) != result_ok) return result_failed;
  if (fs::schedule_replace_at_restart(substitute.view(), expanded.view()) != fs::ok) {
    handle.close();
    return result_failed;
  }
  target = substitute;
  return result_ok;
}

}  // namespace qr
