#include "engine/scan/internal_bundles.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "engine/bundle/properties_record.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/item/acl_slots.h"
#include "engine/item/acl_stream.h"
#include "engine/item/confined_folder.h"
#include "engine/item/file_items.h"
#include "engine/item/item_job.h"
#include "engine/item/item_text.h"
#include "engine/item/item_texts.h"
#include "engine/item/passed_damage.h"
#include "engine/item/recorded_values.h"
#include "engine/scan/folder_stamps.h"
#include "engine/scan/index_lines.h"
#include "engine/scan/scan_item.h"
#include "engine/scan/tree_bundle.h"
#include "foundation/dir_scan.h"
#include "foundation/results.h"

namespace qr::engine {
namespace {

using bundle::BUNDLE_TRANSPORT_S;

constexpr int folder_block_size = 32768;
constexpr int sparse_piece = 64;

std::string path_of(const BUNDLE_TRANSPORT_S& t) {
  return std::string(t.path, strnlen(t.path, sizeof t.path));
}

// The item is the bundle's own when the schemes of its tag and of the item are the same.
bool own_item(const BUNDLE_TRANSPORT_S& t, const char* tag) {
  return item_scheme(tag) == item_scheme(path_of(t));
}

// Answers the bind request with the tag; true when the request was the bind.
bool answered_bind(BUNDLE_TRANSPORT_S& t, const char* tag) {
  if (t.op != op_bind) return false;
  bundle::set_field(t.tag, tag);
  return true;
}

// A backup, restore or verify request (the ones the folder and raw-file bundles serve).
bool stores_or_reads(const BUNDLE_TRANSPORT_S& t) {
  return t.op == bundle::op_backup || t.op == bundle::op_restore || t.op == bundle::op_verify;
}

// The item path after its leading "$name$" and scheme.
std::string local_path(const std::string& url) {
  const std::string scheme = item_scheme(url);
  if (scheme.empty()) return url;
  return url.substr(url.find(scheme) + scheme.size());
}

int backup_folder(BUNDLE_TRANSPORT_S& t) {
  item_job& job = current_item_job();
  const std::string folder = local_path(path_of(t));
  const unistr path(folder.c_str());
  file_info info;
  if (!find_scan_item(path, info)) {
    dir_scan found;
    if (found.first(path) != result_ok) {
      bundle::transport_message_level(level_warning, t, "Directory not found: %s\n", folder.c_str());
      return bundle_handled;
    }
    info = found.info();
  }
  const int slot = acl_open(path, 'r');
  info.acl_size = slot >= 0 ? acl_load(slot) : 0;
  unistr properties;
  bundle::properties_write(info, properties);
  const uint32_t offset = static_cast<uint32_t>(bundle::call_data_offset(t));
  const int seq = bundle::call_sequence(t);
  const std::string name = unistr(info.name_view()).str();
  const std::string time_text =
      std::to_string(static_cast<uint32_t>(stamp_seconds(info.modified)));
  if (job.add_dir_record)
    job.add_dir_record({name, folder, job.catalog_record_id, time_text, info.attributes, offset,
                        icon_folder, seq, 0, 0});
  const std::string line = folder_line(name, folder, time_text, int(info.attributes), offset, seq, 0);
  bundle::call_index_line(t, line.c_str(), name.c_str());
  bundle::call_begin_item(t);
  const std::vector<uint8_t> path_block = utf16le_block(path);
  const std::vector<uint8_t> properties_block = utf16le_block(properties);
  bundle::call_write_data(t, path_block.data(), int(path_block.size()));
  bundle::call_write_data(t, properties_block.data(), int(properties_block.size()));
  if (info.acl_size != 0) acl_stream_write(t, slot);
  if (slot >= 0) acl_close(slot);
  bundle::call_end_item(t);
  return bundle_handled;
}

// Reads an opened folder item's path block (into `buffer`, folder_block_size bytes): true with
// `stored` when it is whole and says what the item's name says. A damaged path is no folder
// outside the selection: it is named as a damaged file is (by both its names when they
// differ), and the item is closed; held, of a folder a restore did not choose, as
// passed_damage.h says.
bool read_folder_path(BUNDLE_TRANSPORT_S& t, item_job& job, uint8_t* buffer, std::string& stored) {
  const int n = bundle::call_read_block(t, buffer, folder_block_size);
  const std::string name = bundle::item_path_without_tag(path_of(t).c_str());
  const bool whole = utf16_text_whole(buffer, n);
  if (!whole) {
    set_back_damaged_block(t);
  } else {
    stored = text_of_utf16le(buffer, size_t(n)).str();
    if (item_names_agree(path_of(t), sizeof t.path, unistr(stored.c_str()))) return true;
  }
  const bool chosen = restore_selection_hit(*job.params, t.tag) ||
                      chosen_itself(*job.params, name) ||
                      (whole && chosen_itself(*job.params, stored));
  if (!hold_passed_damage(chosen, whole ? text_names_disagree : text_bad_item, name, stored)) {
    if (whole)
      bundle::transport_message_level(level_error, t, text_names_disagree, name.c_str(),
                                      stored.c_str());
    else
      bundle::transport_message_level(level_error, t, text_bad_item, name.c_str());
    job.item_errors_seen = true;
  }
  bundle::call_item_closed(t);
  return false;
}

int restore_folder(BUNDLE_TRANSPORT_S& t) {
  item_job& job = current_item_job();
  const job_params& params = *job.params;
  bundle::call_item_opened(t);
  auto buffer = std::make_unique<uint8_t[]>(folder_block_size);
  std::string stored;
  if (!read_folder_path(t, job, buffer.get(), stored)) return bundle_handled;
  const int n = bundle::call_read_block(t, buffer.get(), folder_block_size);
  const unistr properties = text_of_utf16le(buffer.get(), size_t(std::max(n, 0)));
  const std::string folder = local_path(stored);
  const int selected = selection_test(params, unistr(stored.c_str()), true);
  if (selected < selection_selected && !restore_selection_hit(params, t.tag)) {
    if (selected == selection_excluded) {
      bundle::transport_message_level(level_info, t, "Excluding folder: %s\n", folder.c_str());
      bundle::call_item_closed(t);
    }
    return bundle_handled;
  }
  // From here on the folder is made, or named with why it was not. A folder on the way to a
  // chosen item, not chosen itself, is made for that item: what it lacks is no loss of the
  // restore's own.
  job.reach(bundle::item_path_without_tag(t.path));
  const bool chosen = restore_selection_hit(params, t.tag) || chosen_itself(params, stored);
  file_info info;
  bundle::damaged_values damaged;
  restore_place place;
  if (bundle::properties_read(properties, info, &damaged) != result_ok || sizes_damaged(damaged) ||
      place_item(unistr(folder.c_str()), params.alt_path, place) != place_ok) {
    if (!hold_passed_damage(chosen, text_folder_damaged, folder)) {
      bundle::transport_message_level(level_error, t, text_folder_damaged, folder.c_str());
      job.item_errors_seen = true;
    }
    bundle::call_item_closed(t);
    return bundle_handled;
  }
  // Every folder is stored with its modification time: a record without one was damaged, and
  // the folder keeps the restore's time.
  if (stamp_file_time(info.modified) == 0 &&
      !hold_passed_damage(chosen, text_folder_time_unrecorded, place.path.str())) {
    bundle::transport_message_level(level_warning, t, text_folder_time_unrecorded,
                                    place.path.str().c_str());
    job.restore_warning_seen = true;
  }
  report_damaged_values(t, job, damaged, true, false, place.path.str(), chosen);
  // The folder and its missing parents are made beneath the target without following links.
  confined_folder parent;
  if (parent.open(place, true) == fs::ok) {
    ::mkdirat(parent.fd(), parent.leaf().c_str(), 0755);
    defer_folder_stamp(place.path, info);
    if (info.acl_size > 0 && acl_stream_read(t, place.path, params.restore_acl != 0))
      acl_defer_folder(place);
  }
  bundle::call_item_closed(t);
  return bundle_handled;
}

}  // namespace

uint16_t bundle_tag(const char* text) {
  const char first = text != nullptr && text[0] != '\0' ? text[0] : '_';
  const char second = text != nullptr && text[0] != '\0' && text[1] != '\0' ? text[1] : '_';
  return static_cast<uint16_t>(uint8_t(first) | (uint8_t(second) << 8));
}

std::string item_scheme(const std::string& url) {
  std::string rest = url;
  if (!rest.empty() && rest[0] == '$') {
    const size_t second = rest.find('$', 1);
    if (second != std::string::npos) rest = rest.substr(second + 1);
  }
  const size_t colon = rest.find("://");
  return colon == std::string::npos ? std::string() : rest.substr(0, colon + 3);
}

int sparse_file_bundle(BUNDLE_TRANSPORT_S* t) {
  if (answered_bind(*t, tag_sparse_file)) return bundle_handled;
  if (t->op != bundle::op_verify || !own_item(*t, tag_sparse_file)) return bundle_not_mine;
  bundle::call_item_opened(*t);
  char piece[sparse_piece];
  while (bundle::call_read_block(*t, piece, sparse_piece) > 0) {
  }
  bundle::call_item_closed(*t);
  return bundle_handled;
}

int dir_bundle(BUNDLE_TRANSPORT_S* t) {
  if (answered_bind(*t, tag_dir)) return bundle_handled;
  if (!stores_or_reads(*t) || !own_item(*t, tag_dir)) return bundle_not_mine;
  if (t->op == bundle::op_backup) return backup_folder(*t);
  if (t->op == bundle::op_restore) return restore_folder(*t);
  // A verify has nothing of a folder to compare with the disk: the folder is there in the set
  // when its item is whole.
  bundle::call_item_opened(*t);
  item_job& job = current_item_job();
  auto buffer = std::make_unique<uint8_t[]>(folder_block_size);
  std::string stored;
  if (!read_folder_path(*t, job, buffer.get(), stored)) return bundle_handled;
  job.reach(bundle::item_path_without_tag(t->path));
  // Its recorded time is judged as a restore judges it.
  const int n = bundle::call_read_block(*t, buffer.get(), folder_block_size);
  file_info info;
  bundle::damaged_values damaged;
  if (bundle::properties_read(text_of_utf16le(buffer.get(), size_t(std::max(n, 0))), info,
                              &damaged) != result_ok ||
      sizes_damaged(damaged)) {
    bundle::transport_message_level(level_error, *t, text_folder_damaged, stored.c_str());
    job.item_errors_seen = true;
  } else {
    if (stamp_file_time(info.modified) == 0) {
      bundle::transport_message_level(level_warning, *t, text_folder_time_unrecorded_verify,
                                      stored.c_str());
      job.restore_warning_seen = true;
    }
    report_damaged_values(*t, job, damaged, true, true, stored, true);
  }
  bundle::call_item_closed(*t);
  return bundle_handled;
}

int raw_file_bundle(BUNDLE_TRANSPORT_S* t) {
  if (answered_bind(*t, tag_raw_file)) return bundle_handled;
  if (!stores_or_reads(*t) || !own_item(*t, tag_raw_file)) return bundle_not_mine;
  if (t->op == bundle::op_backup) return backup_file(t, "bndplain", false);
  return restore_file(t, "bndplain");
}

int retry_bundle(BUNDLE_TRANSPORT_S* t) {
  if (answered_bind(*t, tag_retry)) return bundle_handled;
  if (t->op == bundle::op_verify) return bundle_handled;
  const bool known = t->op == bundle::op_backup || t->op == bundle::op_restore;
  if (!known || !own_item(*t, tag_retry)) return bundle_not_mine;
  if (t->op == bundle::op_backup)
    bundle::transport_message_level(level_info, *t, "Need to retry: %s\n", t->path);
  return bundle_handled;
}

const std::vector<bundle_operation>& internal_bundles() {
  static const std::vector<bundle_operation> list = {sparse_file_bundle, dir_bundle,
                                                     raw_file_bundle, tree_bundle, retry_bundle};
  return list;
}

}  // namespace qr::engine
