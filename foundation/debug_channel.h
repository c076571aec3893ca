#pragma once
// The debug channel: a process-wide diagnostic output. While its flow is open, the job log
// hands it a copy of every finished line and a closing marker; an emit callback, when set,
// receives the diagnostic texts printed here; and a small registry keeps output hooks (one
// sink and a stack of at most 64 hooks) for the log writer.
//
// Nothing in the engine opens the debug flow or sets the emit callback, so by default the
// channel passes nothing on. dbg_flow_open and dbg_set_emit are the seams for a diagnostic
// build or a test to switch it on.

#include "foundation/flow.h"
#include "foundation/unistr.h"

namespace qr {

// An output hook: writes `text` on behalf of `owner`.
using dbg_hook = void (*)(void* owner, const char* text);
using dbg_emit_callback = void (*)(const char* text);

struct dbg_hook_entry {
  void* owner = nullptr;
  dbg_hook hook = nullptr;
};

inline constexpr int dbg_max_hooks = 64;

// With replace_sink, makes the hook the sink; otherwise pushes it onto the stack unless it
// already holds dbg_max_hooks. Returns owner.
void* dbg_hook_push(void* owner, dbg_hook hook, bool replace_sink);
// Removes the top hook of the stack, if any.
void dbg_hook_pop();
dbg_hook_entry dbg_sink();
// The top hook of the stack (an empty entry when there is none); `depth` gets the number
// of hooks on the stack.
dbg_hook_entry dbg_hook_top(int* depth);

void dbg_set_emit(dbg_emit_callback callback);  // null: emit nothing
// Hands the text to the emit callback when one is set.
void dbg_emit(const char* text);
// Formats (printf rules) into 128 bytes at most and emits the result.
void dbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Emits the prefix (after a line break when its first character differs from that of the
// last prefix printed) and the text, with line feeds as line breaks, printable ASCII as it
// is and any other unit as \x followed by four lower-case hexadecimal digits.
void dbg_print_wide(const char* prefix, const char16_t* text);

// Unless quiet, echoes the text with the prefix "?"; then writes its narrow form to the flow
// and returns the flow's result.
int dbg_flow_write(flow& target, const unistr& text, bool quiet);
// dbg_flow_write to the debug flow while it is open; 0 when it is closed.
int dbg_flow_line(const unistr& text);
// While the debug flow is open: writes "\nD0NE\n" and closes it. Always leaves it closed.
void dbg_flow_close();
// Opens the debug flow on a channel (flow::open rules); its result.
int dbg_flow_open(const char* name, const char* mode);

}  // namespace qr
