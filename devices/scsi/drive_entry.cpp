/*
 * Copies drive and changer descriptions between table entries and edits a drive's list of modes.
 * Both copies go through one template for the shared identity, then add what is particular to
 * their kind. The current mode is held as an index, so code that changes the list has to keep that
 * index in step.
 */
#include "devices/scsi/drive_entry.h"

namespace qr {
namespace {

// What both kinds of entry copy: the name (unless the source has none), the status, the
// identity and the addresses.
template <typename Entry>
void copy_identity(Entry& target, const Entry& source) {
  if (!source.name.empty()) target.name = source.name;
  target.flags = source.flags;
  target.vendor = source.vendor;
  target.model = source.model;
  target.revision = source.revision;
  target.remote_id = source.remote_id;
  target.scsi_level = source.scsi_level;
  target.address = source.address;
  target.local_address = source.local_address;
}

}  // namespace

void tape_drive_entry::copy_from(const tape_drive_entry& source) {
  copy_identity(*this, source);
  type = source.type;
  min_block = source.min_block;
  max_block = source.max_block;
  best_block = source.best_block;
  block_size = source.block_size;
  options = source.options;
  if (!source.changer_name.empty()) changer_name = source.changer_name;
  changer_unit = source.changer_unit;
  configs = source.configs;
  // The old index referred to the list just replaced and could select an unrelated mode in the new
  // one.
  current = -1;
}

size_t tape_drive_entry::add_config(drive_config config) {
  configs.push_back(std::move(config));
  return configs.size() - 1;
}

int tape_drive_entry::remove_config(size_t index) {
  if (index >= configs.size()) return 0;
  configs.erase(configs.begin() + std::ptrdiff_t(index));
  // Later modes move down by one: with mode 2 current, removing mode 0 makes it 1.
  if (current == int(index)) current = -1;
  else if (current > int(index)) --current;
  return 1;
}

void media_changer_entry::copy_from(const media_changer_entry& source) {
  copy_identity(*this, source);
  type = source.type;
}

}  // namespace qr
