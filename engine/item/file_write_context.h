#pragma once
// file_write_context: the target of one restored or verified file.
//
// A restore writes a new file in the target's folder (reached without following links:
// confined_folder.h), without a name where the file system allows (else under a temporary
// one beside the target), and gives it the target's name only once every byte arrived and the
// recorded attributes, times and security are on it, set through the open descriptor so no
// path is looked up again. An existing target is replaced whole, by a rename, never written
// through. A write that fails, or data that ends early, leaves the target as it was and the
// new file removed, so a restore never leaves a partial file behind looking restored. Files
// marked sparse get their zero runs as holes. A restore may open the folder on one thread
// (open_folder, which walks and makes folders in the set's order) and make, write and finish
// the file on another (create onwards).
//
// A verify opens the target for reading (a symbolic link counts as no file) and compares.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/item/confined_folder.h"
#include "engine/item/restore_place.h"
#include "foundation/file_info.h"
#include "platform/fs/fs_codes.h"

namespace qr::engine {

class file_write_context {
 public:
  static constexpr size_t compare_size = 32768;
  // Results of write and compare.
  static constexpr int not_open = -1;
  static constexpr int differs = -2;
  static constexpr int mismatch_seen = -99;
  static constexpr int failed_before = -666;

  file_write_context() = default;
  ~file_write_context();
  file_write_context(const file_write_context&) = delete;
  file_write_context& operator=(const file_write_context&) = delete;

  // Starts a restore of `place` (not owned; kept by the caller until the context is closed:
  // missing folders created); `properties` (not owned) are put on the file when it is
  // finished; `folders` (not owned), when given, spares the walk to a folder the previous file
  // was restored into. fs::ok or the reason it could not start.
  fs::result open_for_restore(file_info* properties, const restore_place& place,
                              folder_cache* folders = nullptr);
  // open_for_restore in two steps: the target's folder, then the new file beside the target.
  fs::result open_folder(file_info* properties, const restore_place& place,
                         folder_cache* folders = nullptr);
  fs::result create();
  // The security descriptor put on the file when it is finished; none by default.
  void set_descriptor(std::vector<uint8_t> descriptor) { descriptor_ = std::move(descriptor); }
  // Opens the target of `place` for a compare when it is a regular file. fs::ok or the
  // reason; access_denied when something else stands there, which compares as different.
  fs::result open_for_verify(const restore_place& place);

  // The length written, not_open, -1 on a short write (the context then counts as failed), or
  // failed_before after an earlier failure.
  int write(const void* data, size_t length);
  // 0 when the next `length` bytes on disk equal the data; not_open, differs, or
  // mismatch_seen after an earlier difference.
  int compare(const void* data, size_t length);
  // 0 when the file on disk has no byte beyond those compared, else differs.
  int check_end();
  // Marks the restore as incomplete (the data ended early or was damaged): finish removes it.
  void abandon() { failed_ = true; }
  // The file was put in place, but its recorded times or attributes could not be set.
  bool unstamped() const { return unstamped_; }

  // Restore: puts the new file in the target's place with its attributes and times, or
  // removes it when it is incomplete. fs::ok, or the reason the target was not replaced.
  // Verify: puts back the file's access time. Calling it again does nothing.
  fs::result finish();
  void close();

  bool writing() const { return writing_; }
  // The target's folder, as confined_folder::identity.
  const void* folder_identity() const { return folder_.identity(); }
  bool mismatch() const { return mismatch_; }
  uint64_t bytes_written() const { return written_; }

 private:
  fs::result put_in_place();
  // Links the file made without a name (create) into the folder as `name`: 0, or -1 with
  // errno (EEXIST when the name is taken).
  int link_unnamed(const char* name) const;
  fs::result name_unnamed();

  confined_folder folder_;
  const restore_place* place_ = nullptr;  // of a restore
  file_info* properties_ = nullptr;
  int fd_ = -1;
  std::string temp_name_;  // the new file's name while it has one before it is put in place
  bool writing_ = false;
  bool sparse_ = false;
  bool failed_ = false;
  bool mismatch_ = false;
  bool unstamped_ = false;
  bool other_kind_ = false;  // the verify target is no regular file
  bool finished_ = false;
  uint64_t written_ = 0;
  std::unique_ptr<uint8_t[]> compare_buffer_;
  std::vector<uint8_t> descriptor_;
};

}  // namespace qr::engine
