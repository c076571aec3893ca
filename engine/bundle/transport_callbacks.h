#pragma once
// The functions behind a transport record's callback slots. Each slot holds the id of a
// function registered in this process's table; the typed callers below look it up and call
// it, and answer an empty slot (id 0, or an id nobody registered) with nothing done and 0.
// Registering the same function twice gives the same id. The table is bounded; when it is
// full a registration answers 0 (an empty slot). Thread-safe.

#include <cstdint>

#include "engine/bundle/transport_record.h"
#include "foundation/pathname.h"

namespace qr::bundle {

using nested_fn = void (*)(BUNDLE_TRANSPORT_S*, const char* item);
using item_fn = int (*)(BUNDLE_TRANSPORT_S*);
using write_fn = int (*)(BUNDLE_TRANSPORT_S*, const void* data, int length);
using offset_fn = int64_t (*)(BUNDLE_TRANSPORT_S*);
using notify_fn = void (*)(BUNDLE_TRANSPORT_S*);
using read_fn = int (*)(BUNDLE_TRANSPORT_S*, void* buffer, int length);
using message_fn = void (*)(int level, BUNDLE_TRANSPORT_S*, const char* text);
using index_fn = void (*)(BUNDLE_TRANSPORT_S*, const char* line, const char* extra);
using probe_fn = int (*)(BUNDLE_TRANSPORT_S*, const char* format, const char* path);

inline constexpr uint32_t max_transport_callbacks = 64;

uint32_t register_callback(nested_fn fn);
uint32_t register_callback(item_fn fn);
uint32_t register_callback(write_fn fn);
uint32_t register_callback(offset_fn fn);
uint32_t register_callback(notify_fn fn);
uint32_t register_callback(read_fn fn);
uint32_t register_callback(message_fn fn);
uint32_t register_callback(index_fn fn);
uint32_t register_callback(probe_fn fn);

void call_nested_backup(BUNDLE_TRANSPORT_S& t, const char* item);
void call_nested_restore(BUNDLE_TRANSPORT_S& t, const char* item);
int call_begin_item(BUNDLE_TRANSPORT_S& t);
int call_write_data(BUNDLE_TRANSPORT_S& t, const void* data, int length);
int call_end_item(BUNDLE_TRANSPORT_S& t);
int call_sequence(BUNDLE_TRANSPORT_S& t);
int64_t call_data_offset(BUNDLE_TRANSPORT_S& t);
void call_item_opened(BUNDLE_TRANSPORT_S& t);
int call_read_block(BUNDLE_TRANSPORT_S& t, void* buffer, int length);
void call_item_closed(BUNDLE_TRANSPORT_S& t);
void call_message(BUNDLE_TRANSPORT_S& t, int level, const char* text);
void call_index_line(BUNDLE_TRANSPORT_S& t, const char* line, const char* extra);
int call_size_probe(BUNDLE_TRANSPORT_S& t, const char* format, const char* path);

// Message functions of the bundles: format into at most max_message bytes (longer texts are
// cut) and hand the text to the message slot. A message names at most one path, so the longest
// path (pathname::max_path units, up to three UTF-8 bytes each) fits whole with its text. transport_message puts the operation's word in
// front ("Backup: ", "Import: ", "Restore: ", "Verify: ") and uses the progress level -1.
// Both do nothing while messages are off (until the engine is initialised) or the slot is
// empty.
inline constexpr int message_progress = -1;
// The word transport_message puts in front for the operation `op` ("" for none).
const char* op_word(int32_t op);
inline constexpr size_t max_message_text = 1024;
inline constexpr size_t max_message = 3 * pathname::max_path + max_message_text;
void set_transport_messages_enabled(bool enabled);
void transport_message_level(int level, BUNDLE_TRANSPORT_S& t, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void transport_message(BUNDLE_TRANSPORT_S& t, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace qr::bundle
