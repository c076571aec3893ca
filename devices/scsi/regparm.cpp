#include "devices/scsi/regparm.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "devices/scsi/drive_layer_files.h"
#include "devices/scsi/parameter_cache.h"
#include "foundation/path_names.h"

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

// Expanded at each lookup: the program folder's root is set when the process's context is made,
// which need not come before the first lookup.
std::string parameter_file() { return expand_path(unistr("~x/param.ini")).utf8(); }

// The parameter file as last read, for every thread.
struct shared_parameters {
  std::mutex lock;
  parameter_cache cache;
};

shared_parameters& parameters() {
  static shared_parameters shared;
  return shared;
}

// The note goes only into a dbg.txt beside the parameter file that is the process's own (for
// root: root's, where root alone makes names), never made here.
void note_load(bool loaded, const std::string& path) {
  const std::string note = drive_layer_host_path("~x/dbg.txt");
  if (note.empty()) return;
  append_to_trace(note, (loaded ? "Loaded: " : "Load failure: ") + path + "\n", false);
}

// A parameter file that is there but not to be trusted is named once, not at every lookup.
void report_refusal(const fs::guard_result& why, const std::string& path) {
  static std::mutex lock;
  static std::string reported;
  const std::string text =
      why.verdict == fs::guard_verdict::missing ? std::string() : fs::guard_message(why, path);
  std::lock_guard<std::mutex> hold(lock);
  if (text == reported) return;
  reported = text;
  if (!text.empty()) std::fprintf(stderr, "The parameter file was not read: %s\n", text.c_str());
}

}  // namespace

std::optional<std::string> regparm_string(const std::string& section, const std::string& key) {
  const std::string path = parameter_file();
  fs::guard_result why;
  FILE* file = open_drive_configuration(path, why);
  report_refusal(why, path);
  note_load(file != nullptr, path);
  if (!file) return std::nullopt;
  shared_parameters& shared = parameters();
  std::lock_guard<std::mutex> hold(shared.lock);
  shared.cache.refresh(file);
  std::fclose(file);
  const char* value = shared.cache.ini().get(section, key);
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
