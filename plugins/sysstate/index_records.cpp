/*
 * Builds the index's opening tags as text and passes finished records to the transport. One
 * private builder fixes the attributes and their order, so plugin and object records differ only
 * in element, name, path, size, icon and place. Closing an element is left to the caller unless an
 * object is asked for already closed.
 */
#include "plugins/sysstate/index_records.h"

#include "engine/plugin_imports.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

constexpr int state_icon = 6;
constexpr int object_size = 1000;
constexpr int state_file_type = 4;

std::string opening(std::string_view element, std::string_view name, std::string_view path,
                    int size, const record_place& at, int icon) {
  std::string r = "<" + std::string(element);
  auto attribute = [&r](std::string_view key, std::string_view value) {
    r += " ";
    r += key;
    r += "=\"";
    r += value;
    r += "\"";
  };
  attribute("name", name);
  attribute("path", path);
  attribute("fsize", std::to_string(size));
  attribute("ftime", "0");
  attribute("fattr", "0");
  attribute("doffset", std::to_string(at.data_offset));
  attribute("icon", std::to_string(icon));
  attribute("seq", std::to_string(at.sequence));
  attribute("nonselect", "0");
  attribute("filetype", std::to_string(state_file_type));
  return r + ">";
}

}  // namespace

std::string plugin_record(const record_place& at) {
  return opening("plugin", selection_item, state_name, 0, at, state_icon);
}

// The name also serves as the path. With `closed` false the element stays open for the files
// handed over next, and the caller must write close_object afterwards, as backup_boot_files()
// does.
std::string object_record(std::string_view name, const record_place& at, int icon, bool closed) {
  std::string r = opening("object", name, name, object_size, at, icon);
  if (closed) r += std::string(" ") + close_object;
  return r;
}

void write_record(bundle::BUNDLE_TRANSPORT_S& t, const std::string& record, const char* name) {
  QrTransportIndexLine(&t, record.c_str(), name);
}

}  // namespace qr::sysstate
