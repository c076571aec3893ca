/*
 * Keeps a process-wide map from ids to prompt sinks, with each access made under the table's lock.
 */
#include "engine/message_procedures.h"

#include <map>
#include <mutex>

namespace qr::engine {
namespace {

struct procedure_table {
  std::mutex lock;
  std::map<int32_t, dev::prompt_sink> procedures;
  int32_t last_id = 0;
};

procedure_table& table() {
  // Created on first use and never destroyed, so it stays usable for threads still running while
  // the process exits.
  static procedure_table* const t = new procedure_table;
  return *t;
}

}  // namespace

int32_t register_message_procedure(dev::prompt_sink procedure) {
  procedure_table& t = table();
  std::lock_guard hold(t.lock);
  if (++t.last_id <= 0) t.last_id = 1;
  t.procedures[t.last_id] = std::move(procedure);
  return t.last_id;
}

void unregister_message_procedure(int32_t id) {
  procedure_table& t = table();
  std::lock_guard hold(t.lock);
  t.procedures.erase(id);
}

dev::prompt_sink message_procedure(int32_t id) {
  procedure_table& t = table();
  std::lock_guard hold(t.lock);
  const auto found = t.procedures.find(id);
  // Returns a copy, so the caller invokes it without the lock and may still hold it after the id
  // is unregistered.
  return found == t.procedures.end() ? dev::prompt_sink() : found->second;
}

}  // namespace qr::engine
