#pragma once
// wstring_array: a fixed array of wide strings that is safe to index out of range.

#include <memory>

#include "foundation/unistr.h"

namespace qr {

class wstring_array {
 public:
  explicit wstring_array(int count);
  int count() const { return count_; }
  // The string at index; out of range, a shared empty string (which callers must not change).
  unistr& at(int index);
  const unistr& at(int index) const;

 private:
  int count_;
  std::unique_ptr<unistr[]> strings_;
};

// The strings from index 0 on, separated by `separator`, stopping at the first empty one.
void wstring_array_join(unistr& result, const wstring_array& array, char16_t separator);

}  // namespace qr
