/*
 * Rows are kept as offsets into one growing text buffer, so the path in a row that find hands out
 * is a view good only until the next added, read or clear.
 */
#include "selection/hold_rows.h"

namespace qr::selection {

void hold_rows::clear() {
  first_added_ = 0;
  added_.clear();
  read_.clear();
  text_.clear();
}

hold_rows::entry hold_rows::keep(const row& r) {
  const entry e{text_.size(), uint32_t(r.path.size()), r.file_type, r.deleted};
  text_.append(r.path);
  return e;
}

hold_rows::row hold_rows::of(const entry& e) const {
  return row{std::string_view(text_).substr(e.at, e.length), e.file_type, e.deleted};
}

void hold_rows::added(uint32_t recno, std::string_view path, int file_type) {
  // With a run of records 10 to 12, recno 13 extends it; another number starts a new run, and the
  // old paths stay in text_ until clear.
  if (added_.empty() || recno != first_added_ + added_.size()) {
    added_.clear();
    first_added_ = recno;
  }
  added_.push_back(keep(row{path, file_type, false}));
}

void hold_rows::read(uint32_t recno, const row& r) { read_.insert_or_assign(recno, keep(r)); }

bool hold_rows::find(uint32_t recno, row& out) const {
  if (recno >= first_added_ && recno - first_added_ < added_.size()) {
    out = of(added_[recno - first_added_]);
    return true;
  }
  const auto at = read_.find(recno);
  if (at == read_.end()) return false;
  out = of(at->second);
  return true;
}

}  // namespace qr::selection
