#pragma once
// The files and folders the catalogue lists for a set: the rows of its job folder's
// BKPFILES.DBF ("<data folder>\<key>\"), read without a lock (the tables' writers put every
// row down whole before it is counted). A restore or verify that lost items reads them at its
// end to name each item it was asked for and never reached.

#include <filesystem>
#include <functional>
#include <string>

#include "catalog/imported_set_record.h"
#include "foundation/unistr.h"

namespace qr::engine {

// The host folder of the catalogue's folder `data_folder` (a Windows or host path); empty when
// its drive is not mapped.
std::filesystem::path catalogue_host_folder(const unistr& data_folder);

// Whether the catalogue keeps a file index for the set `key` in `data_folder` (a Windows or
// host path).
bool set_catalogued(const unistr& data_folder, const std::string& key);

// What the job table of `data_folder` records of the set `key` (catalog/imported_set_record.h).
catalog::recorded_set recorded_set_of(const unistr& data_folder, const std::string& key);

// Calls `each` with the path of every live row of the set's file index that stands for an item
// of the set: files and folders of the file system, not the drives and share roots above them
// (the set holds no item of those) nor the system state's rows. False when the index cannot be
// read.
bool for_each_catalogued_item(
    const unistr& data_folder, const std::string& key,
    const std::function<void(const std::string& path, bool folder)>& each);

}  // namespace qr::engine
