#pragma once
// The size text of the job's totals lines: whole kilobytes below 0.95 MB, one decimal of MB
// below 0.95 GB, one decimal of GB above. The decimals come from single precision, as the
// log has always shown them (1020054733 bytes read "0.9GB").

#include <cstdint>
#include <string>

namespace qr::engine {

std::string size_text(int64_t bytes);

}  // namespace qr::engine
