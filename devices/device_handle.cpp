#include "devices/device_handle.h"

#include <limits>
#include <mutex>

#include "devices/device_codes.h"
#include "devices/local_media_device.h"
#include "devices/set_file_namer.h"

namespace qr::dev {
namespace {

struct factory_slot {
  std::mutex lock;
  remote_device_factory factory;
};

factory_slot& slot() {
  static factory_slot s;
  return s;
}

}  // namespace

void set_remote_device_factory(remote_device_factory factory) {
  std::lock_guard<std::mutex> hold(slot().lock);
  slot().factory = std::move(factory);
}

int device_handle::attach(const unistr& url, device_job& job) {
  release();
  if (!has_prefix(url_scheme(url), scheme_remote)) {
    device_ = std::make_unique<local_media_device>(job);
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(slot().lock);
    if (slot().factory) device_ = slot().factory(job);
  }
  if (device_ == nullptr || device_->connect(url_rest(url)) != 0) {
    release();
    return -1;
  }
  return 0;
}

void device_handle::open(const unistr& open_text, int flags, const unistr& drive_path,
                         const prompt_sink& prompts) {
  if (device_) device_->open(open_text, flags, drive_path, prompts);
}

void device_handle::write(int type, const void* data, int length, int& done) {
  if (device_) device_->write(type, data, length, done);
}

void device_handle::read(int type, void* buffer, int length, int& done) {
  if (device_) device_->read(type, buffer, length, done);
}

void device_handle::close(const unistr& close_text, int flags, const unistr& drive_path,
                          const prompt_sink& prompts) {
  if (device_) device_->close(close_text, flags, drive_path, prompts);
}

int64_t device_handle::data_offset() {
  if (device_) last_data_offset_ = device_->data_offset();
  return last_data_offset_;
}

uint32_t stored_offset32(int64_t offset) {
  return offset >= 0 && offset <= int64_t(std::numeric_limits<uint32_t>::max()) ? uint32_t(offset) : 0;
}

}  // namespace qr::dev
