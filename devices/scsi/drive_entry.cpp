#include "devices/scsi/drive_entry.h"

namespace qr {

void tape_drive_entry::copy_from(const tape_drive_entry& source) {
  if (!source.name.empty()) name = source.name;
  flags = source.flags;
  vendor = source.vendor;
  model = source.model;
  revision = source.revision;
  scsi_level = source.scsi_level;
  type = source.type;
  min_block = source.min_block;
  max_block = source.max_block;
  best_block = source.best_block;
  block_size = source.block_size;
  options = source.options;
  remote_id = source.remote_id;
  local_address = source.local_address;
  if (!source.changer_name.empty()) changer_name = source.changer_name;
  changer_unit = source.changer_unit;
  address = source.address;
  configs = source.configs;
  current = -1;
}

size_t tape_drive_entry::add_config(drive_config config) {
  configs.push_back(std::move(config));
  return configs.size() - 1;
}

int tape_drive_entry::remove_config(size_t index) {
  if (index >= configs.size()) return 0;
  configs.erase(configs.begin() + std::ptrdiff_t(index));
  if (current == int(index)) current = -1;
  else if (current > int(index)) --current;
  return 1;
}

void media_changer_entry::copy_from(const media_changer_entry& source) {
  if (!source.name.empty()) name = source.name;
  flags = source.flags;
  vendor = source.vendor;
  model = source.model;
  revision = source.revision;
  scsi_level = source.scsi_level;
  address = source.address;
  type = source.type;
  remote_id = source.remote_id;
  local_address = source.local_address;
}

}  // namespace qr
