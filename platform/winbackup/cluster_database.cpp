#include "platform/winbackup/cluster_database.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/winbackup/provider_root.h"

namespace qr::winbackup {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int copy(const std::string& from, const std::string& to) {
  return copy_state_file(from, to) ? 0 : error_cluster_file;
}

}  // namespace

bool cluster_database::load() const { return provider_present(cluster_provider); }

int cluster_database::lookup(const char* entry_point) const {
  return injected_fault(std::string("GetProcAddress:") + entry_point) != 0 ? 127 : 0;
}

int cluster_database::open() {
  if (!load()) return error_cluster_file;
  if (const int f = injected_fault("OpenCluster")) return f;
  open_ = true;
  return 0;
}

int cluster_database::backup(const std::string& folder) const {
  if (!open_) return 6;
  if (const int f = injected_fault("BackupClusterDatabase")) return f;
  return copy(provider_folder(cluster_provider) + "/clusdb", folder + "/" + cluster_backup_file);
}

int cluster_database::restore(const std::string& folder, bool force,
                              const std::string& quorum_drive) const {
  if (const int f = injected_fault("RestoreClusterDatabase")) return f;
  const std::string state = provider_folder(cluster_provider);
  if (!force && exists(state + "/others_up")) return error_node_up;
  if (quorum_drive.empty() && exists(state + "/layout_mismatch")) return error_quorum_disk_not_found;
  if (const int r = copy(folder + "/" + cluster_backup_file, state + "/clusdb"); r != 0) return r;
  std::ofstream(state + "/restored.txt", std::ios::trunc)
      << "forced=" << (force ? 1 : 0) << "\nquorum=" << quorum_drive << "\n";
  return 0;
}

int cluster_database::close() {
  if (!open_) return 6;
  if (const int f = injected_fault("CloseCluster")) return f;
  open_ = false;
  return 0;
}

}  // namespace qr::winbackup
