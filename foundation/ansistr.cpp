#include "foundation/ansistr.h"

#include <cstring>

namespace qr {
namespace {

// The text a pointer stands for: the string itself, or the loaded resource.
std::string text_of(const char* text) {
  if (!text) return {};
  if (is_resource_text(text)) {
    std::string loaded;
    res::load_string(nullptr, uint32_t(reinterpret_cast<uintptr_t>(text)), loaded);
    return loaded;
  }
  return text;
}

}  // namespace

ansistr::ansistr(const char* text) : std::string(text_of(text)) {}

bool ansistr::load(uint32_t id, res::module_handle module) {
  std::string loaded;
  res::load_string(module, id, loaded);
  assign(loaded);
  return !empty();
}

ansistr ansistr::left(size_t n) const { return ansistr(substr(0, n)); }

ansistr ansistr::right(size_t n) const { return n >= size() ? *this : ansistr(substr(size() - n)); }

char* ansistr::get_buffer(size_t n) {
  if (size() < n) resize(n, '\0');
  return data();
}

void ansistr::release_buffer(long n) {
  resize(n < 0 ? std::strlen(c_str()) : size_t(n), '\0');
}

void ansistr_copy(ansistr& target, const ansistr& source) {
  if (&target != &source) target.assign(source);
}

void ansistr_set(ansistr& target, const char* text) {
  if (!text) {
    target.clear();
    return;
  }
  // text_of copies first, so a text inside the target's own buffer stays intact.
  target.assign(text_of(text));
}

ansistr ansistr_concat(const ansistr& string, const char* text) {
  return ansistr(string + text_of(text));
}

ansistr ansistr_concat(const char* text, const ansistr& string) {
  return ansistr(text_of(text) + string);
}

}  // namespace qr
