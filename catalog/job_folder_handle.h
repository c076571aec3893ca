#pragma once
// A job's folder in the program database folder, held open while its tables are. On an
// installed system the database folder is root's and the service alone makes and writes job
// folders (the catalogue acts as the service, catalogue_lock.h), whoever's job it is: the
// folder is root's, read by the job's user and the administrators (an ACL, never by another
// member). Where others may write the database folder (a development build's), a link or a
// folder of someone else's could stand where the folder is made, or be swapped in between its
// check and its use: so the folder is opened (and made when missing) below a descriptor of
// the database folder with no link at any step; root takes only a folder of root's own; and
// the tables in it are reached through the descriptor (through_folder), so a later swap of
// the name changes nothing.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/guarded_open.h"
#include "platform/fs/program_folder_layout.h"

namespace qr::catalog {

class job_folder_handle {
 public:
  // Its maker's alone; the ACL adds the job's user and the administrators as readers.
  static constexpr unsigned folder_mode = fs::own_folder_mode;

  job_folder_handle() = default;
  job_folder_handle(const job_folder_handle&) = delete;
  job_folder_handle& operator=(const job_folder_handle&) = delete;
  ~job_folder_handle() { close(); }

  // Opens the folder `key` of the database folder `db` (makes it first when `make`: the
  // folder of the calling thread's job, whose user, sec::acting_user(), may then read it),
  // closing what was held. guard_verdict::ok; else, with
  // the reason in `why` naming the folder, why it is not held: it is missing (and not to be
  // made), is a link, is not a folder, or, for the folder of a job of root's, is not root's.
  fs::guard_verdict open(const std::filesystem::path& db, std::string_view key, bool make,
                         std::string& why);
  void close();
  bool is_open() const { return fd_ >= 0; }

  // The path of `name` in the held folder, resolved through its descriptor rather than by
  // the folder's name: valid while the folder is held.
  std::filesystem::path through_folder(std::string_view name) const;

 private:
  int fd_ = -1;
};

}  // namespace qr::catalog
