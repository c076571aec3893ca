#pragma once
// The three selection tables as this library creates them: file name, columns in file order
// and tags. Columns are bound by name when a table is opened, so one column enum serves both
// tree tables; a column a table lacks (ALIASHITEM and DR_IND of the restore tree, SEQ_NO and
// OFFSET of the backup tree) stays unbound.

#include <string>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/field_def.h"

namespace qr::selection {

struct table_definition {
  std::string file;
  std::vector<xbase::field_def> fields;
  std::vector<xbase::tag_def> tags;
  std::string tree_tag;  // the tag over H_TREEITEM (named per table)
};

// clang-format off
enum column : int {
  file_id, file_name, file_pth, prv_fileid, file_ind, cb_state, change_ind, dirbkp_ind,
  chk_id_ind, compl_ind, init_ind, delete_ind, excl_ind, incl_ind, h_treeitem, i_listitem,
  file_type, hash, apply_ind, aliashitem, find_iitem, bytes, files, subitems, dr_ind, seq_no,
  offset, column_count
};
// clang-format on

// The name of a column of the enum.
const char* column_name(column c);

const table_definition& backup_tree_definition();
const table_definition& restore_tree_definition();
const table_definition& temp_table_definition();

// Tag names both tree tables share.
namespace tag {
inline constexpr char id[] = "FILE_TAG";
inline constexpr char parent[] = "PRVID_TAG";
inline constexpr char state[] = "CBST_TAG";
inline constexpr char change[] = "CHGIND_TAG";
inline constexpr char list_item[] = "IITEM_TAG";
inline constexpr char hash[] = "HASH_TAG";
inline constexpr char inclusion[] = "INCL_TAG";
inline constexpr char exclusion[] = "EXCL_TAG";
inline constexpr char temp_hash[] = "RSTTMP_TAG";
}  // namespace tag

}  // namespace qr::selection
