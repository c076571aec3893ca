/*
 * Gives plug-ins C entry points into the engine. The first six take the transport, do nothing or
 * answer 0 when it is null, and otherwise go to the engine's callback and message helpers. The
 * last two hand the transport's file to the engine's own backup and restore code and return its
 * result.
 */
#include "engine/plugin_imports.h"

#include "engine/bundle/transport_callbacks.h"
#include "engine/item/file_items.h"
#include "engine/qrkernel.h"

using qr::bundle::BUNDLE_TRANSPORT_S;

extern "C" {

QR_KERNEL_API void QrTransportNestedBackup(BUNDLE_TRANSPORT_S* t, const char* item) {
  if (t != nullptr) qr::bundle::call_nested_backup(*t, item);
}

QR_KERNEL_API int QrTransportSequence(BUNDLE_TRANSPORT_S* t) {
  return t != nullptr ? qr::bundle::call_sequence(*t) : 0;
}

QR_KERNEL_API int64_t QrTransportDataOffset(BUNDLE_TRANSPORT_S* t) {
  return t != nullptr ? qr::bundle::call_data_offset(*t) : 0;
}

QR_KERNEL_API void QrTransportIndexLine(BUNDLE_TRANSPORT_S* t, const char* line, const char* name) {
  if (t != nullptr) qr::bundle::call_index_line(*t, line, name);
}

QR_KERNEL_API void QrTransportMessageLine(int level, BUNDLE_TRANSPORT_S* t, const char* line) {
  if (t != nullptr) qr::bundle::call_message(*t, level, line);
}

QR_KERNEL_API void QrTransportMessage(BUNDLE_TRANSPORT_S* t, const char* text) {
  // Passed as an argument to "%s", so a percent sign in the plug-in's text is printed and not read
  // as a format.
  if (t != nullptr && text != nullptr) qr::bundle::transport_message(*t, "%s", text);
}

QR_KERNEL_API int QrBackupFile(BUNDLE_TRANSPORT_S* t, const char* bundle_name, int force) {
  return qr::engine::backup_file(t, bundle_name, force != 0);
}

QR_KERNEL_API int QrRestoreFile(BUNDLE_TRANSPORT_S* t, const char* bundle_name) {
  // The plug-in reads what it restored as soon as the call returns.
  return qr::engine::restore_file(t, bundle_name, false);
}

}  // extern "C"
