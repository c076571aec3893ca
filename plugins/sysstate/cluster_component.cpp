/*
 * Backs up the cluster database into the staging folder and restores it from there through the
 * cluster provider. A backup opens the cluster, copies the database, closes it and only then
 * writes the marker file. A restore first tries without force; two particular error codes lead to
 * a question to the operator, whose answer decides whether a forced attempt follows. The answers
 * come through answers_, which is terminal_answer unless the constructor was given another source.
 * Results are 1 for success and 0 for failure, with load needed before the other calls.
 */
#include "plugins/sysstate/cluster_component.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>

#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

constexpr const char* entry_points[] = {"BackupClusterDatabase", "RestoreClusterDatabase",
                                        "OpenCluster", "CloseCluster"};

}  // namespace

// Makes a single read of at most `count` bytes. End of input (0) and a read error (-1) both become
// the empty string, so callers see one kind of "no answer".
std::string terminal_answer(size_t count) {
  if (::isatty(STDIN_FILENO) != 1) return {};
  std::string answer(count, '\0');
  const ssize_t n = ::read(STDIN_FILENO, answer.data(), count);
  answer.resize(n > 0 ? size_t(n) : 0);
  return answer;
}

int cluster_api::load(bundle::BUNDLE_TRANSPORT_S& t) {
  if (!cluster_.load()) return 0;
  for (const char* name : entry_points) {
    if (const int error = cluster_.lookup(name); error != 0) {
      plugin_message(level_failure, t, "failed GetProcAddress - %s, err=%d\n", name, error);
      return 0;
    }
  }
  return 1;
}

int cluster_api::backup_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  // A failed open returns 0 without a message of its own; the later failures are logged here with
  // their code.
  if (cluster_.open() != 0) return 0;
  if (const int r = cluster_.backup(staging); r != 0) {
    plugin_message(level_failure, t, "failed to backup Cluster DB err=%d, %d\n", r, r);
    cluster_.close();
    return 0;
  }
  if (const int r = cluster_.close(); r != 0) {
    plugin_message(level_failure, t, "failed to close cluster err=%d\n", r);
    return 0;
  }
  // The marker that asks the restore for the cluster database.
  std::ofstream marker(staging + "/" + cluster_marker_name, std::ios::binary | std::ios::trunc);
  // Reached only when the backup and the close both succeeded, so a failed backup writes no marker
  // and asks for no cluster restore later.
  marker << winbackup::cluster_backup_file << "\r\n";
  return marker ? 1 : 0;
}

int cluster_api::restore_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  int rc = cluster_.restore(staging, false, "");
  bool answered = true;  // false once the operator declined, or gave no answer
  if (rc == winbackup::error_node_up) {
    plugin_message(level_failure, t,
                   "The operation failed because other cluster nodes are currently active. The "
                   "Cluster service must be shut down on all other nodes in order for this "
                   "operation to succeed.");
    plugin_message(level_failure, t,
                   "Enter 'f' to force automatic shutdown, or any other key to exit for manual "
                   "shutdown:  ");
    const std::string answer = answers_(1);
    // Anything but a single 'f' or 'F', the empty answer included, counts as a refusal. rc then
    // keeps the node-up error, which the message at the end reports.
    if (answer.size() == 1 && (answer[0] == 'f' || answer[0] == 'F'))
      rc = cluster_.restore(staging, true, "");
    else
      answered = false;
  }
  // rc may come from the unforced attempt or from the forced one above; a refusal there skips this
  // question.
  if (answered && rc == winbackup::error_quorum_disk_not_found) {
    plugin_message(level_failure, t,
                   "The restore routine cannot find a quorum resource with the same partition "
                   "layout as the quorum resource described in the backup. ");
    plugin_message(level_failure, t,
                   "The existing quorum resource must have a layout (number of partitions and "
                   "offsets to each partition) identical to the layout stored in the backup.\n");
    plugin_message(level_failure, t,
                   "Enter the drive letter of the quorum resource to force continuation, or any "
                   "non-letter key to exit:  ");
    // Only the first character counts: "q" or "q:" both pass "q:" as the quorum drive. This
    // attempt is forced even if the first question was not asked.
    const std::string answer = answers_(2);
    if (!answer.empty() && std::isalpha(static_cast<unsigned char>(answer[0])))
      rc = cluster_.restore(staging, true, std::string(1, answer[0]) + ":");
    else
      answered = false;
  }
  if (answered && rc == 0) {
    plugin_message(1, t,
                   "The restore routine succeeded. Start the Cluster service on the other "
                   "cluster nodes to complete the restore operation. As nodes join the cluster, "
                   "they will update their cluster databases to match the restored "
                   "configuration.");
    return 1;
  }
  plugin_message(level_failure, t, "failed to restore Cluster DB err=%d, %d\n", rc, rc);
  return 0;
}

// The result and `present` are the same value. The cluster is opened only as a test and closed
// again at once.
bool cluster_api::is_present(bool& present) {
  present = cluster_.open() == 0;
  if (present) cluster_.close();
  return present;
}

}  // namespace qr::sysstate
