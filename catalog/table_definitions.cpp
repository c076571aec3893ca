#include "catalog/table_definitions.h"

namespace qr::catalog {
namespace {

using xbase::field_def;
using xbase::field_type;
using xbase::tag_def;

field_def c(const char* name, int length) { return {name, field_type::character, length}; }
field_def n(const char* name, int length) { return {name, field_type::numeric, length}; }
field_def m(const char* name) { return {name, field_type::memo, xbase::memo_reference_length}; }
tag_def tag(const char* name, const char* expression) { return {name, expression, false}; }
// A unique tag refuses a row whose key it holds already (the engine's code 20).
tag_def unique_tag(const char* name, const char* expression) { return {name, expression, true}; }

}  // namespace

const table_definition& jobs_table() {
  static const table_definition d{
      "JobsTable.dbf",
      {c("REC_ID", 8),     c("SCRIPT", 240),   c("SCRIPT_PTH", 240), c("BKP_DATE", 14),
       c("BKP_TYPE", 10),  n("ROT_SCH", 6),    c("IDX_TYPE", 5),     c("BKPSET_PTH", 240),
       c("IDX_PTH", 242),  n("SEQ_NO", 6),     c("PREV_RECID", 8),   c("NEXT_RECID", 8),
       n("PARTL_IND", 1),  c("LOG_PTH", 240),  n("DEFSCR_IND", 1),   n("RMVMED_IND", 1),
       n("MAX_SEQ_NO", 8), n("STATUS_IND", 1), n("ACTIVITY", 1),     c("COMP_NAME", 240),
       m("MAP_INFO"),      n("MAP_IND", 1),    m("MEDSEQINFO"),      n("MEDSEQ_IND", 1),
       c("DESC", 100),     n("ENCRYP_IND", 1), n("BYTES", 14),       n("FILES", 8),
       n("MED_TYPE", 2),   n("DR_IND", 1)},
      {unique_tag("BKP_TAG", "REC_ID+BKP_DATE"), tag("BKP_RECID", "REC_ID"),
       tag("B_TR_SCPTH", "ALLTRIM(SCRIPT_PTH)"), tag("B_TR_LGPTH", "ALLTRIM(LOG_PTH)"),
       tag("B_DE_BKPDT", "DESCEND(BKP_DATE)"), tag("B_SEQ_NO", "SEQ_NO"),
       tag("B_TR_BPTH", "ALLTRIM(BKPSET_PTH)"), tag("B_ASC_1", "ASCEND(SCRIPT_PTH)"),
       tag("B_ASC_2", "ASCEND(SCRIPT)"), tag("B_1", "MED_TYPE")}};
  return d;
}

const table_definition& media_table() {
  static const table_definition d{
      "MEDIA.DBF",
      {n("VOL_ID", 15), n("ROT_NUM", 6), n("NUM_WRITE", 6), n("INIT_DATE", 10), n("EXP_DATE", 10),
       n("FULL_IND", 1), n("SEQ_NO", 6), c("OWNER", 100), c("DESC", 100), n("TYPE", 1),
       n("FORMAT", 1), n("H_TREEITEM", 8), m("FILE_PTH"), n("HASH", 10)},
      {unique_tag("MED_TAG", "VOL_ID"), tag("M_HASH", "HASH")}};
  return d;
}

const table_definition& medbkp_table() {
  static const table_definition d{
      "MEDBKP.DBF",
      {c("REC_ID", 8), n("VOL_ID", 14), n("SET_NUM", 6), n("SEQ_NO", 10), n("DEL_IND", 1)},
      {unique_tag("MEDBKP_TAG", "REC_ID+STR(VOL_ID)+STR(SET_NUM)"), tag("MB_1", "REC_ID"),
       tag("MB_2", "VOL_ID")}};
  return d;
}

const table_definition& files_table() {
  static const table_definition d{
      "BKPFILES.DBF",
      {n("FILE_ID", 8), m("FILE_PTH"), n("HASH", 10), n("MAX_FILEID", 10), c("FILE_NAME", 240),
       n("SORT_IND", 1), n("FILE_TYPE", 1), n("FILE_IND", 1), n("UPDT_VERS", 1)},
      {unique_tag("FILE_TAG", "FILE_ID"), tag("BF_HASH", "HASH"), tag("BF_DES", "DESCEND(FILE_ID)"),
       tag("BF_MAXF_ID", "MAX_FILEID"), tag("BF_UPDTVER", "UPDT_VERS"),
       tag("BF_ASC_1", "ASCEND(UPPER(FILE_NAME))"), tag("BF_ASC_2", "ASCEND(FILE_TYPE)"),
       tag("BF_ASC_3", "ASCEND(FILE_IND)"), tag("BF_SORT", "SORT_IND")}};
  return d;
}

const table_definition& versions_table() {
  // Keys that join numeric columns with "+" add them; they stand as the tables carry them.
  static const table_definition d{
      "FileVersions.dbf",
      {n("FILE_ID", 8), c("REC_ID", 8), n("FILE_TYPE", 1), n("FILE_IND", 1), n("VERSION", 6),
       n("NONSEL_IND", 1), n("ICON", 10), n("SIZE", 14), n("TIME", 10), n("SEQ_NO", 10),
       n("OFFSET", 10), n("ATTRIB", 10), n("CHK_ID_IND", 1), n("COMPL_IND", 1), n("PRV_FILEID", 8),
       n("COMMON_IND", 1), n("MAX_VERS", 6)},
      {unique_tag("VERS_TAG", "STR(FILE_ID)+REC_ID"),
       tag("V_FILEID", "FILE_ID"),
       tag("V_FTYPE", "FILE_TYPE"),
       tag("V_FILEIND", "FILE_IND"),
       tag("V_PRVFID", "PRV_FILEID"),
       tag("V_RECID", "REC_ID"),
       tag("V_CHKIND", "CHK_ID_IND"),
       tag("V_CMPLIND", "COMPL_IND"),
       tag("V_COMMON", "COMMON_IND"),
       tag("V_1", "STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID"),
       tag("V_2", "STR(FILE_IND)+STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID"),
       tag("V_3", "STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID"),
       tag("V_4", "STR(FILE_TYPE)+REC_ID"),
       tag("V_5", "STR(PRV_FILEID)+REC_ID"),
       tag("V_6", "CHK_ID_IND+COMPL_IND"),
       tag("V_7", "FILE_ID+FILE_TYPE"),
       tag("V_8", "STR(FILE_ID)+STR(FILE_TYPE)+REC_ID"),
       tag("V_9", "FILE_ID+FILE_IND+FILE_TYPE+MAX_VERS"),
       tag("V_10", "STR(FILE_ID)+STR(FILE_IND)+REC_ID"),
       tag("V_DES_1", "DESCEND(VERSION)"),
       tag("V_ASC_1", "ASCEND(FILE_TYPE)"),
       tag("V_ASC_2", "ASCEND(FILE_IND)"),
       tag("V_ASC_4", "ASCEND(VERSION)")}};
  return d;
}

const table_definition& schedule_table() {
  static const table_definition d{
      "SCHEDULE.DBF",
      {n("SCH_ID", 8),     c("REC_ID", 8),     n("REC_TYPE", 1),    c("SCH_NAME", 240),
       c("LST_RUN", 16),   c("NXT_RUN", 16),   n("STATUS", 2),      n("NUM_DAYS", 8),
       n("SUN_IND", 1),    n("MON_IND", 1),    n("TUES_IND", 1),    n("WED_IND", 1),
       n("THURS_IND", 1),  n("FRI_IND", 1),    n("SAT_IND", 1),     n("NUM_WKS", 8),
       n("NUM_HRS", 8),    n("NUM_MONS", 8),   n("DAY_OF_MON", 2),  m("SCRIPT_PTH"),
       n("DELETE_IND", 1), n("LST_STATUS", 1), c("SAVE_RUNTM", 16), n("SORT", 8),
       n("RUNNOW_IND", 1), n("OVRWRT_IND", 1), n("QVIGIL_IND", 1)},
      {unique_tag("SCH_TAG", "REC_ID"),
       tag("DATE_TAG", "NXT_RUN"),
       tag("S_STATUS", "STATUS"),
       tag("S_REC_TYPE", "REC_TYPE"),
       tag("S_DEL_IND", "DELETE_IND"),
       tag("S_SCH_ID", "SCH_ID"),
       tag("S_ASC_NXTR", "ASCEND(NXT_RUN)"),
       tag("S_ASC_STAT", "ASCEND(STATUS)"),
       tag("S_DES_SCID", "DESCEND(SCH_ID)"),
       tag("S_ASC_SCID", "ASCEND(SCH_ID)"),
       tag("S_RUNNOW", "RUNNOW_IND"),
       tag("S_ASC_1", "ASCEND(SORT)"),
       tag("S_ASC_3", "ASCEND(REC_TYPE)"),
       tag("S_ASC_4", "ASCEND(LST_RUN)"),
       tag("S_ASC_5", "ASCEND(LST_STATUS)"),
       tag("S_ASC_6", "ASCEND(STATUS)"),
       tag("S_DES_1", "DESCEND(NXT_RUN)"),
       tag("S_DES_3", "DESCEND(REC_TYPE)"),
       tag("S_DES_4", "DESCEND(LST_RUN)"),
       tag("S_DES_5", "DESCEND(LST_STATUS)"),
       tag("S_DES_6", "DESCEND(STATUS)")}};
  return d;
}

const table_definition& schedule_log_table() {
  static const table_definition d{
      "SCHLOGS.DBF",
      {n("REC_TYPE", 1), c("SCH_NAME", 240), c("LST_RUN", 16), n("LST_STATUS", 1), c("REC_ID", 8)},
      {tag("SL_SCHNAME", "SCH_NAME"), tag("SL_RECTYPE", "REC_TYPE"), tag("SL_LST_RUN", "LST_RUN"),
       tag("SL_STATUS", "LST_STATUS"), tag("SL_ASC_NM", "ASCEND(SCH_NAME)"),
       tag("SL_ASC_TYP", "ASCEND(REC_TYPE)"), tag("SL_DES_DT", "DESCEND(LST_RUN)"),
       tag("SL_RECID", "REC_ID")}};
  return d;
}

}  // namespace qr::catalog
