#pragma once
// Shared memory, named or unnamed, mapped whole into the process. A new mapping is filled
// with zeroes; it lives while any process holds it, and a later create after the last holder
// has gone starts from zeroes again.

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/sync/object_access.h"
#include "platform/sync/status.h"

namespace qr::sync {

namespace detail {
class segment;
}

class file_mapping {
 public:
  // Makes a mapping of `size` bytes (above 0), or opens the existing one of that name
  // (status::already_exists; it keeps its own size, see size()). `access`: how far the
  // object group reaches into a new one (object_access.h).
  status create(std::string_view name, size_t size,
                group_access access = group_access::read_write);
  status open(std::string_view name);
  // Opens the existing mapping to read it only: how the group opens one it may not write.
  // Its data() must not be written.
  status open_read_only(std::string_view name);
  void close() { segment_.reset(); }

  bool valid() const { return static_cast<bool>(segment_); }
  // The shared bytes; valid while the mapping is held. Null when not open.
  void* data() const;
  size_t size() const;

 private:
  std::shared_ptr<detail::segment> segment_;
};

}  // namespace qr::sync
