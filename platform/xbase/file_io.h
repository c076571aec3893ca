#pragma once
// Positioned reads and writes on a file descriptor, with the retries that short transfers and
// signals need, and a descriptor that closes itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>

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

// Opens a file for reading and writing, or for reading alone when writing is not permitted
// (`writable` then false). Never through a link, and never waiting: a named pipe, socket or
// device is refused at once. code::success, code::not_found, or code::err_open.
int open_shared(const std::filesystem::path& path, file_descriptor& out, bool& writable);

// Tables, memo files and indexes are written by their owner alone (the service, for the
// shared program folder's) and read by the folder's group (the folder's setgid gives them
// that group), whatever the umask of the process that makes them.
inline constexpr unsigned shared_file_mode = 0640;

// Creates a new file at `path` (O_EXCL) with shared_file_mode. The descriptor, or -1 with
// errno set.
int create_shared_file(const std::filesystem::path& path, int flags);

// Creates a new, empty file beside `final_path` under a name no other caller uses, with
// shared_file_mode. code::success or code::err_create.
int create_temporary_beside(const std::filesystem::path& final_path, file_descriptor& out,
                            std::filesystem::path& temp_path);

}  // namespace qr::xbase
