#include "devices/disc_writer_entries.h"

#include <cctype>
#include <string>

#include "devices/fixed_text.h"
#include "disc/zovev.h"

namespace qr::dev {
namespace {

// Room for any drive text the library writes (vendor and product fields are far shorter).
constexpr size_t drive_text_size = 256;

std::string trimmed(const char* text) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace

bool fill_disc_writer_entry(QR_DEVICES& t, int i, char letter) {
  disc::ZOvEv cd;
  for (int j = 0; j < cd.GetDriveCount(); ++j) {
    char own[drive_text_size] = {};
    cd.GetDriveLetter(j, own);
    if (!cd.IsWriter(j) || std::toupper(uint8_t(own[0])) != std::toupper(uint8_t(letter)))
      continue;
    char vendor[drive_text_size] = {}, model[drive_text_size] = {};
    cd.GetDriveVendor(j, vendor);
    cd.GetDriveName(j, model);
    put_text(t.name[i], trimmed((std::string(1, letter) + ": " + trimmed(vendor) + " " +
                                 trimmed(model)).c_str()));
    t.id[i] = j;
    t.devtype[i] = devtype_disc_writer;
    refresh_disc_writer_entry(t, i);
    return true;
  }
  return false;
}

void refresh_disc_writer_entry(QR_DEVICES& t, int i) {
  disc::ZOvEv cd;
  const int j = t.id[i];
  t.freespace[i] = t.totspace[i] = -1;
  put_text(t.volume[i], "Unknown");
  put_text(t.filesys[i], "Unknown");
  if (!cd.OpenDrive(j)) return;
  if (cd.IsMediaLoaded()) {
    t.freespace[i] = cd.GetDiscFreeSpace();
    t.totspace[i] = cd.GetDiscCapacity();
    if (!cd.IsDiscEmpty()) {
      char own[drive_text_size] = {};
      cd.GetDriveLetter(j, own);
      read_volume_label(t, i, std::u16string{char16_t(uint8_t(own[0])), u':', u'\\'});
    }
  }
  cd.GetDriveCaps(j, t.caps[i]);
  cd.GetDiscInfo(j, t.caps[i]);
  unsigned long kilobytes = 0;
  int dvd = 0;
  cd.GetMaxWriteSpeed(&t.maxspeed[i], &kilobytes, &dvd);
  t.dwMaxSpeed[i] = uint32_t(kilobytes);
  t.bIsDVDspeed[i] = dvd;
  t.burnproof[i] = cd.IsBurnProofCapable() ? 1 : 0;
}

}  // namespace qr::dev
