#include "catalog/read_hold.h"

namespace qr::catalog {

read_hold::read_hold(catalog_table& t) : table_(t) {
  took_ = t.is_open() && !t.data().locked() && t.data().lock_all(0) == xbase::code::success;
}

read_hold::~read_hold() {
  // Nothing was changed under the hold, so the release writes nothing; a failure to release
  // would show at the next lock anyway.
  if (took_) table_.data().unlock();
}

}  // namespace qr::catalog
