/*
 * Takes a disc through its erase in steps that the caller triggers. start keeps the quick choice
 * and opens the drive, so check can be repeated without either, and poll follows once check has
 * returned erasing. finished_ is never set back, so one object follows one erase.
 */
#include "desktop/devices/erase_flow.h"

#include "desktop/devices/device_texts.h"

namespace qr::desktop::devices {

std::string not_erasable_text(const int info[48]) {
  if (info[34] == 1) return text::cd_r_not_erasable;
  if (info[35] == 1) return text::dvd_rom_not_erasable;
  if (info[37] == 1) return text::dvd_r_not_erasable;
  if (info[39] == 1) return text::dvd_plus_r_not_erasable;
  return text::media_not_erasable;
}

std::string with_refusal(const std::string& text, const std::string& refusal) {
  return refusal.empty() ? text : text + "\n\n" + refusal;
}

erase_step erase_flow::start(bool quick) {
  quick_ = quick;
  if (!disc_.OpenDrive(drive_)) return erase_step::open_failed;
  return check();
}

erase_step erase_flow::check() {
  text_.clear();
  if (!disc_.IsMediaLoaded()) return erase_step::insert_disc;
  if (!disc_.IsDiscReWritable()) {
    int info[48] = {};
    disc_.GetDiscInfo(drive_, info);
    // The reason is worked out before the eject, from the information of the disc still in the
    // drive.
    text_ = not_erasable_text(info);
    disc_.Eject();
    return erase_step::not_erasable;
  }
  if (!disc_.EraseDisc(quick_)) return erase_step::erase_refused;
  if (!disc_.open_completion()) return erase_step::no_status;
  return erase_step::erasing;
}

erase_flow::progress erase_flow::poll() {
  progress p;
  // Later polls repeat the stored result, so a late timer tick does not eject the disc again.
  if (finished_) {
    p.status = text_;
    p.finished = true;
    p.failed = failed_;
    return p;
  }
  p.status = disc_.status_text();
  if (!disc_.completion_signalled()) return p;
  failed_ = disc_.last_write_failed();
  text_ = failed_ ? std::string(text::erase_failed) : disc_.status_text();
  disc_.Eject();
  finished_ = true;
  p.status = text_;
  p.finished = true;
  p.failed = failed_;
  return p;
}

}  // namespace qr::desktop::devices
