#include "engine/antivirus/av_hook.h"

#include <memory>
#include <mutex>

#include "engine/antivirus/av_codes.h"
#include "engine/antivirus/clamav_driver.h"
#include "engine/antivirus/none_driver.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {
namespace {

struct hook_state {
  bool loaded = false;
  unsigned options = 0;
  std::string database_folder;
  std::unique_ptr<av::scanner_driver> scanner;  // the outside scanner's driver
  av::none_driver none;
  // Borrowed pointer to the driver in scanner or to none; null while nothing is loaded.
  av::scanner_driver* chosen = nullptr;
  std::string infection;
};

hook_state& state() {
  static hook_state s;
  return s;
}

}  // namespace

void av_set_database_folder(const std::string& host_folder) { state().database_folder = host_folder; }

void av_unload() {
  hook_state& s = state();
  if (s.chosen != nullptr) s.chosen->close();
  s.chosen = nullptr;
  s.loaded = false;
}

int av_init() {
  hook_state& s = state();
  // Has to run before scanner is replaced below, since chosen may still point at the old driver.
  av_unload();
  s.loaded = true;
  const std::string folder = s.database_folder.empty() ? av::clamav_driver::system_database_folder()
                                                       : s.database_folder;
  s.scanner = std::make_unique<av::clamav_driver>(folder);
  s.options = av::options_start;
  // The driver returns the word unchanged, so 0x1F0 loses the bits of 0x10F and 0xF0 remains.
  s.options = s.scanner->options(folder, "", "Virus Checking Options", s.options) &
              ~av::options_cleared;
  if (s.scanner->open() == 0) {
    s.chosen = s.scanner.get();
    return av::av_ok;
  }
  // No scanner: the stand-in keeps the hook working and every file counts as clean.
  s.none.open();
  s.chosen = &s.none;
  return av::av_missing_modules;
}

int av_check_file(const unistr& path) {
  hook_state& s = state();
  s.infection.clear();
  if (!s.loaded || s.chosen == nullptr) return 0;
  std::string host;
  // A path that cannot be mapped to a host path is reported as not infected, without a scan.
  if (fs::to_host_path(path.view(), host) != fs::ok) return 0;
  const int verdict = s.chosen->scan(host, s.options);
  if (verdict == av::verdict_infected) {
    for (std::string name = s.chosen->next_name(); !name.empty(); name = s.chosen->next_name())
      s.infection += (s.infection.empty() ? "" : ", ") + name;
    return 1;
  }
  if (verdict == av::verdict_scanner_failed) av_unload();
  return 0;
}

std::string av_scanner_name() {
  const hook_state& s = state();
  return s.chosen != nullptr ? s.chosen->name() : std::string();
}

std::string av_last_infection() { return state().infection; }

}  // namespace qr::engine
