#pragma once
// Shared memory, named or unnamed, mapped whole into the process. A new mapping is filled
// with zeroes; it lives while any process holds it, and a later create after the last holder
// has gone starts from zeroes again.

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/status.h"

namespace qr::sync {

namespace detail {
class segment;
}

class file_mapping {
 public:
  // Makes a mapping of `size` bytes (above 0) in this process's own folder, or opens the
  // existing one of that name there (status::already_exists; it keeps its own size, see
  // size()). `access`: how far the object group reaches into a new one (object_access.h).
  status create(std::string_view name, size_t size, group_access access = group_access::none);
  // Opens an existing mapping of `home` (its folder's owner only).
  status open(std::string_view name, object_home home = object_home::own);
  // Opens the existing mapping to read it only: how the group opens one of the service's that
  // it may not write. Its data() must not be written.
  status open_read_only(std::string_view name, object_home home = object_home::own);
  void close() { segment_.reset(); }

  bool valid() const { return static_cast<bool>(segment_); }
  // Whether the mapping is still the one its name stands for (waitable::current).
  bool current() const;
  // The shared bytes; valid while the mapping is held. Null when not open.
  void* data() const;
  size_t size() const;

 private:
  std::shared_ptr<detail::segment> segment_;
};

}  // namespace qr::sync
