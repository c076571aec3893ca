#include "engine/file_selection.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/item/file_items.h"
#include "engine/job_control.h"
#include "engine/item/item_job.h"
#include "engine/operation_executor.h"
#include "foundation/dir_scan.h"
#include "foundation/results.h"
#include "platform/fs/file_attributes.h"

namespace qr::engine {
namespace {

constexpr char file_scheme[] = "file://";

// The size the last file index line gave; the job thread alone reads and writes it.
int64_t pending_item_size = 0;

bool is_folder(const std::string& path) {
  dir_scan scan;
  if (scan.first(unistr(path.c_str())) != result_ok) return false;
  return (scan.info().attributes & fs::attr_directory) != 0;
}

void backup_path(bundle::BUNDLE_TRANSPORT_S& t, const std::string& path);

void backup_folder(bundle::BUNDLE_TRANSPORT_S& t, std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  dir_scan scan;
  for (int r = scan.first(unistr((folder + "*.*").c_str())); r == result_ok; r = scan.next()) {
    if (current_item_job().stop_requested()) return;
    const std::string name = unistr(scan.info().name_view()).str();
    if (name == "." || name == "..") continue;
    backup_path(t, folder + name);
  }
}

void backup_path(bundle::BUNDLE_TRANSPORT_S& t, const std::string& path) {
  // Symbolic links are items of their own (backup_file records them unread), never walked.
  dir_scan scan;
  if (scan.first(unistr(path.c_str())) == result_ok &&
      (scan.info().attributes & fs::attr_directory) != 0 &&
      (scan.info().attributes & fs::attr_reparse_point) == 0) {
    backup_folder(t, path);
    return;
  }
  honour_pause();
  if (current_item_job().stop_requested()) return;
  bundle::set_field(t.path, (file_scheme + path).c_str());
  backup_file(&t, "bndplain", false);
}

}  // namespace

void backup_selection(bundle::BUNDLE_TRANSPORT_S& transport) {
  item_job& job = current_item_job();
  if (job.params == nullptr) return;
  std::vector<std::string> walked;
  for (const std::string& inclusion : job.params->inclusions) {
    if (job.stop_requested()) return;
    // A path beneath one already walked is stored once.
    bool beneath = false;
    for (const std::string& w : walked)
      beneath = beneath || inclusion == w ||
                (inclusion.rfind(w, 0) == 0 && (w.back() == '\\' || inclusion[w.size()] == '\\'));
    if (beneath) continue;
    walked.push_back(inclusion);
    const bool drive = inclusion.size() == 2 && inclusion[1] == ':';
    if (drive || is_folder(inclusion) || (!inclusion.empty() && inclusion.back() == '\\'))
      backup_folder(transport, inclusion);
    else
      backup_path(transport, inclusion);
  }
}

void note_index_line(const char* line) {
  static constexpr char size_attribute[] = " fsize=\"";
  const std::string text(line);
  if (text.rfind("<file ", 0) != 0) return;
  const size_t at = text.find(size_attribute);
  pending_item_size = at == std::string::npos
                          ? 0
                          : std::strtoll(text.c_str() + at + sizeof size_attribute - 1, nullptr, 10);
}

void dispatch_item(bundle::BUNDLE_TRANSPORT_S& transport) {
  if (transport.op == bundle::op_import) {
    count_item(current_item_job(), pending_item_size, false);
    pending_item_size = 0;
    return;
  }
  restore_file(&transport, "bndplain");
}

}  // namespace qr::engine
