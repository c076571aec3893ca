#pragma once
// The set rights (set_rights.h) of one operation of the running job, handed to the set's
// stream and its device as checks. They hold only for a job the service runs for a user (one
// with an identity handle) on a shared device: a tape or changer, a disc, a set on a CD/DVD
// drive's letter, a remote device server. The service opens those with its own rights, so a
// member's job reads there only sets whose recorded user she is, and writes over a medium
// only when every set on it is hers or it is blank; operators and administrators any. A job
// that runs as the process itself (root's own, or a user's qrjob on devices she opens
// herself) is checked by nothing but the devices' own access.

#include <optional>
#include <string>
#include <vector>

#include "devices/device_job.h"
#include "engine/bundle/stream_session.h"
#include "engine/current_job.h"
#include "engine/set_rights.h"
#include "platform/security/identity.h"

namespace qr::engine {

class job_set_rights {
 public:
  // For the operation `letter` (operation_backup, _restore, _verify, _import) of `job` on the
  // device it chose (job.open_text, job.machine_text).
  job_set_rights(const current_job& job, char letter);

  // Whether a set the job reads is checked (its reads then start at the set's beginning, so
  // that its header is read before anything else of it).
  bool checks_reads() const { return caller_.has_value() && shared_read_; }
  // Puts the checks into the set's stream and the device, for the job's data folder.
  void arm(bundle::stream_job& stream, dev::device_job& device);
  // A set file on a disc is judged by its header, read with the service's rights, before the
  // job's user opens it (whose own rights may not reach another's file there, and then could
  // not say whose it is): false when refused. A header that cannot be read (a later disc of
  // the set is in the drive) is left to the stream's check.
  bool admits_set_file(const unistr& open_text);
  // A check refused a set or a medium; the job's log says which and why.
  bool refused() const { return refused_; }

 private:
  bool admits(const std::optional<std::string>& key);
  // Whether the caller may put `sets` to `use`; a refusal goes to the job's log.
  bool allowed(set_use use, const std::vector<owned_set>& sets, const std::string& where);

  std::optional<sec::identity> caller_;
  set_use read_use_ = set_use::restore;
  bool shared_read_ = false;
  bool disc_read_ = false;  // the set is a file on a disc
  std::string where_;   // the device as a refusal names it
  unistr data_folder_;
  bool refused_ = false;
};

}  // namespace qr::engine
