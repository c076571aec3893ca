#pragma once
// ansistr: the narrow (UTF-8) string of the foundation library, for texts compared as bytes
// and handed to narrow system calls. It is the standard string with a few operations in the
// style of a desktop class library: construction from a string-resource identifier, left and
// right parts, and a writable buffer that the caller fills and gives back with its length.
//
// A text argument may be a string-resource identifier instead of a pointer: a pointer value
// of at most 0xFFFF names a string of the program module's string table (no real text lives
// at such an address). resource_text() makes such a value explicitly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resources/string_table.h"

namespace qr {

// The pointer value that stands for string resource `id`.
inline const char* resource_text(uint16_t id) { return reinterpret_cast<const char*>(uintptr_t(id)); }
inline bool is_resource_text(const char* text) { return reinterpret_cast<uintptr_t>(text) <= 0xFFFF; }

class ansistr : public std::string {
 public:
  ansistr() = default;
  ansistr(const char* text);  // text or resource identifier; a missing resource gives ""
  ansistr(const ansistr& other) = default;
  ansistr(std::string text) : std::string(std::move(text)) {}
  ansistr& operator=(const ansistr& other) = default;

  // Replaces the text with string resource `id` of the module (null: the program module).
  // True when the resource gave at least one character; otherwise the string is empty.
  bool load(uint32_t id, res::module_handle module = nullptr);

  ansistr left(size_t n) const;   // the first n characters (all when n is larger)
  ansistr right(size_t n) const;  // the last n characters (all when n is larger)

  // Grows the string to at least n characters (new ones NUL) and returns its buffer; the
  // buffer stays valid and private until release_buffer.
  char* get_buffer(size_t n);
  // Sets the length after get_buffer: negative means up to the first NUL; a larger length
  // pads with NUL characters, a smaller one cuts.
  void release_buffer(long n);
};

void ansistr_copy(ansistr& target, const ansistr& source);
// Assigns a C text (or resource identifier); null empties the target. The text may lie
// inside the target's own buffer.
void ansistr_set(ansistr& target, const char* text);
ansistr ansistr_concat(const ansistr& string, const char* text);
ansistr ansistr_concat(const char* text, const ansistr& string);

}  // namespace qr
