#include "devices/scsi/regparm.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "devices/scsi/ini_file.h"
#include "foundation/path_names.h"
#include "foundation/unc_files.h"

namespace qr {
namespace {

constexpr const char* switch_names[] = {"TESTEOV", "SCSITRACE", "MINIPORT", "SCSIDIAG",
                                        "QUORKEEPX", "qtc_master", "qtc_user"};
constexpr size_t testeov_text_size = 32;  // "at most 31 characters"

struct switches {
  std::mutex lock;
  bool taken = false;
  std::map<std::string, std::string> values;

  void take() {
    values.clear();
    for (const char* name : switch_names)
      if (const char* v = std::getenv(name)) values[name] = v;
    taken = true;
  }
};

switches& environment() {
  static switches s;
  return s;
}

const std::string& parameter_file() {
  // Expanded once and kept for the life of the process.
  static const std::string path = expand_path(unistr("~x/param.ini")).utf8();
  return path;
}

// The parameter file as last read, and what told that file and that state of it apart.
struct parameter_cache {
  struct identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{}, changed{};
    bool operator==(const identity& other) const {
      return device == other.device && inode == other.inode && size == other.size &&
             same_time(modified, other.modified) && same_time(changed, other.changed);
    }
  };

  std::mutex lock;
  bool reusable = false;
  identity read_as;
  IniFile ini;

  static bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }

  // Reads the open file unless what was read last is it, unchanged.
  void refresh(FILE* file) {
    struct stat info {};
    identity now;
    const bool known = ::fstat(::fileno(file), &info) == 0;
    if (known)
      now = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    if (known && reusable && now == read_as) return;
    ini.read(file);
    read_as = now;
    // File times move in clock ticks: an edit within the tick of the one read could leave
    // them unchanged. Until the file's last change lies well before this read, it is read
    // again at every lookup.
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const time_t last_change = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
    reusable = known && clock.tv_sec - last_change >= settled_seconds;
  }

  static constexpr time_t settled_seconds = 2;
};

parameter_cache& parameters() {
  static parameter_cache cache;
  return cache;
}

void note_load(bool loaded, const std::string& path) {
  FILE* probe = std::fopen("dbg.txt", "r");
  if (!probe) return;
  std::fclose(probe);
  if (FILE* log = std::fopen("dbg.txt", "a")) {
    std::fprintf(log, loaded ? "Loaded: %s\n" : "Load failure: %s\n", path.c_str());
    std::fclose(log);
  }
}

}  // namespace

std::optional<std::string> regparm_string(const std::string& section, const std::string& key) {
  FILE* file = unc_fopen(unistr(parameter_file().c_str()), unistr("rt"));
  note_load(file != nullptr, parameter_file());
  if (!file) return std::nullopt;
  parameter_cache& cache = parameters();
  std::lock_guard<std::mutex> hold(cache.lock);
  cache.refresh(file);
  std::fclose(file);
  const char* value = cache.ini.get(section, key);
  if (!value) return std::nullopt;
  return std::string(value);
}

int64_t regparm_integer(const std::string& section, const std::string& key) {
  const auto text = regparm_string(section, key);
  int64_t value = 0;
  if (!text || std::sscanf(text->c_str(), "%" SCNd64, &value) != 1) return 0;
  return value;
}

bool regparm_text(const std::string& key, char* buffer, size_t size) {
  const auto text = regparm_string(regparm_section, key);
  if (!text || size == 0) return false;
  const size_t n = std::min(size - 1, text->size());
  std::memcpy(buffer, text->data(), n);
  buffer[n] = 0;
  return true;
}

std::optional<std::string> environment_switch(const std::string& name) {
  switches& s = environment();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.taken) s.take();
  const auto it = s.values.find(name);
  if (it == s.values.end()) return std::nullopt;
  return it->second;
}

void reload_environment_switches() {
  switches& s = environment();
  std::lock_guard<std::mutex> hold(s.lock);
  s.take();
}

int64_t test_eov_countdown() {
  char text[testeov_text_size];
  std::optional<std::string> value;
  if (regparm_text("testeov", text, sizeof text)) {
    value = text;
  } else {
    value = environment_switch("TESTEOV");
  }
  return value ? std::strtoll(value->c_str(), nullptr, 10) : 0;
}

int32_t regparm_read_length() {
  const int64_t value = regparm_int("read_length");
  // A length no buffer could have counts as none given.
  return value < 0 || value > std::numeric_limits<int32_t>::max() ? 0 : int32_t(value);
}

bool regparm_threading() {
  const auto text = regparm_string(regparm_section, "threading");
  return !text || std::strtoll(text->c_str(), nullptr, 10) != 0;
}

}  // namespace qr
