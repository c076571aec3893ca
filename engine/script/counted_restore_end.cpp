/*
 * Tells a restore when it may stop reading: each item read marks the inclusions that cover it, and
 * the flags build up across calls.
 */
#include "engine/script/counted_restore_end.h"

#include <algorithm>

namespace qr::engine {
namespace {

// The path part of a stored item name: what follows its scheme's "://".
std::string item_path(const std::string& name) {
  const size_t scheme_end = name.find("://");
  return scheme_end == std::string::npos ? name : name.substr(scheme_end + 3);
}

}  // namespace

// Keeps a reference, so params must outlive this object and its inclusions must keep their order
// and count, which entered_ follows by index.
counted_restore_end::counted_restore_end(const job_params& params)
    : params_(params), entered_(params.inclusions.size(), false) {}

bool counted_restore_end::ends_after(const std::string& item_name, bool files_done, bool whole) {
  const unistr path(item_path(item_name).c_str());
  bool inside = false;
  for (size_t i = 0; i < entered_.size(); ++i) {
    if (!below_entry(params_.inclusions[i], path)) continue;
    entered_[i] = true;
    inside = true;
  }
  // With inclusions C:\A and C:\B both entered, an item in C:\B still gives false; the next whole
  // item outside both gives true once files_done.
  return files_done && whole && !inside &&
         std::all_of(entered_.begin(), entered_.end(), [](bool e) { return e; });
}

}  // namespace qr::engine
