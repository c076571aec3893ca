#include "catalog/index_rows.h"

#include "catalog/read_hold.h"
#include "catalog/table_definitions.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/compound_index.h"

namespace qr::catalog {
namespace {

// Calls `visit` on each live row whose key in the numeric tag `tag` is `value` (the table on
// the row), until it answers false. False when the tag cannot be read.
//
// The rows of the key come from one walk of the tag's leaves (rows_with_key), then
// are read in that order. A cursor stepping over them would descend the tree again for every
// row: a folder of 1,600 files is 1,600 descents, and the count before a restore of 300,000
// files spent two thirds of its time there.
bool for_each_keyed(catalog_table& t, std::string_view tag, uint32_t value,
                    const std::function<bool()>& visit) {
  if (!t.is_open()) return false;
  xbase::compound_index& index = t.index();
  const int number = index.find_tag(tag);
  if (number < 0) return false;
  std::vector<uint32_t> rows;
  if (index.rows_with_key(number, double(value), rows) != xbase::code::success) return false;
  for (const uint32_t recno : rows) {
    if (t.data().go(recno) != xbase::code::success) return false;
    if (!t.data().deleted() && !visit()) return true;
  }
  return true;
}

}  // namespace

version_entry read_version(const catalog_table& v) {
  version_entry e;
  e.file_id = uint32_t(v.integer(versions::file_id));
  e.parent = uint32_t(v.integer(versions::prv_fileid));
  e.file_type = int(v.integer(versions::file_type));
  e.file_ind = int(v.integer(versions::file_ind));
  e.nonselect = int(v.integer(versions::nonsel_ind));
  e.attrib = int(v.integer(versions::attrib));
  e.icon = int(v.integer(versions::icon));
  e.seq = int(v.integer(versions::seq_no));
  e.offset = uint32_t(v.integer(versions::offset));
  e.time = uint32_t(v.integer(versions::time));
  const int64_t size = v.integer(versions::size);
  e.size = size < 0 ? 0 : uint64_t(size);
  e.recno = v.data().recno();
  e.rec_id = v.trimmed(versions::rec_id);
  return e;
}

bool children_of(catalog_table& versions, uint32_t parent, std::string_view key,
                 std::vector<version_entry>& out) {
  // A folder's rows are read in one run: one check of the index for all of them, not one each.
  const read_hold hold(versions);
  return for_each_keyed(versions, "V_PRVFID", parent, [&] {
    version_entry e = read_version(versions);
    if (key.empty() || e.rec_id == key) out.push_back(std::move(e));
    return true;
  });
}

bool version_of(catalog_table& versions, uint32_t id, std::string_view key, version_entry& out,
                const std::function<bool(const version_entry&)>& wanted) {
  bool found = false;
  for_each_keyed(versions, "V_FILEID", id, [&] {
    version_entry e = read_version(versions);
    if ((!key.empty() && e.rec_id != key) || (wanted && !wanted(e))) return true;
    out = std::move(e);
    found = true;
    return false;
  });
  return found;
}

bool go_to_files_row(catalog_table& files, uint32_t id) {
  bool found = false;
  for_each_keyed(files, "FILE_TAG", id, [&] {
    found = true;
    return false;
  });
  return found;
}

}  // namespace qr::catalog
