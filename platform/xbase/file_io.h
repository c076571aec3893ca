#pragma once
// Positioned reads and writes on a file descriptor, with the retries that short transfers and
// signals need, and a descriptor that closes itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qr::xbase {

class file_descriptor {
 public:
  file_descriptor() = default;
  explicit file_descriptor(int fd) : fd_(fd) {}
  file_descriptor(file_descriptor&& other) noexcept : fd_(other.release()) {}
  file_descriptor& operator=(file_descriptor&& other) noexcept;
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  ~file_descriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Reads up to `size` bytes at `offset`; `got` is less than `size` only at the end of the file.
// code::success or code::err_read.
int read_at(int fd, void* buffer, size_t size, uint64_t offset, size_t& got);
// Reads exactly `size` bytes: code::success, code::err_corrupt when the file ends first,
// code::err_read when reading fails.
int read_exact(int fd, void* buffer, size_t size, uint64_t offset);
// Writes all `size` bytes at `offset`: code::success or code::err_write.
int write_at(int fd, const void* buffer, size_t size, uint64_t offset);
// code::success or code::err_read.
int file_size(int fd, uint64_t& size);
// code::success or code::err_write.
int truncate_file(int fd, uint64_t size);

// How a table's files are opened.
enum class open_access {
  // For reading and writing; for reading alone when the files permit nothing else.
  read_write,
  // For reading alone, whatever the files permit: such a handle writes, creates and repairs
  // nothing, so a user who may only read the files (a member reading root's shared tables)
  // uses them as anyone else does.
  read_only,
};

// Opens a file as `access` says (`writable` tells whether writing is permitted). The file is
// never a symbolic link and must be a regular file: a named pipe or a device in its place is
// refused at once, never waited on. code::success, code::not_found, or code::err_open.
int open_shared(const std::filesystem::path& path, open_access access, file_descriptor& out,
                bool& writable);

// Tables, memo files and indexes are written by their owner alone (the service, for the
// shared program folder's) and read by the folder's group (the folder's setgid gives them
// that group), whatever the umask of the process that makes them: fs::shared_file_mode.

// Creates a new file at `path` (O_EXCL) with fs::shared_file_mode. The descriptor, or -1 with
// errno set.
int create_shared_file(const std::filesystem::path& path, int flags);

// Creates a new, empty file beside `final_path` under a name no other caller uses, with
// fs::shared_file_mode: the final name followed by temporary_infix, the process id and a count.
// code::success or code::err_create.
inline constexpr std::string_view temporary_infix = ".new-";
int create_temporary_beside(const std::filesystem::path& final_path, file_descriptor& out,
                            std::filesystem::path& temp_path);

}  // namespace qr::xbase
