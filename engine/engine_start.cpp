// Engine start-up in the host process, the library's handle and the per-process texts.

#include "catalog/qrcatalog.h"
#include "devices/device_tubes.h"
#include "devices/remote/remote_device_client.h"
#include "devices/tape/foreign/foreign_tape_stream.h"
#include "devices/tape/tape_api.h"
#include "engine/engine_codes.h"
#include "engine/job_state.h"
#include "engine/plugin_list.h"
#include "engine/qrkernel.h"
#include "foundation/app_context.h"
#include "foundation/job_log.h"

extern "C" {
QR_KERNEL_API char atimekey[9];
QR_KERNEL_API char pgmversion[20];
QR_KERNEL_API char pgmtitle[100];
QR_KERNEL_API char rundir[1024];
QR_KERNEL_API int nQrkernel = 0;
}

namespace qr::engine {
namespace {

// What QrOpen hands out and QrClose takes back: any address of the library serves, since the
// handle only tells a caller's value from another.
char module_tag;
void* module_handle = nullptr;

__attribute__((constructor)) void on_library_load() { module_handle = &module_tag; }

// The catalogue keeps its own copy of the foundation library, so its warnings (a number
// stored as the largest its column holds) reach the running job's log through here.
void catalogue_warning(const char* text) {
  unistr line(text);
  line.append(u'\n');
  log_level_line(log_level_warning, line);
}

}  // namespace
}  // namespace qr::engine

using namespace qr::engine;

extern "C" {

QR_KERNEL_API job_state* QrJobState() { return &shared_job_state(); }

QR_KERNEL_API int QrInit(void*) {
  qr::SetCatalogWarningHandler(catalogue_warning);
  qr::OpenDB();
  // Flows over tubes and "remote://" devices are reachable from the first job on.
  qr::register_device_tubes();
  qr::dev::register_remote_device();
  // Tapes written by other programs are read as well as this system's own sets.
  qr::set_tape_stream_maker(qr::make_foreign_tape_stream);
  // Every root ("~x/" above all) is set once, now, so a path with a root means the same
  // folder in every job, whatever the job enables. The context lives as long as the process:
  // ending it would move the service's current folder back to where it started.
  static qr::app_context* const context = new qr::app_context(qr::unistr(""));
  (void)context;
  // No disc library and no plug-ins are present: the disc controller has no drives and the
  // plug-in list stays empty.
  bind_plugins(shared_job_state().plugins);
  return engine_ok;
}

QR_KERNEL_API void* QrOpen() { return module_handle; }

QR_KERNEL_API int QrClose(void* handle) {
  if (!engine_initialised()) return engine_not_initialised;
  if (!module_handle) return engine_no_module;
  if (handle != module_handle) return engine_other_module;
  unbind_plugins(shared_job_state().plugins);
  module_handle = nullptr;
  return engine_ok;
}

QR_KERNEL_API int fnQrkernel() { return engine_answer; }

}  // extern "C"
