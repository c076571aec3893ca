#pragma once
// A job's folder in the program database folder, held open while its tables are. The group
// of the system's users may write the database folder, and a job's key is no secret (the
// schedule table shows the key of each schedule's next run): a member could put a link, or a
// folder of their own, where root's job will make its folder, or swap the folder for a link
// between its check and its use. So the folder is opened (and made when missing) below a
// descriptor of the database folder with no link at any step; root's job takes only a folder
// of root's own, never one a member made; and the tables in it are reached through the
// descriptor (through_folder), so a later swap of the name changes nothing.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/guarded_open.h"

namespace qr::catalog {

class job_folder_handle {
 public:
  // Made by the job's own user for the group to read and write; setgid, so what is made in
  // it keeps the group. Unlike the database folder it is not sticky: any member who reaches
  // it may remove or rename a file in it.
  static constexpr unsigned folder_mode = 02770;

  job_folder_handle() = default;
  job_folder_handle(const job_folder_handle&) = delete;
  job_folder_handle& operator=(const job_folder_handle&) = delete;
  ~job_folder_handle() { close(); }

  // Opens the folder `key` of the database folder `db` (makes it first when `make`: the
  // folder of the calling thread's job), closing what was held. guard_verdict::ok; else, with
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
