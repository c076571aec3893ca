#pragma once
// The short copies and blank fills of a row's columns and of keys made from them. Not plain
// memcpy and memset: for a length the compiler knows to be below 256 (a column's width is a
// byte) GCC inlines those as string instructions whose start-up costs more than the few
// bytes of a column, on every row. With the bound hidden the library's versions run, which
// are quick at every length.

#include <cstddef>
#include <cstring>

namespace qr::xbase {

inline size_t unbounded(size_t n) {
  asm("" : "+r"(n));  // the compiler no longer knows the range of n
  return n;
}

inline void copy_column_bytes(void* to, const void* from, size_t n) {
  if (n != 0) std::memcpy(to, from, unbounded(n));
}

inline void blank_column_bytes(void* to, size_t n) { std::memset(to, ' ', unbounded(n)); }

}  // namespace qr::xbase
