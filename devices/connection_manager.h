#pragma once
// The shared-memory connection manager: pairs two processes of one machine that name the
// same channel, and moves bytes between them through two one-way buffers. The tape device
// table editor carries the same manager, so the two sides may be different programs.
//
// A connect name is "channel.own.peer": two processes pair when each one's own name is the
// other's peer name ("*" matches any name). One process holds at most 16 channels, the
// machine at most 32 pairs. Handles are 1 to 16.

namespace qr {

// Creates or opens the table's mutex, mapping and completion event; 0, or 1 on failure.
int connection_manager_open();

// Joins the waiting side of the channel, or opens a new one and waits up to wait_seconds for
// its partner. The channel handle, or -1 (no partner in time, no room, objects refused).
int connection_connect(const char* name, int wait_seconds);

// Up to `length` bytes from the partner, waiting up to wait_seconds when none are there. The
// count; 0 when nothing came in time or the handle is not a channel.
int channel_read(int handle, int wait_seconds, void* buffer, int length);

// Puts the bytes for the partner, waiting up to wait_seconds whenever the buffer is full. The
// count put (short when the partner did not read in time); 0 for a handle that is not a
// channel.
int channel_write(int handle, int wait_seconds, const void* data, int length);

// Leaves the channel: the partner's side stays until it leaves too. 0.
int connection_disconnect(int handle);

}  // namespace qr
