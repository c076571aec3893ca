#pragma once
// A stdio stream over a file descriptor that writes every "\n" as "\r\n", for files that
// Windows programs write in text mode. Reads and seeks pass through unchanged.

#include <cstdio>

namespace qr::fs {

// Takes ownership of `fd` (closed with the stream); `open_flags` are those it was opened
// with. Null on failure (the descriptor is then left open).
FILE* open_crlf_stream(int fd, int open_flags);

}  // namespace qr::fs
