/*
 * Builds the text a device is opened with, judges the open by the device's status reply, and picks
 * the text it is closed with.
 */
#include "engine/bundle/stream_device.h"

#include <cstring>

#include "devices/device_codes.h"
#include "engine/bundle/list_document.h"
#include "foundation/dict.h"

namespace qr::bundle {

unistr build_open_text(const unistr& url, const char* mode, int span_mb) {
  const int mb = span_mb > 0 ? span_mb : default_span_mb;
  unistr tail;
  // Widened before the multiplication, so a large span cannot overflow an int. Mode "w" with a
  // span of 0 gives "|w*2048000", from 2000 * 1024.
  unistr::format(tail, "|%s*%lld", mode ? mode : "", static_cast<long long>(mb) * 1024);
  return unistr(url, tail);
}

int open_and_check(dev::backup_device& device, const unistr& open_text, int flags,
                   const unistr& drive_path, const dev::prompt_sink& prompts, unistr& lasterr) {
  // The verdict comes from the status list asked for next: a non-empty opened entry means success.
  device.open(open_text, flags, drive_path, prompts);
  int done = 0;
  device.write(dev::type_control, dev::control_stat, sizeof dev::control_stat, done);
  // The extra zeroed byte keeps a reply that fills the room terminated.
  char reply[dev::status_list_room + 1] = {};
  done = 0;
  device.read(dev::type_control, reply, dev::status_list_room, done);
  dict status;
  list_xml_read(unistr(reply), status);
  const dict_entry* opened = status.find(dev::status_opened);
  if (opened != nullptr && !opened->value().empty()) return dev::device_ok;
  const dict_entry* error = status.find(dev::status_lasterr);
  lasterr = error != nullptr ? error->value() : unistr();
  return lasterr == dev::lasterr_aborted ? dev::device_cancelled : dev::device_failed;
}

// The first match wins, so a stopped disc burn is discarded whatever the activity.
const char* close_text_for(const close_situation& s) {
  if (s.stop_requested && s.disc_burn) return dev::close_discard;
  if (s.disc_read) return dev::close_complete;
  if (s.activity == "backupverify") return dev::close_verify;
  if (s.activity == "rebuild") return dev::close_keep_tape;
  return dev::close_complete;
}

}  // namespace qr::bundle
