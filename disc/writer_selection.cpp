/*
 * Chooses the class of the drive object built from a prepared drive. SelectWriter finds a table
 * row for the vendor and product, then looks up the row's driver name in factories. Without a row,
 * a matching entry or a successful allocation there, ByCapability decides.
 */
#include "disc/writer_selection.h"

#include <cstring>
#include <new>

#include "disc/burner_select_table.h"
#include "disc/cd_writer.h"

namespace qr::disc {
namespace {

// A copy of the prepared drive, so the selection can keep it when no class fits better.
class PreparedCopy : public CCDDrive {
 public:
  explicit PreparedCopy(const CCDDrive& prepared) : CCDDrive(prepared) {}
};

using Factory = std::unique_ptr<CCDDrive> (*)(const CCDDrive& prepared, uint32_t options);

struct FactoryEntry {
  const char* driver;
  Factory make;
};

// The null driver ends the search loop, so new entries belong before it.
const FactoryEntry factories[] = {
    {"mmc-writer",
     [](const CCDDrive& prepared, uint32_t) -> std::unique_ptr<CCDDrive> {
       return std::unique_ptr<CCDDrive>(new (std::nothrow) CCDWriterMMC(prepared));
     }},
    {nullptr, nullptr},
};

std::unique_ptr<CCDDrive> ByCapability(const CCDDrive& prepared) {
  // A drive with neither capability stays a plain copy, whatever else it can write.
  if (!prepared.HasCapability(cap_cd_r_write) && !prepared.HasCapability(cap_dvd_ram_write))
    return std::unique_ptr<CCDDrive>(new (std::nothrow) PreparedCopy(prepared));
  if (prepared.HasCapability(cap_dvd_rw_write) || prepared.HasCapability(cap_dvd_plus_rw_write) ||
      prepared.HasCapability(cap_dvd_ram_write) || prepared.HasCapability(cap_dvd_r_write))
    return std::unique_ptr<CCDDrive>(new (std::nothrow) CDVDWriter(prepared));
  return std::unique_ptr<CCDDrive>(new (std::nothrow) CCDWriterMMC(prepared));
}

}  // namespace

const BurnerSelectRow* FindBurnerRow(const std::string& vendor, const std::string& product) {
  const BurnerSelectRow* kept = nullptr;
  for (const BurnerSelectRow* row = BurnerSelectTable; row->driver; ++row) {
    if (vendor != row->vendor || product.find(row->model) == std::string::npos) continue;
    // For product XABCY, models AB and ABC both match, and ABC is kept in whichever order the rows
    // come.
    if (!kept || std::strlen(row->model) > std::strlen(kept->model)) kept = row;
  }
  return kept;
}

std::unique_ptr<CCDDrive> SelectWriter(const CCDDrive& prepared) {
  if (const BurnerSelectRow* row = FindBurnerRow(prepared.GetVendor(), prepared.GetProduct())) {
    for (const FactoryEntry* f = factories; f->driver; ++f) {
      if (std::strcmp(f->driver, row->driver) != 0) continue;
      if (auto made = f->make(prepared, row->options)) return made;
      // Leaves only the factory loop, so a failed allocation still reaches ByCapability.
      break;
    }
  }
  return ByCapability(prepared);
}

}  // namespace qr::disc
