/*
 * Numbers and labels new media from the clock, and passes row deletions to a function registered
 * at run time, doing nothing while none is set.
 */
#include "devices/media_volumes.h"

#include <atomic>
#include <ctime>
#include <string>

#include "catalog/qrcatalog.h"

namespace qr::dev {
namespace {

std::atomic<int32_t> last_issued{0};

}  // namespace

int32_t new_volume_id(int type) {
  int32_t id = int32_t(std::time(nullptr));
  // With last_issued at 1000 and the clock still at 1000, the search starts at 1001; if the
  // catalogue holds 1001, the result is 1002.
  if (id <= last_issued) id = last_issued + 1;
  while (DoesVolumeExist(id, type) != 0) ++id;
  last_issued = id;
  return id;
}

}  // namespace qr::dev

namespace qr::dev {
namespace {

std::atomic<media_row_deleter> deleter{nullptr};

}  // namespace

void set_media_row_deleter(media_row_deleter d) { deleter = d; }

void delete_media_row(int32_t volume_id) {
  if (media_row_deleter d = deleter) d(volume_id);
}

std::string asctime_label() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64] = {};
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text).substr(0, 24);
}

}  // namespace qr::dev
