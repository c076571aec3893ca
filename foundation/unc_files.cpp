#include "foundation/unc_files.h"

#include "foundation/path_names.h"
#include "platform/fs/file_ops.h"

namespace qr {

FILE* unc_fopen(unistr path, unistr mode) {
  std::string ignored;
  return unc_fopen(path, mode, ignored);
}

FILE* unc_fopen(unistr path, unistr mode, std::string& refusal) {
  refusal.clear();
  const unistr& expanded = expand_path(path);
  if (expanded.empty()) return nullptr;
  return fs::open_stream(expanded.view(), mode.str(), nullptr, &refusal);
}

int unc_remove(unistr path) {
  const unistr& expanded = expand_path(path);
  return !expanded.empty() && fs::delete_file(expanded.view()) == fs::ok ? 0 : -1;
}

int unc_mkdir(unistr path) {
  const unistr& expanded = expand_path(path);
  return !expanded.empty() && fs::create_directory(expanded.view()) == fs::ok ? 0 : -1;
}

void unc_mkdirs(unistr path) {
  const std::u16string text(expand_path(path).view());
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == u'\\' && at > 0) fs::create_directory(std::u16string_view(text).substr(0, at));
  }
}

}  // namespace qr
