/*
 * Plays the engine for the plug-ins under test: it defines the C functions they call and writes
 * their item, index, message, store and restore calls into one list in the order they arrive.
 * Storing a file copies its bytes from the host into an in-memory set, and restoring looks the
 * item up there by name and writes the bytes back. replay_set() drives the second half by sending
 * each item of the set to the plug-in that owns it. All state sits in the single object behind
 * engine(), so reset_engine() separates one case from the next.
 */
#include "plugins/sysstate/tests/recording_engine.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/plugin_imports.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "plugins/osfiles/osfiles_entry.h"
#include "plugins/sysstate/item_scheme.h"
#include "plugins/sysstate/sysstate_entry.h"

namespace qr::sysstate::testing {

using bundle::BUNDLE_TRANSPORT_S;

std::string host_of(const BUNDLE_TRANSPORT_S* t) {
  std::string host;
  fs::to_host_path(fs::from_utf8(plugins::item_location(t->path)), host);
  return host;
}

std::string stored_name(const BUNDLE_TRANSPORT_S* t) {
  return std::string(t->tag) + std::string(plugins::item_location(t->path));
}

recording_engine& engine() {
  static recording_engine e;
  return e;
}

void reset_engine() {
  recording_engine& e = engine();
  // Assigned in place, so a job state pointer handed out earlier by QrJobState stays valid and
  // sees the fresh values.
  e = recording_engine{};
  e.state.gInitialized = 1;
}

BUNDLE_TRANSPORT_S request(int op, const char* path) {
  BUNDLE_TRANSPORT_S t{};
  t.op = op;
  // The slots get the distinct non-zero numbers 1 to 5. The callbacks below do not read them.
  t.nested_backup = 1;
  t.sequence = 2;
  t.data_offset = 3;
  t.message = 4;
  t.index_line = 5;
  bundle::set_field(t.path, path);
  return t;
}

std::vector<std::string> events_of(const std::string& kind) {
  std::vector<std::string> out;
  // The space is part of the comparison, so a kind matches only as a whole word: "message 1 text"
  // yields "1 text".
  for (const std::string& e : engine().events)
    if (e.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(e.substr(kind.size() + 1));
  return out;
}

void replay_set(int op) {
  // Works on a copy, because an operation that stores a file appends to the engine's set and would
  // invalidate the loop.
  const std::vector<set_item> items = engine().set;
  for (const set_item& item : items) {
    BUNDLE_TRANSPORT_S t = request(op, item.name.c_str());
    if (plugins::is_own_item(osfiles::bundle_tag, item.name)) {
      bundle::set_field(t.tag, osfiles::bundle_tag);
      osfiles::operation(&t);
    } else {
      bundle::set_field(t.tag, "$sys$sysstate://");
      sysstate::operation(&t);
    }
  }
}

}  // namespace qr::sysstate::testing

using qr::bundle::BUNDLE_TRANSPORT_S;
using qr::sysstate::testing::engine;
using qr::sysstate::testing::host_of;
using qr::sysstate::testing::stored_name;

extern "C" {

void QrTransportNestedBackup(BUNDLE_TRANSPORT_S* t, const char* item) {
  engine().events.push_back(std::string("item ") + item);
  if (!engine().offer_items) return;
  // The nested item gets its own record, so the caller's path and tag stay unchanged.
  BUNDLE_TRANSPORT_S copy = *t;
  qr::bundle::set_field(copy.path, item);
  qr::bundle::set_field(copy.tag, qr::osfiles::bundle_tag);
  qr::osfiles::operation(&copy);
}

int QrTransportSequence(BUNDLE_TRANSPORT_S*) { return 1; }

// Advances before returning: the first call after a reset gives 512, the next 1024.
int64_t QrTransportDataOffset(BUNDLE_TRANSPORT_S*) { return engine().offset += 512; }

void QrTransportIndexLine(BUNDLE_TRANSPORT_S*, const char* line, const char*) {
  engine().events.push_back(std::string("index ") + line);
}

void QrTransportMessageLine(int level, BUNDLE_TRANSPORT_S*, const char* line) {
  engine().events.push_back("message " + std::to_string(level) + " " + line);
}

int QrBackupFile(BUNDLE_TRANSPORT_S* t, const char* bundle_name, int force) {
  const std::string name = stored_name(t);
  engine().events.push_back(std::string("store ") + bundle_name + (force ? " forced " : " ") +
                            name);
  qr::sysstate::testing::set_item item{name, {}, false};
  const std::string host = host_of(t);
  struct stat st {};
  // lstat does not follow a link, so a link is stored as an item without bytes. A missing file
  // leaves its event but no item.
  if (::lstat(host.c_str(), &st) != 0) return 0;  // the engine reports a missing file
  item.folder = S_ISDIR(st.st_mode);
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    item.bytes = bytes.str();
  }
  engine().set.push_back(item);
  return 0;
}

int QrRestoreFile(BUNDLE_TRANSPORT_S* t, const char* bundle_name) {
  const std::string name = stored_name(t);
  engine().events.push_back(std::string("restore ") + bundle_name + " " + name);
  for (const auto& item : engine().set) {
    if (item.name != name) continue;
    const std::string host = host_of(t);
    if (item.folder) {
      ::mkdir(host.c_str(), 0700);
    } else if (t->op == 'R') {
      // With any other operation, such as a verify, the call is recorded and the host file left as
      // it is.
      std::ofstream(host, std::ios::binary | std::ios::trunc) << item.bytes;
    }
  }
  return 0;
}

qr::engine::job_state* QrJobState() { return &engine().state; }

int QrJobGetInfo(_QR_JOBINFO* request) {
  std::memset(request, 0, sizeof *request);
  std::memcpy(request->cjobid, "5f3a9c01", 8);
  return 0;
}

}  // extern "C"
