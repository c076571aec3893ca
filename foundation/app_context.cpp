#include "foundation/app_context.h"

#include <string>

#include "foundation/path_names.h"
#include "foundation/path_roots.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"

namespace qr {
namespace {

unistr windows_path_or_host(const std::string& host, fs::result (*to_windows)(std::u16string&)) {
  std::u16string windows;
  if (to_windows(windows) == fs::ok) return unistr(std::u16string_view(windows));
  return unistr(host.c_str());
}

}  // namespace

app_context::app_context(const unistr& command_line) {
  note_start_dir();
  words_ = std::make_unique<tokenlist>();
  words_->set_text(command_line);
  set_roots();
  arm_interrupt_handler();
}

app_context::~app_context() { restore_start_dir(); }

void app_context::note_start_dir() {
  std::u16string cwd;
  if (fs::get_current_directory(cwd) != fs::ok || cwd.size() > 1024) return;
  if (cwd.size() >= 2 && cwd[1] == u':') start_drive_ = (cwd[0] | 0x20) - u'a' + 1;
  set_root(u"~./", unistr(std::u16string_view(cwd)));
}

void app_context::restore_start_dir() {
  if (start_drive_ > 0) {
    const char16_t root[] = {char16_t(u'A' + start_drive_ - 1), u':', u'\\', 0};
    fs::set_current_directory(root);
  }
  fs::set_current_directory(expand_path(u"~./").view());
}

void app_context::set_roots() {
  const unistr file = windows_path_or_host(fs::program_file_host(), fs::program_file);
  const std::u16string program(file.view());
  const size_t last = program.find_last_of(u":\\/");
  program_name_.assign(std::u16string_view(program).substr(last == std::u16string::npos ? 0 : last + 1));

  set_root(u"~x/", windows_path_or_host(fs::program_folder_host(), fs::program_folder));
  set_root(u"~w/", windows_path_or_host(fs::windows_folder_host(), fs::windows_folder));
  set_root(u"~s/", windows_path_or_host(fs::system_folder_host(), fs::system_folder));
  set_home_and_temp_roots();
}

}  // namespace qr
