#pragma once
// host_file: a file of the disc library opened by its path (UTF-8 text in the system's
// Windows form, "C:\images\a.iso") through the drive map, so no path reaches outside it.
//
// Source files are opened without following a symbolic link in their last step: an image
// takes what the tree holds, never what a link placed there points at. Cache and image files
// the library writes are created afresh, owner-only and never through a link, because they
// carry the data of a backup.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::disc {

class host_file {
 public:
  host_file() = default;
  ~host_file() { Close(); }
  host_file(const host_file&) = delete;
  host_file& operator=(const host_file&) = delete;

  // Opens an existing regular file for reading; false when missing, a link, a folder, a
  // named pipe, a socket, a device or unreadable. Never waits.
  bool OpenRead(const std::string& path);
  // Replaces whatever the path names by a new empty file only its owner can read and write;
  // false when that cannot be done (a folder in the way, no rights).
  bool CreatePrivate(const std::string& path);
  // A file of the service's own in a folder its caller may own (a job's stage, hers): made
  // private with the service's rights whoever the thread acts for, and opened for reading
  // with them only while it is still the service's, so neither her reading it nor a file of
  // hers put in its place reaches the data. Only in a folder of the thread's user's own,
  // reached with the user's rights and used below its descriptor: a folder she names never
  // has the service make or open a file where she could not.
  bool CreateServiceCopy(const std::string& path);
  bool OpenServiceCopy(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Up to n bytes; 0 at the end or on failure.
  size_t Read(void* buffer, size_t n);
  // Reads exactly n bytes at `offset`; false on a short read.
  bool ReadAt(uint64_t offset, void* buffer, size_t n);
  // All n bytes or false.
  bool Write(const void* buffer, size_t n);
  // The file's length in bytes; 0 when closed.
  uint64_t Length() const;
  // The open file's number (its inode) and length; false when closed.
  bool Identity(uint64_t& id, uint64_t& length) const;

  // Removes a file by path; false when it was not there or could not be removed.
  static bool Delete(const std::string& path);

 private:
  int fd_ = -1;
};

}  // namespace qr::disc
