/*
 * Finds out which listed sets on shared media the user may take back, and answers for single sets
 * afterwards. ask gathers the keys, puts them to the service in batches and keeps the ones it
 * names; offers then needs no further call.
 */
#include "desktop/app/takeable_sets.h"

#include <cstring>
#include <sstream>

#include "platform/security/installed_system.h"

namespace qr::desktop {
namespace {

std::string key_of(const Backup& set) {
  // The length is bounded by the field's size, so a REC_ID that fills it without a terminator is
  // still read within its bounds.
  return std::string(set.REC_ID, ::strnlen(set.REC_ID, sizeof set.REC_ID));
}

}  // namespace

bool on_shared_medium(const Backup& set) {
  switch (set.MED_TYPE) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
      return true;
    default:
      return false;
  }
}

takeable_sets takeable_sets::ask(control::client& service, const std::vector<Backup>& sets) {
  std::set<std::string> asked;
  for (const Backup& set : sets)
    if (on_shared_medium(set)) asked.insert(key_of(set));
  std::set<std::string> takeable;
  if (asked.empty()) return takeable_sets(takeable);
  bool answered = service.connected();
  // As many keys a call as the service takes.
  for (auto next = asked.begin(); answered && next != asked.end();) {
    // One call's keys are joined by single blanks, and the answer is split at white space in the
    // same way.
    std::string keys;
    for (size_t n = 0; next != asked.end() && n < control::client::max_sets_asked; ++n, ++next)
      keys += (keys.empty() ? "" : " ") + *next;
    std::string answer;
    answered = service.SetsToTakeBack(keys, answer) == control::s_ok;
    std::istringstream named(answer);
    for (std::string key; named >> key;) takeable.insert(key);
  }
  // One failed call discards the answers of earlier batches too.
  if (!answered) return takeable_sets({}, !sec::installed_system());
  return takeable_sets(takeable);
}

bool takeable_sets::offers(const Backup& set) const {
  return all_ || !on_shared_medium(set) || keys_.count(key_of(set)) != 0;
}

}  // namespace qr::desktop
