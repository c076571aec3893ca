/*
 * Decides whether a caller may put sets to a use, and words the refusal when it may not. A table
 * gives the roles that suffice for each use; a caller without one must be the recorded owner of
 * every set touched. recorded_set() looks an owner up under the spellings a key may have, judge()
 * applies the rule with no lookup, and refusal_text() turns the verdict into a sentence.
 * refusal_for() chains the last two, so the sets handed to it must already carry their owners.
 */
#include "engine/set_rights.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "engine/job_owners.h"
#include "platform/security/groups.h"

namespace qr::engine {
namespace {

// Who besides a set's own user may put it to each use, and the word a refusal uses for it.
struct use_rule {
  set_use use;
  bool operators;
  bool administrators;
  bool reads_a_set;  // refused before anything of the set is read (else: a medium's use)
  const char* verb;
};

// Rows are found by their use, not by position, but the first also answers for a use that has no
// row, so a new use needs a row of its own.
constexpr use_rule rules[] = {
    {set_use::restore, true, true, true, "restore"},
    {set_use::verify, true, true, true, "verify"},
    {set_use::import_set, true, true, true, "import"},
    {set_use::erase_medium, true, true, false, "erase"},
    {set_use::overwrite_medium, true, true, false, "write over"},
    {set_use::change_rows, false, true, false, "change"},
};

const use_rule& rule_of(set_use use) {
  for (const use_rule& r : rules)
    if (r.use == use) return r;
  return rules[0];
}

bool roles_cover(const caller_roles& caller, const use_rule& rule) {
  return (rule.operators && caller.operator_role) ||
         (rule.administrators && caller.administrator);
}

std::string capitalised(std::string_view text) {
  std::string out(text);
  // toupper() is undefined for a negative char, which a byte of UTF-8 text can be, hence the cast.
  if (!out.empty()) out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// The key as a medium may give it: a set id in hexadecimal, with or without leading zeros.
std::vector<std::string> spellings(std::string_view key) {
  std::vector<std::string> all{std::string(key)};
  // Eight hexadecimal digits hold 32 bits; a longer key, or an empty one, is looked up only as
  // given.
  if (key.empty() || key.size() > 8) return all;
  char* end = nullptr;
  const std::string text(key);
  // For "00ab12" the value is 0xab12, and the list becomes "00ab12", "0000ab12", "ab12". Text that
  // is not a number to its last character keeps its one spelling.
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  if (end == nullptr || *end != '\0') return all;
  char padded[16], bare[16];
  std::snprintf(padded, sizeof padded, "%08lx", value);
  std::snprintf(bare, sizeof bare, "%lx", value);
  for (const char* spelled : {padded, bare})
    if (std::find(all.begin(), all.end(), spelled) == all.end()) all.emplace_back(spelled);
  return all;
}

}  // namespace

caller_roles roles_of(const sec::identity& caller) {
  return {caller.uid, sec::is_operator(caller), sec::is_administrator(caller),
          sec::is_user(caller)};
}

std::string others_who_may(set_use use) {
  // Administrators are admitted by every row, so the operators column alone settles the wording.
  return rule_of(use).operators ? "an operator or an administrator" : "an administrator";
}

bool may_use_anyones(const caller_roles& caller, set_use use) {
  return roles_cover(caller, rule_of(use));
}

set_verdict judge(const caller_roles& caller, set_use use, const std::vector<owned_set>& sets) {
  // An operator asking for change_rows gets no pass here and goes on to the loop, where only sets
  // of its own uid get through.
  if (may_use_anyones(caller, use)) return {};
  for (const owned_set& set : sets) {
    if (!set.owner) return {set_refusal::unknown, set.key};
    if (*set.owner != caller.uid) return {set_refusal::anothers, set.key};
  }
  return {};
}

// The first spelling with an owner settles it, but the result carries the key as it was asked for,
// so a refusal names the set in the form the caller gave.
owned_set recorded_set(std::string_view key) {
  for (const std::string& spelled : spellings(key))
    if (const std::optional<uint32_t> owner = set_owner(spelled)) return {std::string(key), owner};
  return {std::string(key), std::nullopt};
}

std::vector<owned_set> recorded_sets(const std::vector<std::string>& keys) {
  std::vector<owned_set> sets;
  for (const std::string& key : keys) sets.push_back(recorded_set(key));
  return sets;
}

void note_set_found(const owned_set& set) {
  // A set with an owner needs no note: key_open_to() already keeps its key from other users.
  if (!set.key.empty() && !set.owner) record_unclaimed_set(set.key);
}

// A recorded owner decides alone; the notes of unclaimed sets count only when there is none. A key
// with neither is open to anyone.
bool key_open_to(std::string_view key, uint32_t uid) {
  if (const std::optional<uint32_t> owner = recorded_set(key).owner) return *owner == uid;
  for (const std::string& spelled : spellings(key))
    if (unclaimed_set_found(spelled)) return false;
  return true;
}

std::string refusal_text(set_use use, const set_verdict& verdict, std::string_view where) {
  if (verdict.allowed()) return {};
  const use_rule& rule = rule_of(use);
  const std::string verb = rule.verb;
  const std::string others = others_who_may(use);
  const std::string place(where);
  if (rule.reads_a_set) {
    const std::string set = verdict.key.empty() ? "The set on " + place
                                                : "The set " + verdict.key + " on " + place;
    const std::string why =
        verdict.refusal == set_refusal::anothers
            ? " belongs to another user: only its own user, " + others + " may " + verb
        : verdict.key.empty()
            ? " names no key in its header: only " + others + " may " + verb
            : " is not one the catalogue records a user for: only " + others + " may " + verb;
    return set + why + " it, and nothing of it was read";
  }
  const std::string holds =
      verdict.refusal == set_refusal::anothers ? " holds the set " + verdict.key + " of another user"
      : verdict.key.empty() ? " holds what is no set the catalogue records a user for"
                            : " holds the set " + verdict.key +
                                  ", which the catalogue records no user for";
  // The place opens this sentence, so "the tape" becomes "The tape"; in the branch above it
  // follows "on" and stays as given.
  return capitalised(place) + holds + ": only " + others + " may " + verb +
         " a medium that holds sets not the caller's own, and nothing was written to it";
}

std::string refusal_for(const sec::identity& caller, set_use use,
                        const std::vector<owned_set>& sets, std::string_view where) {
  return refusal_text(use, judge(roles_of(caller), use, sets), where);
}

}  // namespace qr::engine
