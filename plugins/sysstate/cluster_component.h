#pragma once
// The cluster database component. Its backup goes into the staging folder, so that it is
// stored with the other staged files, and leaves the marker clust_bkp.txt there, whose
// presence after a restore of the staged files asks for the cluster restore. The restore asks
// the operator before it forces anything: the answers come from a terminal on standard input
// only; a service's standard input (a null device, a pipe) gives no answer.

#include <functional>
#include <string>

#include "engine/bundle/transport_record.h"
#include "platform/winbackup/cluster_database.h"

namespace qr::sysstate {

inline constexpr char cluster_marker_name[] = "clust_bkp.txt";

// At most `count` characters of the operator's answer; empty for none.
using answer_source = std::function<std::string(size_t count)>;
std::string terminal_answer(size_t count);

class cluster_api {
 public:
  explicit cluster_api(answer_source answers = terminal_answer) : answers_(std::move(answers)) {}

  int load(bundle::BUNDLE_TRANSPORT_S& t);
  int backup_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  int restore_database(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t);
  bool is_present(bool& present);

 private:
  winbackup::cluster_database cluster_;
  answer_source answers_;
};

}  // namespace qr::sysstate
