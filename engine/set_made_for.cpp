#include "engine/set_made_for.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "devices/device_list.h"
#include "engine/bundle/bundle_format.h"
#include "engine/bundle/set_identity.h"
#include "engine/catalogued_items.h"
#include "engine/operation_steps.h"
#include "foundation/job_log.h"

namespace qr::engine {

// A restore script names the set it was made for, and chose its items by the places that
// set stored them at: another set file in its place (the set was replaced, or another one
// put under its name) holds other data there, and is not read. A verify made for a set says
// nothing of another one, and does not read it either. A damaged index line of a chosen item
// says the set is damaged there, not that it is another.
bool holds_the_set_made_for(const current_job& job, bool verify) {
  const job_params& p = job.params;
  if (p.set_key.empty() || job.open_text.str().rfind("disk://", 0) != 0) return true;
  const std::string set = job.open_text.str();
  std::vector<bundle::chosen_place> places;
  for (const job_params::stored_choice& choice : p.stored_choices) {
    if (places.size() == bundle::enough_chosen_places) break;
    places.push_back({choice.path, choice.offset});
  }
  bundle::set_catalogue catalogue;
  catalogue.keeps = [&](const std::string& key) { return set_catalogued(job.data_folder, key); };
  catalogue.recorded = [&](const std::string& key) {
    return recorded_set_of(job.data_folder, key);
  };
  // Read once, and only when a line near a chosen one is to be told from another item's.
  std::optional<std::unordered_set<std::string>> listed;
  catalogue.lists = [&](const std::string& path) {
    if (!listed) {
      listed.emplace();
      for_each_catalogued_item(job.data_folder, p.set_key,
                               [&](const std::string& item, bool) { listed->insert(item); });
    }
    return listed->contains(path);
  };
  const bundle::set_identity found = bundle::identify_set(set, p.set_key, places, catalogue);
  for (const std::string& path : found.damaged_lines)
    log_level_format1(log_level_warning, unistr(bundle::text_index_line_damaged),
                      unistr(path.c_str()));
  if (found.match != bundle::set_match::other) return true;
  log_level_line(
      log_level_error,
      unistr((bundle::other_set_text(set, p.set_key, found, verify ? "verify" : "restore") +
              (verify ? ": nothing of it was verified\n" : ": nothing was restored from it\n"))
                 .c_str()));
  return false;
}

// A tape set another backup wrote over (one that began the tape anew) is gone: where the
// restore's set stood the tape holds another set, whose items are not restored in its place.
bool tape_holds_the_set_made_for(const current_job& job, const std::string& held) {
  const std::string wanted =
      !job.params.set_key.empty() ? job.params.set_key
      : job.script.record_id_given ? job.script.set_record_id.str()
                                   : std::string();
  if (!operation_steps::is_tape(job.params) || wanted.empty() || held.empty() ||
      dev::parse_backup_set_id(held.c_str()) == dev::parse_backup_set_id(wanted.c_str()))
    return true;
  log_level_line(log_level_error,
                 unistr(("The set " + wanted + " the restore job was made for is no longer on the tape " +
                         job.open_text.str() + ": the set " + held +
                         " was written where it stood, and nothing was restored from it\n")
                            .c_str()));
  return false;
}

}  // namespace qr::engine
