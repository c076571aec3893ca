#include "foundation/cmprlist.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "foundation/keylist.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "platform/security/thread_identity.h"

namespace qr {
namespace {

constexpr const char* default_entries[] = {
    "zip://PK\\x03\\x04",
    "jpg://\\x??\\x??\\x??\\x??\\x??\\x??JFIF",
    "gif://GIF89",
    "gif://GIF87",
    "gz://\\x1f\\x8b",
};

struct list_state {
  std::shared_mutex lock;
  std::unique_ptr<std::vector<cmprlist_entry>> entries;  // null: no list
};

list_state& state() {
  static auto* s = new list_state;  // lives to the end of the process
  return *s;
}

void add_locked(std::vector<cmprlist_entry>& entries, const unistr& text) {
  if (entries.size() < size_t(cmprlist_max_entries)) entries.push_back(cmprlist_entry::parse(text));
}

const char* key_name(char (&buffer)[32], int number) {
  std::snprintf(buffer, sizeof buffer, "%s%03d", cmprlist_key_prefix, number);
  return buffer;
}

// The list is the service's, read by every job: the service writes it, whoever's job asks.
void save_list(const std::vector<cmprlist_entry>& entries, const unistr& path) {
  const sec::service_scope as_service;
  keylist store;
  char name[32];
  for (size_t i = 0; i < entries.size(); ++i) store.set(key_name(name, int(i)), entries[i].text());
  unc_mkdirs(path);
  store.save(path);
}

}  // namespace

void cmprlist_load(const unistr& path) {
  auto entries = std::make_unique<std::vector<cmprlist_entry>>();
  const unistr expanded = expand_path(path);
  keylist store;
  if (store.load(expanded) == result_done) {
    char name[32];
    unistr value;
    for (int i = 0; i <= cmprlist_last_key; ++i) {
      if (store.get(key_name(name, i), &value) == result_done) add_locked(*entries, value);
    }
  } else {
    for (const char* text : default_entries) add_locked(*entries, unistr(text));
    save_list(*entries, expanded);
  }
  std::unique_lock guard(state().lock);
  state().entries = std::move(entries);
}

void cmprlist_add(const unistr& text) {
  std::unique_lock guard(state().lock);
  if (state().entries) add_locked(*state().entries, text);
}

int cmprlist_match(const unistr& file_name, const uint8_t* data, size_t count) {
  if (!data || count < cmprlist_min_data) return 0;
  std::shared_lock guard(state().lock);
  if (!state().entries) return 0;
  for (const cmprlist_entry& entry : *state().entries) {
    if (entry.matches(file_name, data)) return 1;
  }
  return 0;
}

void cmprlist_free() {
  std::unique_lock guard(state().lock);
  state().entries.reset();
}

std::vector<cmprlist_entry> cmprlist_entries() {
  std::shared_lock guard(state().lock);
  return state().entries ? *state().entries : std::vector<cmprlist_entry>();
}

}  // namespace qr
