#pragma once
// One directory or certificate database on its way into its stream file and back: the table of
// names, the backup or restore context of the provider, the stream file and the target being
// written, and what the restore registration needs (locations, log and checkpoint folders,
// restore map, log generations, backup log path). The directory and the certificate
// components differ only in their provider and in where the locations come from.
//
// Names, locations and counts read back from a set are outside input: a restore writes only
// to absolute drive paths without "..", holds at most 50 names and locations and as many
// database files as the first set header announced.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "platform/winbackup/online_database.h"
#include "plugins/sysstate/stream_file.h"

namespace qr::sysstate {

inline constexpr uint32_t no_generation = 0xFFFFFFFF;
inline constexpr int32_t restore_aborted = int32_t(0xFFFFFFFF);
inline constexpr size_t location_limit = 50;

class database_stream {
 public:
  explicit database_stream(winbackup::online_database& library) : library_(library) {}
  ~database_stream();
  database_stream(const database_stream&) = delete;
  database_stream& operator=(const database_stream&) = delete;

  // Backup: opens the stream file (created, its content kept), then writes the two sets. The
  // names are those the provider listed; each set's files are copied while `go_on` holds.
  bool open_for_writing(const std::string& path, bundle::BUNDLE_TRANSPORT_S& t);
  // Both sets: the database files of `names`, then the log files the provider lists. True
  // when every file was staged.
  bool write_sets(const std::vector<std::u16string>& names, bundle::BUNDLE_TRANSPORT_S& t);

  // Restore: opens the stream file and reads its first set header; then the database files,
  // the log set (old logs of the log folder deleted first) and the log files.
  bool open_for_reading(const std::string& path, bundle::BUNDLE_TRANSPORT_S& t);
  bool read_database_set(bundle::BUNDLE_TRANSPORT_S& t);
  void read_database_files(bundle::BUNDLE_TRANSPORT_S& t);
  void read_log_files(bundle::BUNDLE_TRANSPORT_S& t);
  // Takes a location (type character first); false when the table is full or it is no safe
  // drive path.
  bool add_location(const std::u16string& location);
  // The restore map gets room for the database files of the first set header.
  void prepare_restore_map() { restore_map_.reserve(header_.database_count); }

  // Registers the restore when nothing failed, else aborts it; the context ends either way.
  // True when the restore was registered.
  bool finish_restore(bundle::BUNDLE_TRANSPORT_S& t);
  // Ends a backup context that is still open and closes the files.
  void end_backup();

  // Closes the stream file and the target.
  void close_files();
  // The registration the provider is told of.
  winbackup::online_database::restore_registration registration() const;

  bool go_on = true;  // cleared by the first failure
  winbackup::context_handle handle = 0;
  std::u16string log_folder, checkpoint_folder;

 private:
  void write_database_set(const std::vector<std::u16string>& names, bundle::BUNDLE_TRANSPORT_S& t);
  void write_log_set(const std::vector<std::u16string>& names, bundle::BUNDLE_TRANSPORT_S& t);
  int copy_file_to_stream(const std::u16string& name, bundle::BUNDLE_TRANSPORT_S& t);
  int read_file_record(bundle::BUNDLE_TRANSPORT_S& t);
  int open_target(const std::u16string& path, const file_header& header,
                  bundle::BUNDLE_TRANSPORT_S& t);
  void delete_old_logs() const;
  void fail(bundle::BUNDLE_TRANSPORT_S& t, const std::string& message);

  winbackup::online_database& library_;
  int stream_ = -1;
  int target_ = -1;
  set_header header_;
  uint32_t read_count_ = 0;  // entries read so far
  std::vector<std::u16string> locations_;
  std::vector<std::pair<std::u16string, std::u16string>> restore_map_;
  std::u16string backup_log_path_;
  uint32_t low_generation_ = no_generation, high_generation_ = 0;
};

}  // namespace qr::sysstate
