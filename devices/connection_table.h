#pragma once
// The shared-memory connection table: the layout two processes of one machine use to pair up
// on a channel name, and the names of the objects around it. The table lives in the named
// mapping "QuorConnect.ConMem" (4096 bytes: 32 slots of 128 bytes), guarded by the named
// mutex "QuorConnect.ConMtx"; the manual-reset event "QuorConnect.ConEvt" is set whenever a
// waiting connection is completed. Layouts are in the machine's byte order: they never leave
// the machine.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr {

inline constexpr const char* connection_table_mutex = "QuorConnect.ConMtx";
inline constexpr const char* connection_table_mapping = "QuorConnect.ConMem";
inline constexpr const char* connection_complete_event = "QuorConnect.ConEvt";

inline constexpr int connection_slots = 32;
inline constexpr size_t connection_table_size = 4096;

enum connection_slot_state : int32_t {
  slot_free = 0,
  slot_waiting = 1,  // side A waits for side B
  slot_connected = 2,
};

// A side's process id: 0 never used, side_gone after its process left or ended.
inline constexpr int32_t side_unused = 0;
inline constexpr int32_t side_gone = -1;

inline constexpr size_t side_name_size = 16;     // 15 characters and a NUL
inline constexpr size_t channel_name_size = 52;  // 51 characters and a NUL

struct connection_side {
  int32_t process_id;
  char own_name[side_name_size];   // "*" for any
  char peer_name[side_name_size];  // "*" for any
};

struct connection_slot {
  int32_t state;  // a connection_slot_state
  connection_side a;
  connection_side b;
  char channel[channel_name_size];
};

static_assert(sizeof(connection_side) == 36);
static_assert(sizeof(connection_slot) == 128);
static_assert(offsetof(connection_slot, a) == 4 && offsetof(connection_slot, b) == 40);
static_assert(offsetof(connection_slot, channel) == 76);
static_assert(connection_slots * sizeof(connection_slot) == connection_table_size);

// One direction of a connected channel: a 16-bit count of bytes held, then the bytes, oldest
// first, in the named mapping "<prefix>.Buf"; "<prefix>.Mtx" guards it, the auto-reset events
// "<prefix>.Evts" (space was freed for the writer) and "<prefix>.Evtr" (data was put for the
// reader) pace the two sides. The prefix is "<channel>.C<slot, two digits><letter>"; side A
// reads letter 'a' and writes 'b', side B the other way round.
inline constexpr size_t channel_buffer_size = 4096;
inline constexpr int channel_buffer_capacity = 4094;

// A connect name "channel.own.peer" split at its first two dots; each part cut to its field
// (channel 51 characters, names 15); a missing or empty name becomes "*".
struct connect_name {
  std::string channel;
  std::string own;
  std::string peer;
};
connect_name split_connect_name(const std::string& name);

// "<channel>.C<slot>a" or "...b".
std::string channel_buffer_prefix(const std::string& channel, int slot, char letter);

}  // namespace qr
