#include "devices/span_media_table.h"

#include "foundation/job_log.h"

namespace qr::dev {

void span_media_table::clear() {
  media_.fill(0);
  overflow_logged_ = false;
}

bool span_media_table::set(int span, int medium) {
  if (span >= 1 && span < entries) {
    media_[size_t(span)] = medium;
    return true;
  }
  if (!overflow_logged_) {
    overflow_logged_ = true;
    unistr text;
    unistr::format(text, "The set has more than %d spans; the media of later spans are not listed\n",
                   entries - 1);
    log_level_line(log_level_warning, text);
  }
  return false;
}

int span_media_table::medium_of(int span) const {
  return span >= 1 && span < entries ? media_[size_t(span)] : 0;
}

}  // namespace qr::dev
