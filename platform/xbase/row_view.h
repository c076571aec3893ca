#pragma once
// A read-only view of one row image: the bytes of a row and the layout that says where each
// column lies. Expressions evaluate over row views, and the table hands them to its observer.

#include <cstdint>
#include <span>

#include "platform/xbase/dbf_format.h"
#include "platform/xbase/field_def.h"

namespace qr::xbase {

struct row_view {
  const record_layout* layout = nullptr;
  std::span<const uint8_t> bytes;  // record_length bytes; byte 0 is the deletion mark

  bool deleted() const { return !bytes.empty() && bytes[0] == dbf::row_deleted; }
};

}  // namespace qr::xbase
