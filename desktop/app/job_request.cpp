/*
 * Builds a job request, sends it over the engine session's connection and sorts the answer into a
 * job_start_outcome. The request is filled by make_job_request before send_job_request takes it,
 * and a script travels beside it as a descriptor. The remaining functions make job keys and pick
 * tape drives out of the device list.
 */
#include "desktop/app/job_request.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "desktop/app/device_settings.h"
#include "foundation/job_key.h"
#include "platform/os/whole_write.h"

namespace qr::desktop {
namespace {

// N comes from the field itself, so a 40-byte field holds at most 39 bytes and the terminator. A
// text with a zero byte inside is refused, since a reader of the field would stop there.
template <size_t N>
bool fill(char (&field)[N], std::string_view text) {
  if (text.size() >= N || text.find('\0') != std::string_view::npos) return false;
  std::memcpy(field, text.data(), text.size());
  field[text.size()] = '\0';
  return true;
}

}  // namespace

job_start_outcome make_job_request(std::string_view activity, std::string_view xml_file,
                                   std::string_view script_path, _QR_JOBINFO& request) {
  request = _QR_JOBINFO{};
  if (!fill(request.activity, activity))
    return {job_start_status::too_long, "activity", sizeof request.activity - 1};
  if (!fill(request.xmlfile, xml_file))
    return {job_start_status::too_long, "run copy path", sizeof request.xmlfile - 1};
  if (!fill(request.scriptpath, script_path))
    return {job_start_status::too_long, "script path", sizeof request.scriptpath - 1};
  request.showProgress = 1;
  return {};
}

int script_descriptor(std::string_view script) {
  const int fd = ::memfd_create("job script", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (!os::write_whole(fd, script)) {
    // close may change errno, and send_job_request makes its message from it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

job_start_outcome send_job_request(engine_session& engine, _QR_JOBINFO& request,
                                   std::optional<std::string_view> script) {
  control::client& connection = engine.client();
  if (!connection.connected()) return {job_start_status::not_connected, {}};
  control::hresult sent = control::e_fail;
  if (script) {
    const int bytes = script_descriptor(*script);
    if (bytes < 0) return {job_start_status::refused, std::string("The job's script cannot be "
                                                                  "handed over: ") +
                                                          std::strerror(errno)};
    // The descriptor stays this function's own and is closed whatever the call answered.
    sent = connection.JobStartWithScript(request, bytes);
    ::close(bytes);
  } else {
    sent = connection.JobStart(request);
  }
  if (sent == control::s_ok) return {};
  // Copied before the engine is asked again, so that call cannot change the text.
  const std::string message = connection.last_error();
  // The service refuses a second job with E_FAIL; whether that was the reason is asked.
  if (engine.IsJobInProgress() != 0) return {job_start_status::job_running, message};
  return {job_start_status::refused, message};
}

std::string new_job_key() {
  static std::atomic<uint32_t> last_given{0};
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  uint32_t last = last_given.load();
  uint32_t key = 0;
  // With 100 given last, a call at time 100 gets 101 and one at 200 gets 200. A failed exchange
  // loads the newer value into last and the key is worked out anew, so two threads do not get the
  // same one.
  do key = std::max(now, last + 1);
  while (!last_given.compare_exchange_weak(last, key));
  return job_key_of(key);
}

std::string run_copy_reference(const std::string& key) { return "~x/" + key + ".xml"; }

std::vector<int> tape_drives(const _QR_DEVICES& devices) {
  std::vector<int> drives;
  // Capped at 32, the same bound tape_address holds its index to.
  const int count = std::min<int>(devices.numdevices, 32);
  for (int i = 0; i < count; ++i)
    if (devices.devtype[i] == tape_device_type) drives.push_back(i);
  return drives;
}

std::string tape_address(const _QR_DEVICES& devices, int device) {
  if (device < 0 || device >= 32) return {};
  return "tape://" + field_text(devices.filesys[device]);
}

}  // namespace qr::desktop
