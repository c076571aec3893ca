#pragma once
// tube: a byte channel between two processes, the thing a flow talks through. The kinds of
// tube live in the device layer (a TCP socket tube, a shared-memory tube); the foundation
// library knows them only through the makers the device layer registers with set_tube_kinds,
// so that it does not depend on that layer. Until they are registered, no name gives a tube.

#include <memory>

namespace qr {

// Mode flags of a tube, from the letters of its mode text.
inline constexpr int tubeio_read = 2;   // 'r'
inline constexpr int tubeio_write = 4;  // 'w'

class tube {
 public:
  virtual ~tube() = default;
  // Opens the channel `name` with the mode letters of the kind; 0, or -1 on failure.
  virtual int open(const char* name, const char* mode) = 0;
  // Up to `length` bytes into buffer: the count read, 0 for nothing, negative on failure.
  virtual int read(void* buffer, int length) = 0;
  // `length` bytes (-1: up to the data's NUL); the count sent, or negative on failure.
  virtual int write(const void* data, int length) = 0;
  virtual int close() = 0;
  // A query in `text` (NUL-terminated); a reply, when there is one, is written back into
  // `text`, cut to `length` bytes with its NUL. The base knows no query and returns 0.
  virtual int control(char* text, int length);

  int mode_flags() const { return mode_flags_; }

 protected:
  int mode_flags_ = 0;
};

using tube_maker = std::unique_ptr<tube> (*)();

struct tube_kinds {
  tube_maker shared_memory = nullptr;  // for names that begin with ';'
  tube_maker socket = nullptr;         // for host:port names
};

// Sets the makers that tube_for_name uses (the device layer calls this at start-up).
void set_tube_kinds(const tube_kinds& kinds);

// The kind of tube a channel name asks for, new and closed; null when the name is null, names
// no kind, or the kind is not registered. ";name" asks for shared memory; "host:port" (the
// port all decimal digits, possibly none) for a socket, except a name whose first character
// is 'a' or 'b' with the ':' as its third character. So "host:4000" and "10.0.0.5:4000" give
// a socket tube, ";name" a shared-memory tube, and "C:\path" nothing.
std::unique_ptr<tube> tube_for_name(const char* name);

}  // namespace qr
