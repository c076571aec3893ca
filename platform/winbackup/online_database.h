#pragma once
// The online backup libraries of the directory service (ntdsbcli.dll, provider folder "ntds")
// and of Certificate Services (certadm.dll, provider folder "certsvc"): a database that runs
// while it is backed up and is restored while it is stopped.
//
// The provider folder stands for the installed library and holds the state of the service:
//   "online"             present while the service runs
//   "databases.txt"      the database files, "logs.txt" the log files, "locations.txt" where a
//                        restore puts them, "dynamic.txt" (certificates) the dynamic files:
//                        one a line, two hexadecimal digits of its type, a blank, a Windows path
//   "token"              the expiry token a backup hands out (certain bytes when absent)
//   "context"            present while a backup or restore context is open ("backup" or
//                        "restore"); the service refuses a second one
//   "registered.txt"     written by the registration of a restore: what it was told
//   "truncated"          the number of times the logs were truncated
// A registered restore also marks the service's "restore in progress" key of the local
// machine, as the service did, so that the registry restore can carry it over.
//
// Preparing a backup needs the backup privilege on the calling thread (CAP_DAC_READ_SEARCH in
// its effective set), preparing a restore the restore privilege (CAP_DAC_OVERRIDE).
//
// Calls answer 0 or a result of the library; a negative one is an error (error_* below). The
// faults file of provider_root.h fails a call by its entry point's name; "GetProcAddress:Name"
// makes an entry point missing.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::winbackup {

inline constexpr char ntds_provider[] = "ntds";
inline constexpr char certsvc_provider[] = "certsvc";

// Results of the emulated library.
inline constexpr int32_t error_not_online = int32_t(0xC8000065);      // the service is stopped
inline constexpr int32_t error_service_running = int32_t(0xC8000066);  // restore while running
inline constexpr int32_t error_context_open = int32_t(0xC80001F5);     // a context is open already
inline constexpr int32_t error_bad_handle = int32_t(0x80070006);
inline constexpr int32_t error_file = int32_t(0x80070002);            // a listed file is missing
inline constexpr int32_t error_token = int32_t(0xC8000232);           // the token is not this one's
inline constexpr int32_t error_privilege_not_held = int32_t(0x80070522);
inline constexpr int system_error_proc_not_found = 127;

using context_handle = uint32_t;

class online_database {
 public:
  // `provider` is ntds_provider or certsvc_provider.
  explicit online_database(std::string provider) : provider_(std::move(provider)) {}
  ~online_database();
  online_database(const online_database&) = delete;
  online_database& operator=(const online_database&) = delete;

  // Whether the library is installed.
  bool load() const;
  // 0 when the entry point exists, else the system error of the lookup.
  int lookup(const char* entry_point) const;

  int32_t is_online(bool& running) const;
  // Opens a backup context; the token is the directory's (empty for certificates).
  int32_t backup_prepare(std::vector<uint8_t>& token, context_handle& handle);
  // The lists as the library returns them: each name its type character first.
  int32_t database_names(context_handle handle, std::vector<std::u16string>& names) const;
  int32_t log_names(context_handle handle, std::vector<std::u16string>& names) const;
  int32_t dynamic_files(context_handle handle, std::vector<std::u16string>& paths) const;
  int32_t database_locations(context_handle handle, std::vector<std::u16string>& locations) const;
  int32_t open_file(context_handle handle, const std::u16string& path, uint64_t& size);
  int32_t read(context_handle handle, void* buffer, uint32_t length, uint32_t& count);
  int32_t close_file(context_handle handle);
  int32_t truncate_logs(context_handle handle);
  int32_t backup_end(context_handle handle);

  // Opens a restore context; the directory checks the token of its backup.
  int32_t restore_prepare(const std::vector<uint8_t>* token, context_handle& handle);
  struct restore_registration {
    std::u16string checkpoint_folder, log_folder, backup_log_path;
    std::vector<std::pair<std::u16string, std::u16string>> restore_map;
    uint32_t low_generation = 0, high_generation = 0;
  };
  int32_t restore_register(context_handle handle, const restore_registration& r);
  int32_t restore_register_complete(context_handle handle, int32_t result);
  int32_t restore_end(context_handle handle);

  // What the provider holds open (tests): "", "backup" or "restore".
  static std::string open_context(const std::string& provider);

 private:
  int32_t fault(const char* call) const;
  // The list of `file` (a call of the context `handle`, failing as `call` does).
  int32_t listed(int call, context_handle handle, const char* file,
                 std::vector<std::u16string>& entries) const;
  std::string folder() const;
  bool owns(context_handle handle) const;
  int32_t open_context_of(const char* kind, context_handle& handle);
  int32_t end_context(context_handle handle, const char* kind);

  std::string provider_;
  context_handle handle_ = 0;  // the context this object opened, 0 for none
  int file_ = -1;              // the file open for reading
};

}  // namespace qr::winbackup
