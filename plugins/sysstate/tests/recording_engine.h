#pragma once
// The engine side of a plug-in's requests as the tests play it: the functions a plug-in takes
// from the engine (engine/plugin_imports.h), each recording what it was asked in order. Items
// handed over are offered to the outside file bundle, as the engine offers them to its bundles; the
// single-file routines keep each stored file's bytes as an item of an in-memory set, and put
// them back on restore.

#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/job_state.h"

namespace qr::sysstate::testing {

struct set_item {
  std::string name;  // the bundle's tag and the item's location
  std::string bytes;
  bool folder = false;
};

struct recording_engine {
  std::vector<std::string>
      events;  // "index ...", "item ...", "store ...", "restore ...", "message ..."
  std::vector<set_item> set;
  engine::job_state state{};
  int64_t offset = 0;
  bool offer_items = true;  // hand nested items to the outside file bundle
};

recording_engine& engine();
// A fresh engine: initialised, no stop, iSysState 0, an empty set.
void reset_engine();
// A request record with every callback slot set.
bundle::BUNDLE_TRANSPORT_S request(int op, const char* path);
// The events of one kind, without their kind word.
std::vector<std::string> events_of(const std::string& kind);
// Plays the set back: each item goes to the bundle whose tag it bears, with `op` (restore or
// verify).
void replay_set(int op);
// The host file of a request's item, and the name the set keeps it under.
std::string host_of(const bundle::BUNDLE_TRANSPORT_S* t);
std::string stored_name(const bundle::BUNDLE_TRANSPORT_S* t);

}  // namespace qr::sysstate::testing
