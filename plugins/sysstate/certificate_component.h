#pragma once
// The Certificate Services component: the certificate database backed up online through its
// provider's backup context into the stream file cert_bkp.txt, with its locations kept in
// certDBLoc.txt, and restored while the service is stopped. Backup failures of the provider's
// calls are recorded in the status key list cert_srv.inf of the current directory (keys
// "backup.status" and "backup.status.description"); restore failures go to the job log.
// Every path that opened a context ends it and closes the files it opened.

#include <string>

#include "engine/bundle/transport_record.h"
#include "foundation/keylist.h"
#include "platform/winbackup/online_database.h"

namespace qr::sysstate {

class database_stream;

inline constexpr char certificate_stream_name[] = "cert_bkp.txt";
inline constexpr char certificate_status_file[] = "cert_srv.inf";
inline constexpr char certificate_service[] = "CertSvc";

class cert_backup_api {
 public:
  cert_backup_api() : library_(winbackup::certsvc_provider) {}

  // 1 when the status list is loaded and the provider with all its entry points is there.
  int load(bundle::BUNDLE_TRANSPORT_S& t);
  // 1 when the database was staged in `staging` (a host folder), else 0.
  int backup(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  // 0 when the database was restored from `staging` and the restore registered, 1 otherwise.
  int restore(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  // Always 1; `installed` tells whether the service "CertSvc" is installed.
  int QueryCertServ(bool& installed, bundle::BUNDLE_TRANSPORT_S& t);

  int truncate_logs = 1;

 private:
  bool backup_steps(const std::string& staging, database_stream& s, bundle::BUNDLE_TRANSPORT_S& t);
  bool prepare_restore(const std::string& staging, database_stream& s,
                       bundle::BUNDLE_TRANSPORT_S& t);
  void write_backup_status(bool ok, const char* format, ...) __attribute__((format(printf, 3, 4)));

  winbackup::online_database library_;
  std::string server_;
  keylist status_;
};

}  // namespace qr::sysstate
