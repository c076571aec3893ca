#pragma once
// An emulated device's folder as the service uses it. The service drives its devices with its
// own rights, so what it opens there must be its own: the folder is reached without a link at
// any step, must be a folder of root's (or of the process's own user, for a user's program
// that scans the buses) that no one else may write, and every entry of it is opened below the
// folder's descriptor, never by path again: no link followed, nothing that blocks (a named
// pipe), a regular file of the folder's owner with one name only.
//
// The folder's descriptor is taken when the device is opened (when the transport starts) and
// kept: a later swap of the path changes nothing of the device.

#include <sys/types.h>

#include <string>

namespace qr::scsi {

class device_folder {
 public:
  // Opens and checks the folder; is_open() tells, refusal() says why not.
  explicit device_folder(std::string path);
  ~device_folder();
  device_folder(const device_folder&) = delete;
  device_folder& operator=(const device_folder&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // A message naming the folder and why it is not used ("" when it is).
  const std::string& refusal() const { return refusal_; }

  // An entry of the folder by the rules above; `flags` as open(2)'s (O_CREAT makes it with
  // exactly `mode`). -1 with errno when it is missing, of the wrong kind or owner, or a link.
  int open_file(const std::string& name, int flags, mode_t mode = 0644) const;
  // A file that holds a medium (a tape, a disc's blocks): every user's sets lie in it, so it is
  // the folder owner's alone (0600), whatever the folder's mode lets others do: made so, and
  // put right through its descriptor when found otherwise. As open_file in all else.
  int open_medium(const std::string& name, int flags) const;
  // Puts the medium file `name` right as open_medium does, without using it (a changer's tapes
  // in their slots, which only move); nothing when there is none.
  void keep_medium_private(const std::string& name) const;
  // Whether the folder holds a regular file of that name (a link is no file).
  bool has_file(const std::string& name) const;
  // Puts `bytes` in place of the file `name` at once: they are written into a fresh file of
  // the folder (mode 0644, whatever the umask) and renamed over the old one, so a reader never
  // sees half of them and nothing standing at either name is followed.
  bool replace_file(const std::string& name, const std::string& bytes) const;
  // Moves the entry `name` to `to_name` in the folder `to` (this one or another device's).
  bool move_file(const std::string& name, const device_folder& to,
                 const std::string& to_name) const;
  // Empties the medium file `name` when it is there.
  bool truncate_medium(const std::string& name) const;

 private:
  // open_file's work; a file found with any of the bits `taken_off` loses them.
  int open_entry(const std::string& name, int flags, mode_t mode, mode_t taken_off) const;

  std::string path_;
  std::string refusal_;
  int fd_ = -1;
  uid_t owner_ = 0;
};

}  // namespace qr::scsi
