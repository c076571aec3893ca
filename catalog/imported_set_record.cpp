#include "catalog/imported_set_record.h"

#include "catalog/import_rows.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"

namespace qr::catalog {
namespace {

constexpr std::string_view keyed_description = "Imported from the set ";
constexpr std::string_view keyless_description = "Imported from a set without a key";

// A column text without the blanks that pad it.
std::string_view unpadded(const std::string& text) {
  std::string_view view(text);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  return view;
}

}  // namespace

std::string imported_set_description(std::string_view held_key) {
  if (held_key.empty()) return std::string(keyless_description);
  return std::string(keyed_description) + std::string(held_key);
}

std::optional<std::string> imported_set_key(std::string_view description) {
  while (!description.empty() && description.back() == ' ') description.remove_suffix(1);
  if (description == keyless_description) return std::string();
  if (!description.starts_with(keyed_description) || description.size() == keyed_description.size())
    return std::nullopt;
  return std::string(description.substr(keyed_description.size()));
}

recorded_set recorded_set_of(const std::filesystem::path& data_folder, std::string_view key) {
  recorded_set recorded;
  if (key.empty()) return recorded;
  xbase::table jobs;
  if (jobs.open(data_folder / "JobsTable.dbf", xbase::open_access::read_only) !=
      xbase::code::success)
    return recorded;
  const int key_field = jobs.field_index("REC_ID");
  const int activity_field = jobs.field_index("ACTIVITY");
  const int script_field = jobs.field_index("SCRIPT_PTH");
  const int description_field = jobs.field_index("DESC");
  if (key_field < 0 || activity_field < 0 || script_field < 0 || description_field < 0)
    return recorded;
  std::string row_key, script, description;
  int64_t activity = 0;
  for (int rc = jobs.top(); rc == xbase::code::success; rc = jobs.skip()) {
    if (jobs.deleted() || jobs.get_text(key_field, row_key) != xbase::code::success ||
        unpadded(row_key) != key ||
        jobs.get_integer(activity_field, activity) != xbase::code::success ||
        jobs.get_text(script_field, script) != xbase::code::success ||
        jobs.get_text(description_field, description) != xbase::code::success)
      continue;
    if (is_import_row(int32_t(activity), script)) {
      recorded = {recorded_set::row::import, imported_set_key(description)};
    } else if (activity == activity_backup) {
      recorded = {recorded_set::row::backup, std::string(key)};
    }
  }
  return recorded;
}

}  // namespace qr::catalog
