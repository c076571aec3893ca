#include "platform/sync/file_mapping.h"

#include "platform/sync/segment.h"

namespace qr::sync {

status file_mapping::create(std::string_view name, size_t size, group_access access) {
  if (size == 0) return status::invalid_argument;
  detail::segment_request request(detail::object_kind::mapping, name);
  request.data_size = size;
  request.access = access;
  return detail::open_segment(request, segment_);
}

status file_mapping::open_read_only(std::string_view name, object_home home) {
  if (name.empty()) return status::not_found;
  detail::segment_request request(detail::object_kind::mapping, name);
  request.create = false;
  request.read_only = true;
  request.home = home;
  return detail::open_segment(request, segment_);
}

status file_mapping::open(std::string_view name, object_home home) {
  return detail::open_existing(detail::object_kind::mapping, name, home, segment_);
}

bool file_mapping::current() const { return segment_ && segment_->named(); }

void* file_mapping::data() const { return segment_ ? segment_->data() : nullptr; }

size_t file_mapping::size() const {
  return segment_ ? size_t(segment_->body<detail::mapping_body>()->size) : 0;
}

}  // namespace qr::sync
