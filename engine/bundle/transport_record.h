#pragma once
// BUNDLE_TRANSPORT_S: the record the engine hands to its internal bundles and to the bundle
// plug-ins (4432 bytes, little-endian). Its callback slots hold 32-bit ids of functions in
// this process's callback table (transport_callbacks.h), not pointers, so the record keeps
// its layout on every platform; a slot of 0 is empty.

#include <cstddef>
#include <string_view>
#include <cstdint>

namespace qr::bundle {

// Operation codes (ASCII letters) that the stream cares about.
enum transport_op : int32_t {
  op_backup = 'B',
  op_import = 'I',
  op_restore = 'R',
  op_verify = 'V',
};

struct BUNDLE_TRANSPORT_S {
  int32_t op;
  char tag[128];          // "$raw$file://": a dollar-delimited name, a scheme and "://"
  uint8_t options[64];    // option bytes a plug-in reports when it binds
  char description[68];   // a plug-in's description
  int64_t file_count;     // a plug-in's answer to a size query
  int64_t byte_count;
  uint32_t nested_backup;   // (transport, item text)
  uint32_t nested_restore;  // (transport, item text)
  uint32_t begin_item;      // (transport) -> int
  uint32_t write_data;      // (transport, data, length) -> int
  uint32_t end_item;        // (transport) -> int
  uint32_t sequence;        // (transport) -> int: the medium now in use
  uint32_t data_offset;     // (transport) -> int64: device position of the next block
  uint32_t item_opened;     // (transport)
  uint32_t read_block;      // (transport, buffer, length) -> int
  uint32_t item_closed;     // (transport)
  uint32_t message;         // (level, transport, text)
  uint32_t index_line;      // (transport, line, extra)
  uint32_t size_probe;      // (transport, format, path) -> int
  uint32_t owner;           // the job's id, for the engine's own use
  char path[4096];          // [$name$]scheme://path of the item
};

static_assert(sizeof(BUNDLE_TRANSPORT_S) == 4432);
static_assert(offsetof(BUNDLE_TRANSPORT_S, tag) == 4 &&
              offsetof(BUNDLE_TRANSPORT_S, options) == 132 &&
              offsetof(BUNDLE_TRANSPORT_S, description) == 196 &&
              offsetof(BUNDLE_TRANSPORT_S, file_count) == 264 &&
              offsetof(BUNDLE_TRANSPORT_S, byte_count) == 272 &&
              offsetof(BUNDLE_TRANSPORT_S, nested_backup) == 280 &&
              offsetof(BUNDLE_TRANSPORT_S, read_block) == 312 &&
              offsetof(BUNDLE_TRANSPORT_S, owner) == 332 &&
              offsetof(BUNDLE_TRANSPORT_S, path) == 336);

// Copies a text into a fixed field, cut to the field and always terminated.
template <size_t N>
void set_field(char (&field)[N], const char* text);

// The item name the stream writes: the bundle's tag followed by the item path without its
// leading dollar-delimited name and its scheme ("file://C:\a" under "$raw$file://" gives
// "$raw$file://C:\a").
const char* item_path_without_tag(const char* path);
// The same of a path in UTF-16, without a conversion to UTF-8 and back.
std::u16string_view item_path_without_tag(std::u16string_view path);

}  // namespace qr::bundle

#include <cstring>

template <size_t N>
void qr::bundle::set_field(char (&field)[N], const char* text) {
  const size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}
