#include "catalog/read_hold.h"

namespace qr::catalog {

read_hold::read_hold(catalog_table& t) : table_(t) {
  // A handle that may not write holds no lock that keeps every writer out (the service's
  // writers lock files of their own): its reads are checked lookup by lookup.
  took_ = t.is_open() && t.data().writable() && !t.data().locked() &&
          t.data().lock_all(0) == xbase::code::success;
}

read_hold::~read_hold() {
  // Nothing was changed under the hold, so the release writes nothing; a failure to release
  // would show at the next lock anyway.
  if (took_) table_.data().unlock();
}

}  // namespace qr::catalog
