#pragma once
// device_handle: what the bundle stream holds instead of a device class. attach picks the
// device by the URL's scheme: "remote://" (exactly that case) a remote device client, any
// other URL (a plain path too) the local media device. Every operation on an empty handle
// does nothing.

#include <cstdint>
#include <functional>
#include <memory>

#include "devices/backup_device.h"
#include "devices/device_job.h"
#include "foundation/unistr.h"

namespace qr::dev {

// Makes the client of a remote device server for the job; null when none can be made. The
// remote layer registers it when it is built.
using remote_device_factory = std::function<std::unique_ptr<backup_device>(device_job&)>;
void set_remote_device_factory(remote_device_factory factory);

class device_handle {
 public:
  device_handle() = default;
  ~device_handle() { release(); }
  device_handle(const device_handle&) = delete;
  device_handle& operator=(const device_handle&) = delete;

  // 0, or -1 when a remote device cannot be made or does not connect (no device remains).
  // The job outlives the handle's device.
  int attach(const unistr& url, device_job& job);
  void release() { device_.reset(); }
  backup_device* device() const { return device_.get(); }

  void open(const unistr& open_text, int flags, const unistr& drive_path, const prompt_sink& prompts);
  void write(int type, const void* data, int length, int& done);
  void read(int type, void* buffer, int length, int& done);
  void close(const unistr& close_text, int flags, const unistr& drive_path, const prompt_sink& prompts);
  // The device's position of the next data byte, kept in the handle.
  int64_t data_offset();
  int64_t last_data_offset() const { return last_data_offset_; }

 private:
  std::unique_ptr<backup_device> device_;
  int64_t last_data_offset_ = 0;
};

// An offset for a stored 32-bit field: 0 (read from the span's start) when the offset is
// beyond what the field holds.
uint32_t stored_offset32(int64_t offset);

}  // namespace qr::dev
