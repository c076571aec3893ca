#include "foundation/wstring_stream.h"

#include <algorithm>
#include <cstdint>

#include "foundation/results.h"

namespace qr {

int wstring_stream::set_text(const unistr& text) {
  text_ = text;
  handed_out_ = 0;
  reset();
  return result_ok;
}

size_t wstring_stream::raw_read(void* buffer, size_t length) {
  const std::u16string_view text = text_.view();
  const size_t n = std::min(length, text.size() - std::min(handed_out_, text.size()));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(text[handed_out_ + i]);
  handed_out_ += n;
  return n;
}

}  // namespace qr
