#pragma once
// The cluster service's database library (clusapi.dll, provider folder "cluster"). The
// provider folder stands for the installed library; its "clusdb" is the cluster database. A
// backup copies it into a folder as "clusbackup.dat"; a restore puts that file back. While
// "others_up" lies in the provider folder other nodes run, and a restore that is not forced
// answers error_node_up; while "layout_mismatch" lies there no quorum disk has the saved layout,
// and a restore without a quorum drive answers error_quorum_disk_not_found. A done restore
// writes "restored.txt" (forced or not, the quorum drive). Faults name the entry points
// (OpenCluster, BackupClusterDatabase, RestoreClusterDatabase, CloseCluster); folders are host
// paths.

#include <cstdint>
#include <string>

namespace qr::winbackup {

inline constexpr char cluster_provider[] = "cluster";
inline constexpr char cluster_backup_file[] = "clusbackup.dat";
inline constexpr int error_node_up = 5056;
inline constexpr int error_quorum_disk_not_found = 5086;
inline constexpr int error_cluster_file = 2;

class cluster_database {
 public:
  bool load() const;
  // 0 when the entry point exists, else the system error of the lookup.
  int lookup(const char* entry_point) const;
  // The local cluster: 0, or the system error.
  int open();
  int backup(const std::string& folder) const;
  int restore(const std::string& folder, bool force, const std::string& quorum_drive) const;
  int close();

 private:
  bool open_ = false;
};

}  // namespace qr::winbackup
