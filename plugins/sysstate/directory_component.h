#pragma once
// The Active Directory component: the directory database backed up online through its
// provider's backup context into the stream file adir_bkp.txt with the expiry token in
// token.dat, and restored while the directory service is stopped, the files written to the
// locations the service names and the restore registered with it. Every path that opened a
// context ends it and closes the files it opened.

#include <string>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "platform/winbackup/online_database.h"

namespace qr::sysstate {

class database_stream;

inline constexpr char directory_stream_name[] = "adir_bkp.txt";
inline constexpr char token_file_name[] = "token.dat";

class ad_backup_api {
 public:
  ad_backup_api() : library_(winbackup::ntds_provider) {}

  // 1 when the provider and all its entry points are there.
  int load(bundle::BUNDLE_TRANSPORT_S& t);
  // 1 when the directory was staged in `staging` (a host folder), else 0.
  int backup(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  // 1 when the directory was restored from `staging` and the restore registered, else 0.
  int restore(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  // 1 with `running` set when the provider answered, 0 otherwise.
  int is_online(bool& running, bundle::BUNDLE_TRANSPORT_S& t);

  int truncate_logs = 1;

 private:
  bool backup_steps(const std::string& staging, database_stream& s,
                    bundle::BUNDLE_TRANSPORT_S& t);
  bool prepare_restore(const std::string& staging, database_stream& s,
                       bundle::BUNDLE_TRANSPORT_S& t);

  winbackup::online_database library_;
  std::string server_;
};

// The whole content of a file, or the system's error code.
int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);
// Creates or replaces a file (owner only) with `bytes`: 0 or the system's error code.
int write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qr::sysstate
