/*
 * Turns file counts, byte totals and the media size field into the texts of the totals displays.
 * The field's text is parsed to a number, that number picks a medium size in bytes, and the total
 * is divided by it, rounded up. Zero travels through this chain as "no estimate" and leaves the
 * bare caption at the end.
 */
#include "desktop/backup/totals_texts.h"

#include <charconv>
#include <cstdint>

#include "desktop/app/size_text.h"

namespace qr::desktop {
namespace {

constexpr int64_t mebibyte = 1LL << 20;
constexpr int64_t gibibyte = 1LL << 30;

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // Blank text must return here, since substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool negative(int64_t files, int64_t bytes) { return files < 0 || bytes < 0; }

}  // namespace

int64_t media_size_number(std::string_view text) {
  text = trimmed(text);
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Checking the end rejects partly numeric text such as "65O", of which from_chars would accept
  // the 65.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return number;
}

int64_t media_needed(int64_t total_bytes, int64_t media_size) {
  if (media_size <= 0) return 0;
  // Below 1000 the number is MB; from 1000 on it is whole GB (a 4.7 GB DVD holds 4 GB here).
  const bool in_mb = media_size < 1000;
  const int64_t unit = in_mb ? mebibyte : gibibyte;
  // A size beyond what 64 bits hold takes any selection on one medium.
  if (!in_mb && media_size / 1000 > INT64_MAX / gibibyte) return 1;
  const int64_t medium = in_mb ? media_size * mebibyte : (media_size / 1000) * gibibyte;
  if (total_bytes < unit || total_bytes <= medium) return 1;
  // Adding one for a remainder avoids the overflow that adding medium - 1 to a large total could
  // cause. 1,500,000,000 bytes on 650 MB media give 2 and a remainder, so 3.
  return total_bytes / medium + (total_bytes % medium != 0 ? 1 : 0);
}

std::string files_total_text(int64_t files) {
  return estimated_files_text + std::to_string(files);
}

std::string size_total_text(int64_t bytes) { return estimated_size_text + FormatSizeText(bytes); }

std::string media_total_text(int64_t total_bytes, std::string_view media_size_field) {
  const int64_t media = media_needed(total_bytes, media_size_number(media_size_field));
  return media == 0 ? std::string(estimated_media_text)
                    : estimated_media_text + std::to_string(media);
}

std::string running_size_text(int64_t files, int64_t bytes) {
  return FormatSizeText(negative(files, bytes) ? 0 : bytes);
}

std::string running_files_text(int64_t files, int64_t bytes) {
  return negative(files, bytes) ? "0" : std::to_string(files);
}

}  // namespace qr::desktop
