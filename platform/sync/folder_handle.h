#pragma once
// Internal: a folder of named objects (object_folder.h), opened and checked, and the gate that
// keeps the steps of its owner's processes from crossing.
//
// A folder opened to write is the calling process's own (its effective user owns it, and no
// group or other user may write it). Beside the objects it holds the gate ".qr-gate", the
// owner's file (0600), whose byte 0 a process locks exclusively for the few steps that make,
// join, leave or remove an object. Nobody else can open the gate, so nobody else can hold it,
// and the owner's processes never wait on another user. A folder opened to read is the
// service's (root's, or our own) and nobody else may write it; we open objects there read-only
// and take no gate.
//
// The descriptor of the folder is the only way to it once it is checked: every object is
// opened, made and removed relative to it. A process keeps the folders it opened and checks
// at each use that the path still leads to the same folder (and opens it anew when not, or
// in a child it forked: the gate's lock would otherwise be shared with the parent).

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/sync/object_folder.h"
#include "platform/sync/owner/process_objects.h"
#include "platform/sync/status.h"

namespace qr::sync::detail {

enum class folder_use { write, read };

// Where the folder of a home is, as object_folder.cpp reads it from the environment.
struct folder_place {
  std::string base;   // opened as named (the user's own settings may name it through a link)
  std::string below;  // the folders below `base`, "/"-separated, never a link, made when
                      // missing (0700) to write; empty: `base` is the folder, not a link
  std::string what;   // the folder's description in messages
  bool service = false;  // the service's: others may only read it (root's, or ours)
  std::string path() const { return below.empty() ? base : base + "/" + below; }
};
folder_place place_of(object_home home);

class object_folder {
 public:
  object_folder(int fd, int gate, uid_t owner, std::string path);
  ~object_folder();
  object_folder(const object_folder&) = delete;
  object_folder& operator=(const object_folder&) = delete;

  int fd() const { return fd_; }
  // The folder's owner: every object in it must be theirs.
  uid_t owner() const { return owner_; }
  const std::string& path() const { return path_; }
  // Opened to write: the gate is ours to take.
  bool writable() const { return gate_ >= 0; }
  // Whether this is still the folder at its path, in the process that opened it, with the
  // owner and the modes it was checked for.
  bool current() const;

 private:
  friend class gate_hold;
  int fd_;
  int gate_;
  uid_t owner_;
  std::string path_;
  pid_t opened_by_;
  // Threads of one process share the gate's open description, whose lock does not keep them
  // apart: they take this first.
  std::mutex gate_mutex_;
};

// The folder of `home`'s objects for `use`: status::ok; not_found when the service's folder
// is missing; access_denied for a folder to write that is not ours; folder_unusable when the
// folder is unsafe or cannot be made, with why in `problem` when given.
status open_folder(object_home home, folder_use use, std::shared_ptr<object_folder>& out,
                   std::string* problem = nullptr);
// The same for the folder at `place`, opened afresh.
status open_folder_at(const folder_place& place, folder_use use,
                      std::shared_ptr<object_folder>& out, std::string* problem = nullptr);

// Runs `step` with the identity this process keeps its objects as (process_objects.h).
template <class Step>
void as_process_owner(Step&& step) {
  run_as_process_owner([](void* context) { (*static_cast<std::remove_reference_t<Step>*>(context))(); },
                       &step);
}

// Holds the gate of a writable folder for the life of the scope.
class gate_hold {
 public:
  explicit gate_hold(object_folder& folder);
  ~gate_hold();
  gate_hold(const gate_hold&) = delete;
  gate_hold& operator=(const gate_hold&) = delete;
  bool held() const { return held_; }

 private:
  object_folder& folder_;
  std::unique_lock<std::mutex> local_;
  bool held_ = false;
};

}  // namespace qr::sync::detail
