#pragma once
// The COM+ class registration database component: the catalogue's database backed up into
// regdb.dat of the staging folder and restored from it. The steps enter a single-threaded
// apartment of their own and leave it again; on a thread that is in the multithreaded
// apartment already (the engine's job thread) they use the catalogue from there.

#include <string>

#include "engine/bundle/transport_record.h"

namespace qr::sysstate {

inline constexpr char complus_file_name[] = "regdb.dat";

class complus_api {
 public:
  int setup() { return 1; }
  int backup_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  int restore_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  // Always 1; `present` tells whether the catalogue can be created.
  int is_present(bool& present);

 private:
  int run(const std::string& staging, bool backup, bundle::BUNDLE_TRANSPORT_S& t);
};

}  // namespace qr::sysstate
