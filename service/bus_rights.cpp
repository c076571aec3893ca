#include "service/bus_rights.h"

#include "platform/security/groups.h"

namespace qr::host {
namespace {

using engine::set_use;

// Who besides an object's owner may act on it.
enum class besides {
  anyone,          // whoever may call the method
  administrators,  // an administrator
  nobody,          // its owner alone: neither an administrator nor root
  set_rule,        // as engine/set_rights.h rules the use
};

struct object_rule {
  object_kind kind;
  const char* owner;  // how a refusal names the owner; "" for what is no user's
  besides others;
  set_use use = set_use::restore;  // where `others` is the set rule
  bool leaves_out = false;         // the answer holds only what is the caller's to touch
};

constexpr object_rule objects[] = {
    {object_kind::nothing, "", besides::anyone},
    {object_kind::running_job, "the job's owner", besides::administrators},
    {object_kind::schedule, "the schedule's owner", besides::administrators},
    // Whoever may change the script chooses what runs under the schedule's user's name.
    {object_kind::schedule_script, "the schedule's own user", besides::nobody},
    // Log rows carry no owner of their own: the history is the administrators'.
    {object_kind::schedule_log, "", besides::administrators},
    {object_kind::set_rows, "the set's own user", besides::set_rule, set_use::change_rows},
    {object_kind::set_columns, "", besides::administrators},
    {object_kind::job_log, "the log's own user", besides::administrators},
    {object_kind::disc_sets, "", besides::set_rule, set_use::erase_medium},
    {object_kind::sets_asked, "", besides::set_rule, set_use::restore, true},
    // SendResponse names no prompt: the caller answers the one she was asked.
    {object_kind::prompt, "the user it asks", besides::nobody},
    // Opened with the caller's own rights: the file's modes decide, as for any program of hers.
    {object_kind::named_file, "", besides::anyone},
    {object_kind::own_folder, "", besides::anyone},
};

const object_rule& rule_of(object_kind kind) {
  for (const object_rule& rule : objects)
    if (rule.kind == kind) return rule;
  return objects[0];
}

using enum open_to;
using enum object_kind;

constexpr bus_right rows[] = {
    {"Open", "", users, nothing, ""},
    {"Close", "", administrators, nothing, ""},
    {"GetDevices", "", users, nothing, ""},
    {"PluginQuery", "", users, nothing, ""},
    {"JobStop", "", users, running_job, "stop it"},
    {"JobGetStatus", "", users, running_job, "read it"},
    // The script a JobStart names is opened as the caller; the job reads it as her.
    {"JobStart", "", users, named_file, ""},
    {"Progress", "", users, nothing, ""},
    {"JobSetStatus", "", administrators, nothing, ""},
    {"GetStatus", "", users, nothing, ""},
    {"CdGetDriveCount", "", users, nothing, ""},
    {"CdGetDriveVendor", "", users, nothing, ""},
    {"CdGetDriveLetter", "", users, nothing, ""},
    // Opening a drive and its tray are every user's, as the desktop's Eject is.
    {"CdOpenDrive", "", users, nothing, ""},
    {"CdIsMediaLoaded", "", users, nothing, ""},
    {"CdGetDiscFreeSpace", "", users, nothing, ""},
    {"CdIsDiscEmpty", "", users, nothing, ""},
    {"CdIsDiscReWritable", "", users, nothing, ""},
    // A user's own backup job erases and overwrites a disc through the service all the same.
    {"CdEraseDisc", "", users, disc_sets, "erase it"},
    {"CdWaitForErase", "", users, nothing, ""},
    // Building and writing an image is for operators: the image takes the files they name.
    {"CdInsertIsoItem", "", operators, named_file, ""},
    {"CdWriteCD", "", operators, nothing, ""},
    {"CdClearIsoImage", "", operators, nothing, ""},
    {"CdRemoveIsoItem", "", operators, nothing, ""},
    {"CdEject", "", users, nothing, ""},
    {"CdLoad", "", users, nothing, ""},
    // Each user reads the record of her own last write or erase only.
    {"CdGetStatus", "", users, nothing, ""},
    {"CdWaitForWrite", "", users, nothing, ""},
    {"JobGetInfo", "", users, running_job, "read it"},
    {"SetPriority", "", administrators, nothing, ""},
    {"GetPriority", "", users, nothing, ""},
    {"CdGetDriveName", "", users, nothing, ""},
    {"SendResponse", "", users, prompt, "answer it"},
    // A schedule's runs are its user's jobs, of a script of hers: anyone adds one of her own.
    {"SchUpdate", "add", users, schedule_script, "register it"},
    {"SchUpdate", "modify", users, schedule, "change it"},
    {"SchUpdate", "delete", users, schedule, "delete it"},
    {"SchUpdate", "status", users, schedule, "change it"},
    {"SchUpdate", "sort", users, nothing, ""},
    {"SchUpdate", "delete logs", users, schedule_log, "delete the schedule log"},
    {"SchUpdate", "find a log's job", users, nothing, ""},
    {"SchDisplayQueue", "", users, nothing, ""},
    {"SchGetSettings", "", users, schedule, "read it"},
    {"JobGetEmail", "", users, running_job, "read it"},
    {"SchControl", "", administrators, nothing, ""},
    {"IsDrCompatible", "", users, named_file, ""},
    {"IsKeyCorrect", "", users, named_file, ""},
    // A change of sets or media: every set it touches. Deleting the imports takes the
    // caller's own; a pack drops only rows deleted already; anyone records a new medium.
    {"CatalogChange", "", users, set_rows, "change it"},
    // A member clears the log path of a set of her own, and changes no other column.
    {"CatalogChange", "a set's column", users, set_columns, "change a set's columns"},
    {"JobLogDelete", "", users, job_log, "delete it"},
    {"JobStartWithScript", "", users, nothing, ""},
    {"CdEraseDiscFull", "", users, disc_sets, "erase it"},
    {"OwnSetsFolder", "", users, own_folder, ""},
    {"SetsToTakeBack", "", users, sets_asked, "take it back"},
    // The events interface: a client's sink is its own connection's.
    {"Advise", "", users, nothing, ""},
    {"Unadvise", "", users, nothing, ""},
};

const char* group_of(open_to callers) {
  switch (callers) {
    case operators:
      return sec::operators_group;
    case administrators:
      return sec::administrators_group;
    case users:
      break;
  }
  return sec::users_group;
}

}  // namespace

std::span<const bus_right> bus_rights() { return rows; }

const bus_right* bus_right_of(std::string_view method, std::string_view action) {
  const bus_right* first = nullptr;
  for (const bus_right& row : rows) {
    if (row.method != method) continue;
    if (row.action == action) return &row;
    if (!first && action.empty()) first = &row;
  }
  return first;
}

caller_roles roles_of(const sec::identity& caller) { return engine::roles_of(caller); }

bool may_call(const bus_right& right, const caller_roles& caller) {
  switch (right.callers) {
    case operators:
      return caller.operator_role;
    case administrators:
      return caller.administrator;
    case users:
      break;
  }
  return caller.user;
}

std::string call_refusal(const bus_right& right, uint32_t uid) {
  return std::string(right.method) + " is not open to user " + std::to_string(uid) +
         ": only root and members of the group \"" + group_of(right.callers) + "\" may call it.";
}

bool may_touch(const bus_right& right, const caller_roles& caller,
               const std::vector<std::optional<uint32_t>>& owners) {
  const object_rule& rule = rule_of(right.object);
  if (rule.others == besides::set_rule) {
    std::vector<engine::owned_set> sets;
    for (const std::optional<uint32_t>& owner : owners) sets.push_back({"", owner});
    return engine::judge(caller, rule.use, sets).allowed();
  }
  for (const std::optional<uint32_t>& owner : owners) {
    // What is no user's is the administrators' where they act for others, else nobody's.
    const bool own = *rule.owner != '\0' && owner && *owner == caller.uid;
    if (own || rule.others == besides::anyone) continue;
    if (rule.others == besides::administrators && caller.administrator) continue;
    return false;
  }
  return true;
}

bool may_touch_anyones(const bus_right& right, const caller_roles& caller) {
  return may_touch(right, caller, {std::nullopt});
}

std::string touch_refusal(const bus_right& right) {
  const object_rule& rule = rule_of(right.object);
  const std::string owner = rule.owner;
  std::string others;
  switch (rule.others) {
    case besides::anyone:
      return {};
    case besides::administrators:
      others = "an administrator";
      break;
    case besides::set_rule:
      others = engine::others_who_may(rule.use);
      break;
    case besides::nobody:
      break;
  }
  const std::string who = owner.empty() ? others : others.empty() ? owner : owner + " or " + others;
  return "Only " + who + " may " + std::string(right.act) + ".";
}

bool rules_sets(const bus_right& right) {
  return rule_of(right.object).others == besides::set_rule;
}

std::string set_refusal(const bus_right& right, const caller_roles& caller,
                        const std::vector<engine::owned_set>& sets, std::string_view where) {
  const set_use use = rule_of(right.object).use;
  return engine::refusal_text(use, engine::judge(caller, use, sets), where);
}

bool leaves_out(const bus_right& right) { return rule_of(right.object).leaves_out; }

}  // namespace qr::host
