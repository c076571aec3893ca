#include "plugins/legacy/duv_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/datetime.h"
#include "foundation/path_names.h"
#include "plugins/legacy/set_reader.h"

namespace qr::legacyset {

namespace {

// What travels from the worker to the consumer: a file entry with its first chunk, or a
// further chunk. A chunk length of 0 ends the file's data.
struct parcel {
  bool has_entry = false;
  directory_entry entry;
  std::string path;
  std::vector<uint8_t> chunk;
};

struct handover_state {
  std::mutex lock;
  std::condition_variable changed;
  bool finished = true;
  bool stop = false;
  bool posted = false;  // `slot` holds a parcel the consumer has not taken
  parcel slot;
  bool entry_pending = false;  // an entry waits for its first chunk
  parcel pending;
  bool set_id_known = false;
  uint32_t set_id = 0;
  int error = 0;
  // Consumer side.
  bool holding = false;   // `held` waits for duv_get_chunk
  bool deferred = false;  // `held` is an entry duv_next_entry has not handed out yet
  parcel held;
  std::vector<uint8_t> consumer_chunk;
  std::string previous_path;
  std::thread worker;
  std::string index_folder;
};

handover_state& state() {
  static handover_state s;
  return s;
}

// Producer: waits until the consumer took the last parcel, then posts this one. False when
// the run is being stopped.
bool post(parcel&& p) {
  auto& s = state();
  std::unique_lock<std::mutex> guard(s.lock);
  s.changed.wait(guard, [&] { return !s.posted || s.stop; });
  if (s.stop) return false;
  s.slot = std::move(p);
  s.posted = true;
  s.changed.notify_all();
  return true;
}

int on_event(set_reader& reader, int event, int sub) {
  auto& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.stop) return -1;
    if (event == ev_volume && sub == 0 && reader.volume().sequence() <= 1) {
      s.set_id_known = false;
      s.set_id = 0;
    }
  }
  if (reader.section() != section_data) return 0;
  if (event == ev_file && sub == 0) {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.set_id_known) {
      const uint32_t id = static_cast<uint32_t>(static_cast<int16_t>(reader.volume_index())) +
                          reader.volume().created();
      s.set_id = id == 0 ? 0xABCDABCDu : id;
      s.set_id_known = true;
      s.changed.notify_all();
    }
    s.pending = parcel{};
    s.pending.has_entry = true;
    s.pending.entry = reader.entry();
    s.pending.path = (reader.path() + reader.entry().name).substr(0, set_reader::max_path);
    s.entry_pending = true;
    return 0;
  }
  if (event != ev_contents || (sub != 1 && sub != 2)) return 0;
  parcel p;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.entry_pending) {
      p = std::move(s.pending);
      s.entry_pending = false;
    }
  }
  if (sub == 1) p.chunk.assign(reader.chunk(), reader.chunk() + reader.chunk_length());
  return post(std::move(p)) ? 0 : -1;
}

void duv_thread(std::string set_path, std::string index_folder) {
  set_reader reader(std::move(set_path), on_event, std::move(index_folder));
  reader.set_build_tree(true);
  const int error = reader.run();
  auto& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.error = error;
  s.finished = true;
  s.changed.notify_all();
}

// Consumer: the next parcel, or false once the worker has finished with nothing posted.
bool take(parcel& into) {
  auto& s = state();
  std::unique_lock<std::mutex> guard(s.lock);
  s.changed.wait(guard, [&] { return s.posted || s.finished; });
  if (!s.posted) return false;
  into = std::move(s.slot);
  s.posted = false;
  s.changed.notify_all();
  return true;
}

template <size_t N>
std::string bounded(const std::string& text) {
  return text.substr(0, std::min(text.size(), N));
}

void clear_entry(duv_entry& entry) {
  entry = duv_entry{};
}

// Splits "C:\DOCS\A.TXT" into the root "C:\", the directory "\DOCS" and the leaf "A.TXT".
void split_path(const std::string& path, std::string& root, std::string& folder, std::string& leaf) {
  size_t start = 0;
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') start = 3;
  root = path.substr(0, start);
  const size_t last = path.rfind('\\');
  if (last == std::string::npos || last < start) {
    folder.clear();
    leaf = path.substr(start);
    return;
  }
  folder = path.substr(start, last - start);
  leaf = path.substr(last + 1);
}

void fill_entry(duv_entry& entry, const parcel& p) {
  auto& s = state();
  clear_entry(entry);
  std::string path = p.path;
  uint32_t attributes = p.entry.attributes;
  std::string root, folder, leaf;
  // The first entry of a set, and one on another drive, name the root the files hang under.
  if (s.previous_path.size() >= 2 && path.compare(0, 2, s.previous_path, 0, 2) == 0) {
    split_path(path, root, folder, leaf);
    entry.depth = static_cast<int>(std::count(path.begin(), path.end(), '\\'));
  } else {
    attributes |= attr_directory;
    split_path(path.substr(0, path.find('(')), root, folder, leaf);
    folder = "\\";
    entry.depth = 0;
  }
  s.previous_path = path;
  entry.root = bounded<duv_entry::max_root>(root);
  entry.directory = bounded<duv_entry::max_directory>(folder);
  entry.leaf = bounded<duv_entry::max_leaf>(leaf);
  entry.display_name = entry.leaf;
  entry.attributes = attributes;
  entry.directory_flag = (attributes & attr_directory) != 0;
  entry.size = p.entry.size;
  // Written, accessed, created, spare: the first, third, second and fourth pair.
  static constexpr int order[4] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    datetime t;
    t.set_dos(p.entry.dos_date[order[i]], p.entry.dos_time[order[i]]);
    entry.times[i] = t.iso(0);
  }
}

bool duv_next_entry(duv_entry& entry) {
  auto& s = state();
  parcel p;
  if (s.deferred) {
    p = std::move(s.held);
  } else {
    // Chunks left over from a file the caller did not read to its end are passed over.
    do {
      if (!take(p)) {
        s.holding = s.deferred = false;
        clear_entry(entry);
        return false;
      }
    } while (!p.has_entry);
  }
  fill_entry(entry, p);
  s.held = std::move(p);
  s.holding = true;
  s.deferred = false;
  return true;
}

}  // namespace

int duv_init(const std::string& index_folder) {
  const std::string expanded = expand_path_ansi(index_folder.c_str());
  std::lock_guard<std::mutex> guard(state().lock);
  state().stop = false;
  state().index_folder = expanded.substr(0, set_reader::max_path);
  return 0;
}

int duv_start_thread(const std::string& set_path) {
  auto& s = state();
  if (s.worker.joinable()) return -1;  // one run at a time
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.finished = false;
    s.posted = false;
    s.entry_pending = false;
    s.set_id_known = false;
    s.set_id = 0;
    s.error = 0;
    s.holding = false;
    s.deferred = false;
    s.previous_path.clear();
  }
  s.worker = std::thread(duv_thread, set_path, s.index_folder);
  std::unique_lock<std::mutex> guard(s.lock);
  s.changed.wait(guard, [&] { return s.set_id_known || s.finished; });
  return 0;
}

uint64_t duv_unique_id() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().set_id_known ? state().set_id : 0;
}

bool duv_thread_done() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().finished;
}

void duv_do_break() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().stop = true;
  state().changed.notify_all();
}

void duv_get_chunk(duv_entry& entry) {
  auto& s = state();
  parcel p;
  if (s.deferred) {
    entry.chunk = nullptr;
    entry.chunk_length = 0;
    return;
  }
  if (s.holding) {
    p = std::move(s.held);
    s.holding = false;
  } else if (!take(p)) {
    entry.chunk = nullptr;
    entry.chunk_length = 0;
    return;
  } else if (p.has_entry) {
    // The file's data ended without its end; the parcel opens the next file.
    s.held = std::move(p);
    s.deferred = true;
    entry.chunk = nullptr;
    entry.chunk_length = 0;
    return;
  }
  s.consumer_chunk = std::move(p.chunk);
  entry.chunk = s.consumer_chunk.data();
  entry.chunk_length = static_cast<uint32_t>(s.consumer_chunk.size());
}

bool duv_next_file(duv_entry& entry) {
  if (!duv_next_entry(entry)) return false;
  while ((entry.attributes & (attr_volume_label | attr_directory)) != 0) {
    do {
      duv_get_chunk(entry);
    } while (entry.chunk_length != 0);
    if (!duv_next_entry(entry)) return false;
  }
  return true;
}

void duv_stop() {
  duv_do_break();
  auto& s = state();
  if (s.worker.joinable()) s.worker.join();
}

int duv_last_error() {
  std::lock_guard<std::mutex> guard(state().lock);
  return state().error;
}

}  // namespace qr::legacyset
