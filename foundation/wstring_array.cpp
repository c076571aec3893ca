#include "foundation/wstring_array.h"

namespace qr {
namespace {
// The empty string handed out for indexes out of range. Each thread has its own, emptied at
// every hand-out, so a caller that writes into it harms nobody.
unistr& out_of_range() {
  thread_local unistr empty;
  empty.erase(0, -1);
  return empty;
}
}  // namespace

wstring_array::wstring_array(int count)
    : count_(count < 0 ? 0 : count), strings_(std::make_unique<unistr[]>(size_t(count_))) {}

unistr& wstring_array::at(int index) {
  return index >= 0 && index < count_ ? strings_[size_t(index)] : out_of_range();
}

const unistr& wstring_array::at(int index) const {
  return index >= 0 && index < count_ ? strings_[size_t(index)] : out_of_range();
}

void wstring_array_join(unistr& result, const wstring_array& array, char16_t separator) {
  unistr joined;
  for (int i = 0; i < array.count() && !array.at(i).empty(); ++i) {
    if (i) joined.append(separator);
    joined.append(array.at(i));
  }
  result.assign(joined);
}

}  // namespace qr
