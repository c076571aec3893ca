/*
 * Pins the list's size text at its edges: zero stays 0 KB, and other sizes show the whole
 * kilobytes plus one, so 1023 gives 1 KB and exactly 1024 gives 2 KB.
 */
#include "desktop/backup/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qr::desktop {
namespace {

TEST(SizeText, Kilobytes) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 KB"},
               {1, "1 KB"},
               {1023, "1 KB"},
               {1024, "2 KB"},
               {1264639, "1,235 KB"},
               {5'000'000'000ULL, "4,882,813 KB"},
               {std::numeric_limits<uint64_t>::max(), "18,014,398,509,481,984 KB"}};
  for (const auto& c : cases) EXPECT_EQ(list_size_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace qr::desktop
