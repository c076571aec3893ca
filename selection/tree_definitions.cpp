/*
 * Builds the layouts of the backup tree, the restore tree and a small temporary table. Both trees
 * start from the same sixteen fields and twelve tags and then append their own, so a column may
 * stand at different positions in the two files. tree_table::open takes a layout to open or create
 * a file, then asks column_name for each enum value to find where that column lies.
 */
#include "selection/tree_definitions.h"

namespace qr::selection {
namespace {

using xbase::field_def;
using xbase::field_type;
using xbase::tag_def;

field_def n(const char* name, int length) { return {name, field_type::numeric, length, 0}; }

// Fields 1 to 16, common to both tree tables.
std::vector<field_def> common_fields() {
  return {n("FILE_ID", 8),      {"FILE_NAME", field_type::character, 240, 0},
          {"FILE_PTH", field_type::memo, 10, 0},
          n("PRV_FILEID", 8),   n("FILE_IND", 1),   n("CB_STATE", 1),  n("CHANGE_IND", 1),
          n("DIRBKP_IND", 1),   n("CHK_ID_IND", 1), n("COMPL_IND", 1), n("INIT_IND", 1),
          n("DELETE_IND", 1),   n("EXCL_IND", 1),   n("INCL_IND", 1),  n("H_TREEITEM", 8),
          n("I_LISTITEM", 8)};
}

// HASH_TAG indexes HASH, which is not among the common fields, so each tree table must append that
// field itself.
std::vector<tag_def> common_tags() {
  return {{tag::id, "FILE_ID", true},          {tag::parent, "PRV_FILEID", false},
          {tag::state, "CB_STATE", false},     {tag::change, "CHANGE_IND", false},
          {"CHKID_TAG", "CHK_ID_IND", false},  {"COMPL_TAG", "COMPL_IND", false},
          {"INIT_TAG", "INIT_IND", false},     {"DEL_TAG", "DELETE_IND", false},
          {tag::exclusion, "EXCL_IND", false}, {tag::inclusion, "INCL_IND", false},
          {tag::list_item, "I_LISTITEM", false}, {tag::hash, "HASH", false}};
}

table_definition make_backup() {
  // The last value names the tag that tree_table::find_handle searches, so it must match the
  // H_TREEITEM tag appended below.
  table_definition d{"BackupTreeTable.dbf", common_fields(), common_tags(), "F_HTREE"};
  for (field_def f : {n("FILE_TYPE", 1), n("HASH", 10), n("APPLY_IND", 1), n("ALIASHITEM", 8),
                      n("FIND_IITEM", 1), n("BYTES", 14), n("FILES", 8), n("SUBITEMS", 8),
                      n("DR_IND", 1)})
    d.fields.push_back(f);
  for (tag_def t : {tag_def{"F_FTYPE", "FILE_TYPE"}, tag_def{"F_F_IND", "FILE_IND"},
                    tag_def{"F_HTREE", "H_TREEITEM"}, tag_def{"F_DES", "DESCEND(FILE_ID)"}})
    d.tags.push_back(t);
  return d;
}

table_definition make_restore() {
  table_definition d{"RestoreTreeTable.dbf", common_fields(), common_tags(), "R_HTREE"};
  for (field_def f : {n("SEQ_NO", 8), n("OFFSET", 20), n("FILE_TYPE", 1), n("HASH", 10),
                      n("APPLY_IND", 1), n("FIND_IITEM", 1), n("BYTES", 14), n("FILES", 8),
                      n("SUBITEMS", 8)})
    d.fields.push_back(f);
  // R_ASC joins two sortable texts rather than adding numbers, so SEQ_NO decides before OFFSET:
  // (1, 900) comes before (2, 5).
  for (tag_def t : {tag_def{"R_FTYPE", "FILE_TYPE"}, tag_def{"R_F_IND", "FILE_IND"},
                    tag_def{"R_HTREE", "H_TREEITEM"}, tag_def{"R_DES", "DESCEND(FILE_ID)"},
                    tag_def{"R_ASC", "ASCEND(SEQ_NO)+ASCEND(OFFSET)"}})
    d.tags.push_back(t);
  return d;
}

table_definition make_temp() {
  // The empty tree_tag makes tree_table::find_path search RSTTMP_TAG instead of HASH_TAG.
  return {"RSTTEMP.DBF",
          {n("HASH", 10), {"FILE_PTH", field_type::memo, 10, 0}, n("H_TREEITEM", 8)},
          {{tag::temp_hash, "HASH", false}},
          ""};
}

}  // namespace

const char* column_name(column c) {
  // The enum value is the index, so the names must keep the enum's order; an enumerator added
  // without a name would yield a null pointer.
  static constexpr const char* names[column_count] = {
      "FILE_ID",    "FILE_NAME",  "FILE_PTH",   "PRV_FILEID", "FILE_IND",   "CB_STATE",
      "CHANGE_IND", "DIRBKP_IND", "CHK_ID_IND", "COMPL_IND",  "INIT_IND",   "DELETE_IND",
      "EXCL_IND",   "INCL_IND",   "H_TREEITEM", "I_LISTITEM", "FILE_TYPE",  "HASH",
      "APPLY_IND",  "ALIASHITEM", "FIND_IITEM", "BYTES",      "FILES",      "SUBITEMS",
      "DR_IND",     "SEQ_NO",     "OFFSET"};
  return names[c];
}

const table_definition& backup_tree_definition() {
  // Built on the first call and kept until the program ends, so tree_table can hold a plain
  // pointer to it.
  static const table_definition d = make_backup();
  return d;
}

const table_definition& restore_tree_definition() {
  static const table_definition d = make_restore();
  return d;
}

const table_definition& temp_table_definition() {
  static const table_definition d = make_temp();
  return d;
}

}  // namespace qr::selection
