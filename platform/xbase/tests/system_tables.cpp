#include "platform/xbase/tests/system_tables.h"

#include <stdexcept>

namespace qr::xbase::testing {
namespace {

field_def c(const char* name, int length) { return {name, field_type::character, length}; }
field_def n(const char* name, int length) { return {name, field_type::numeric, length}; }
field_def m(const char* name) { return {name, field_type::memo, 10}; }
tag_def tag(const char* name, const char* expression, bool unique = false) {
  return {name, expression, unique};
}

std::vector<table_definition> make() {
  std::vector<table_definition> out;
  out.push_back({"JobsTable.dbf",
                 {c("REC_ID", 8), c("SCRIPT", 240), c("SCRIPT_PTH", 240), c("BKP_DATE", 14),
                  c("BKP_TYPE", 10), n("ROT_SCH", 6), c("IDX_TYPE", 5), c("BKPSET_PTH", 240),
                  c("IDX_PTH", 242), n("SEQ_NO", 6), c("PREV_RECID", 8), c("NEXT_RECID", 8),
                  n("PARTL_IND", 1), c("LOG_PTH", 240), n("DEFSCR_IND", 1), n("RMVMED_IND", 1),
                  n("MAX_SEQ_NO", 8), n("STATUS_IND", 1), n("ACTIVITY", 1), c("COMP_NAME", 240),
                  m("MAP_INFO"), n("MAP_IND", 1), m("MEDSEQINFO"), n("MEDSEQ_IND", 1),
                  c("DESC", 100), n("ENCRYP_IND", 1), n("BYTES", 14), n("FILES", 8),
                  n("MED_TYPE", 2), n("DR_IND", 1)},
                 {tag("BKP_TAG", "REC_ID+BKP_DATE", true), tag("BKP_RECID", "REC_ID"),
                  tag("B_TR_SCPTH", "ALLTRIM(SCRIPT_PTH)"), tag("B_TR_LGPTH", "ALLTRIM(LOG_PTH)"),
                  tag("B_DE_BKPDT", "DESCEND(BKP_DATE)"), tag("B_SEQ_NO", "SEQ_NO"),
                  tag("B_TR_BPTH", "ALLTRIM(BKPSET_PTH)"), tag("B_ASC_1", "ASCEND(SCRIPT_PTH)"),
                  tag("B_ASC_2", "ASCEND(SCRIPT)"), tag("B_1", "MED_TYPE")}});
  out.push_back({"MEDIA.DBF",
                 {n("VOL_ID", 15), n("ROT_NUM", 6), n("NUM_WRITE", 6), n("INIT_DATE", 10),
                  n("EXP_DATE", 10), n("FULL_IND", 1), n("SEQ_NO", 6), c("OWNER", 100),
                  c("DESC", 100), n("TYPE", 1), n("FORMAT", 1), n("H_TREEITEM", 8), m("FILE_PTH"),
                  n("HASH", 10)},
                 {tag("MED_TAG", "VOL_ID", true), tag("M_HASH", "HASH")}});
  out.push_back({"MEDBKP.DBF",
                 {c("REC_ID", 8), n("VOL_ID", 14), n("SET_NUM", 6), n("SEQ_NO", 10),
                  n("DEL_IND", 1)},
                 {tag("MEDBKP_TAG", "REC_ID+STR(VOL_ID)+STR(SET_NUM)", true), tag("MB_1", "REC_ID"),
                  tag("MB_2", "VOL_ID")}});
  out.push_back({"BKPFILES.DBF",
                 {n("FILE_ID", 8), m("FILE_PTH"), n("HASH", 10), n("MAX_FILEID", 10),
                  c("FILE_NAME", 240), n("SORT_IND", 1), n("FILE_TYPE", 1), n("FILE_IND", 1),
                  n("UPDT_VERS", 1)},
                 {tag("FILE_TAG", "FILE_ID", true), tag("BF_HASH", "HASH"),
                  tag("BF_DES", "DESCEND(FILE_ID)"), tag("BF_MAXF_ID", "MAX_FILEID"),
                  tag("BF_UPDTVER", "UPDT_VERS"), tag("BF_ASC_1", "ASCEND(UPPER(FILE_NAME))"),
                  tag("BF_ASC_2", "ASCEND(FILE_TYPE)"), tag("BF_ASC_3", "ASCEND(FILE_IND)"),
                  tag("BF_SORT", "SORT_IND")}});
  out.push_back(
      {"FileVersions.dbf",
       {n("FILE_ID", 8), c("REC_ID", 8), n("FILE_TYPE", 1), n("FILE_IND", 1), n("VERSION", 6),
        n("NONSEL_IND", 1), n("ICON", 10), n("SIZE", 14), n("TIME", 10), n("SEQ_NO", 10),
        n("OFFSET", 10), n("ATTRIB", 10), n("CHK_ID_IND", 1), n("COMPL_IND", 1),
        n("PRV_FILEID", 8), n("COMMON_IND", 1), n("MAX_VERS", 6)},
       {tag("VERS_TAG", "STR(FILE_ID)+REC_ID", true), tag("V_FILEID", "FILE_ID"),
        tag("V_FTYPE", "FILE_TYPE"), tag("V_FILEIND", "FILE_IND"), tag("V_PRVFID", "PRV_FILEID"),
        tag("V_RECID", "REC_ID"), tag("V_CHKIND", "CHK_ID_IND"), tag("V_CMPLIND", "COMPL_IND"),
        tag("V_COMMON", "COMMON_IND"), tag("V_1", "STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID"),
        tag("V_2", "STR(FILE_IND)+STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID"),
        tag("V_3", "STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID"), tag("V_4", "STR(FILE_TYPE)+REC_ID"),
        tag("V_5", "STR(PRV_FILEID)+REC_ID"), tag("V_6", "CHK_ID_IND+COMPL_IND"),
        tag("V_7", "FILE_ID+FILE_TYPE"), tag("V_8", "STR(FILE_ID)+STR(FILE_TYPE)+REC_ID"),
        tag("V_9", "FILE_ID+FILE_IND+FILE_TYPE+MAX_VERS"),
        tag("V_10", "STR(FILE_ID)+STR(FILE_IND)+REC_ID"), tag("V_DES_1", "DESCEND(VERSION)"),
        tag("V_ASC_1", "ASCEND(FILE_TYPE)"), tag("V_ASC_2", "ASCEND(FILE_IND)"),
        tag("V_ASC_4", "ASCEND(VERSION)")}});
  out.push_back(
      {"SCHEDULE.DBF",
       {n("SCH_ID", 8), c("REC_ID", 8), n("REC_TYPE", 1), c("SCH_NAME", 240), c("LST_RUN", 16),
        c("NXT_RUN", 16), n("STATUS", 2), n("NUM_DAYS", 8), n("SUN_IND", 1), n("MON_IND", 1),
        n("TUES_IND", 1), n("WED_IND", 1), n("THURS_IND", 1), n("FRI_IND", 1), n("SAT_IND", 1),
        n("NUM_WKS", 8), n("NUM_HRS", 8), n("NUM_MONS", 8), n("DAY_OF_MON", 2), m("SCRIPT_PTH"),
        n("DELETE_IND", 1), n("LST_STATUS", 1), c("SAVE_RUNTM", 16), n("SORT", 8),
        n("RUNNOW_IND", 1), n("OVRWRT_IND", 1), n("QVIGIL_IND", 1)},
       {tag("SCH_TAG", "REC_ID", true), tag("DATE_TAG", "NXT_RUN"), tag("S_STATUS", "STATUS"),
        tag("S_REC_TYPE", "REC_TYPE"), tag("S_DEL_IND", "DELETE_IND"), tag("S_SCH_ID", "SCH_ID"),
        tag("S_ASC_NXTR", "ASCEND(NXT_RUN)"), tag("S_ASC_STAT", "ASCEND(STATUS)"),
        tag("S_DES_SCID", "DESCEND(SCH_ID)"), tag("S_ASC_SCID", "ASCEND(SCH_ID)"),
        tag("S_RUNNOW", "RUNNOW_IND"), tag("S_ASC_1", "ASCEND(SORT)"),
        tag("S_ASC_3", "ASCEND(REC_TYPE)"), tag("S_ASC_4", "ASCEND(LST_RUN)"),
        tag("S_ASC_5", "ASCEND(LST_STATUS)"), tag("S_ASC_6", "ASCEND(STATUS)"),
        tag("S_DES_1", "DESCEND(NXT_RUN)"), tag("S_DES_3", "DESCEND(REC_TYPE)"),
        tag("S_DES_4", "DESCEND(LST_RUN)"), tag("S_DES_5", "DESCEND(LST_STATUS)"),
        tag("S_DES_6", "DESCEND(STATUS)")}});
  out.push_back({"SCHLOGS.DBF",
                 {n("REC_TYPE", 1), c("SCH_NAME", 240), c("LST_RUN", 16), n("LST_STATUS", 1),
                  c("REC_ID", 8)},
                 {tag("SL_SCHNAME", "SCH_NAME"), tag("SL_RECTYPE", "REC_TYPE"),
                  tag("SL_LST_RUN", "LST_RUN"), tag("SL_STATUS", "LST_STATUS"),
                  tag("SL_ASC_NM", "ASCEND(SCH_NAME)"), tag("SL_ASC_TYP", "ASCEND(REC_TYPE)"),
                  tag("SL_DES_DT", "DESCEND(LST_RUN)"), tag("SL_RECID", "REC_ID")}});
  const std::vector<field_def> tree_head = {
      n("FILE_ID", 8),    c("FILE_NAME", 240), m("FILE_PTH"),    n("PRV_FILEID", 8),
      n("FILE_IND", 1),   n("CB_STATE", 1),    n("CHANGE_IND", 1), n("DIRBKP_IND", 1),
      n("CHK_ID_IND", 1), n("COMPL_IND", 1),   n("INIT_IND", 1),   n("DELETE_IND", 1),
      n("EXCL_IND", 1),   n("INCL_IND", 1),    n("H_TREEITEM", 8), n("I_LISTITEM", 8)};
  const std::vector<tag_def> tree_tags = {
      tag("FILE_TAG", "FILE_ID", true), tag("PRVID_TAG", "PRV_FILEID"),
      tag("CBST_TAG", "CB_STATE"),      tag("CHGIND_TAG", "CHANGE_IND"),
      tag("CHKID_TAG", "CHK_ID_IND"),   tag("COMPL_TAG", "COMPL_IND"),
      tag("INIT_TAG", "INIT_IND"),      tag("DEL_TAG", "DELETE_IND"),
      tag("EXCL_TAG", "EXCL_IND"),      tag("INCL_TAG", "INCL_IND"),
      tag("IITEM_TAG", "I_LISTITEM"),   tag("HASH_TAG", "HASH")};
  table_definition backup{"BackupTreeTable.dbf", tree_head, tree_tags};
  for (const field_def& f :
       {n("FILE_TYPE", 1), n("HASH", 10), n("APPLY_IND", 1), n("ALIASHITEM", 8), n("FIND_IITEM", 1),
        n("BYTES", 14), n("FILES", 8), n("SUBITEMS", 8), n("DR_IND", 1)})
    backup.fields.push_back(f);
  for (const tag_def& t : {tag("F_FTYPE", "FILE_TYPE"), tag("F_F_IND", "FILE_IND"),
                           tag("F_HTREE", "H_TREEITEM"), tag("F_DES", "DESCEND(FILE_ID)")})
    backup.tags.push_back(t);
  out.push_back(backup);
  table_definition restore{"RestoreTreeTable.dbf", tree_head, tree_tags};
  for (const field_def& f : {n("SEQ_NO", 8), n("OFFSET", 20), n("FILE_TYPE", 1), n("HASH", 10),
                             n("APPLY_IND", 1), n("FIND_IITEM", 1), n("BYTES", 14), n("FILES", 8),
                             n("SUBITEMS", 8)})
    restore.fields.push_back(f);
  for (const tag_def& t :
       {tag("R_FTYPE", "FILE_TYPE"), tag("R_F_IND", "FILE_IND"), tag("R_HTREE", "H_TREEITEM"),
        tag("R_DES", "DESCEND(FILE_ID)"), tag("R_ASC", "ASCEND(SEQ_NO)+ASCEND(OFFSET)")})
    restore.tags.push_back(t);
  out.push_back(restore);
  out.push_back({"RSTTEMP.DBF",
                 {n("HASH", 10), m("FILE_PTH"), n("H_TREEITEM", 8)},
                 {tag("RSTTMP_TAG", "HASH")}});
  return out;
}

}  // namespace

const std::vector<table_definition>& system_tables() {
  static const std::vector<table_definition> tables = make();
  return tables;
}

const table_definition& system_table(const std::string& file) {
  for (const table_definition& t : system_tables())
    if (t.file == file) return t;
  throw std::out_of_range(file);
}

}  // namespace qr::xbase::testing
