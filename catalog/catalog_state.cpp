#include "catalog/catalog_state.h"

namespace qr::catalog {

catalog_state::catalog_state()
    : recording_watch(
          mutex,
          [this] {
            if (index.session().due(recording_session::clock::now())) index.end_recording();
            return index.session().held();
          },
          std::chrono::milliseconds(25)) {}

catalog_state& state() {
  static catalog_state s;
  return s;
}

catalog_state& request_state() {
  static catalog_state s;
  return s;
}

}  // namespace qr::catalog
