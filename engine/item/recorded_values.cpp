/*
 * Turns the names of damaged values into warnings. Each name is looked up in a table of words,
 * where an empty entry drops it, and the finished line is either held back or sent with the job's
 * warning flag raised. The sizes get no line here, so the caller tests sizes_damaged first and
 * fails the item itself.
 */
#include "engine/item/recorded_values.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/bundle/transport_callbacks.h"
#include "engine/item/item_texts.h"
#include "engine/item/passed_damage.h"

namespace qr::engine {
namespace {

// The words for a value of the record, by its name there; empty for the ones said otherwise.
std::string value_words(std::string_view name) {
  // A name without a row falls through to the attribute wording, so a new value that is no flag
  // needs its own row.
  constexpr std::pair<std::string_view, std::string_view> words[] = {
      {"created", "creation time"},
      {"accessed", "last access time"},
      {"archived", "archive time"},
      {"compressedsize", "compressed size"},
      {"modified", ""},
      {"size", ""},
      {"aclsize", ""},
  };
  for (const auto& [field, said] : words)
    if (field == name) return std::string(said);
  // The rest are attribute flags.
  return "\"" + std::string(name) + "\" attribute";
}

}  // namespace

bool sizes_damaged(const bundle::damaged_values& damaged) {
  return std::any_of(damaged.begin(), damaged.end(),
                     [](const std::string& name) { return name == "size" || name == "aclsize"; });
}

void report_damaged_values(bundle::BUNDLE_TRANSPORT_S& t, item_job& job,
                           const bundle::damaged_values& damaged, bool folder, bool verify,
                           const std::string& target, bool chosen) {
  for (const std::string& name : damaged) {
    const std::string words = value_words(name);
    if (words.empty()) continue;
    char line[bundle::max_message];
    // A line too long for the buffer is cut short, still terminated.
    std::snprintf(line, sizeof line, verify ? text_value_damaged_verify : text_value_damaged,
                  folder ? "folder" : "file", words.c_str(), target.c_str());
    // The line goes through "%s" because a percent sign in the target path would otherwise be read
    // as a format. A held line leaves the job's warning flag alone.
    if (hold_passed_damage(chosen, "%s", line)) continue;
    bundle::transport_message_level(level_warning, t, "%s", line);
    job.restore_warning_seen = true;
  }
}

}  // namespace qr::engine
