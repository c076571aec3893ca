/*
 * Asks the job's selection about a path, and hands damage reports of unchosen items to the job's
 * bundle stream.
 */
#include "engine/item/passed_damage.h"

#include "engine/bundle/stream_callbacks.h"

namespace qr::engine {

bool chosen_itself(const job_params& params, std::string_view path) {
  return selection_test(params, unistr(std::string(path).c_str()), false) == selection_selected;
}

bool hold_passed_damage(bool chosen, const char* format, const std::string& first,
                        const std::string& second) {
  bundle::bundle_stream* stream = bundle::job_stream();
  // The null test must come before holding_reports(), which is called through the pointer.
  if (chosen || stream == nullptr || !stream->holding_reports()) return false;
  stream->report_damage(format, unistr(first.c_str()), unistr(second.c_str()));
  return true;
}

}  // namespace qr::engine
