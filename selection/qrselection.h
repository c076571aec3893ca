#pragma once
// QrSelection: the check-box state of the desktop program's backup and restore trees, kept in
// three xBase tables (BackupTreeTable.dbf, RestoreTreeTable.dbf, RSTTEMP.DBF) in the user's
// own state folder (platform/fs/user_state_folder.h), so that no two users share a selection.
//
// Conventions:
// - The last argument `table` chooses the tree: 0 the backup tree, any other value the
//   restore tree. Functions that name one tree say so.
// - Paths are Windows paths in UTF-8 (C:, C:\dir\file, \\server\share\dir) or a special
//   item's name ("System State"). Lookups ignore the case of a-z but prefer a row whose path
//   matches exactly; rows are added by exact match, so names that differ only in case keep
//   their own rows.
// - Handles are the desktop program's 32-bit tree-item ids (0 none); list indexes are 32-bit
//   (-1 none). Paths and names come back whole in std::string outputs.
// - Enumerating functions return 1 with one row per call and 0 after the last; each keeps one
//   walk per calling thread, continued by that thread's next call whatever its arguments,
//   until it has returned 0. So the desktop program's user-interface thread and its totals
//   thread each get whole lists of their own.
// - Results are the codes of selection/selection_codes.h. Every function may be called from
//   any thread; calls are serialised within the process.

#include <cstdint>
#include <string>
#include <type_traits>

#include "selection/selection_api.h"

namespace qr::selection {

// The record of GetTableItem, owned by the caller.
struct TableInfo {
  uint32_t hTreeItem = 0;  // in: the key when nonzero; out: H_TREEITEM
  int32_t iListItem = -1;  // in: the key when hTreeItem is 0 and this is 0 or more
  std::string path;        // in: the key otherwise; out: FILE_PTH
  std::string fileName;    // out: FILE_NAME without trailing blanks
  int cbState = 0;         // out: CB_STATE
  int table = 0;           // in: the tree
};
static_assert(std::is_same_v<decltype(TableInfo::hTreeItem), uint32_t>);
static_assert(std::is_same_v<decltype(TableInfo::iListItem), int32_t>);

// --- The tables ---

// Opens (creating when missing) the three tables in the user's state folder; `dataFolder`,
// the program's data folder, is not where they go. A second call closes what the first
// opened. 0; -260 a table (or the folder) could not be opened; -270 not created; -1447 a
// required column is missing.
QR_SELECTION_API int OpenCheckboxTable(const char* dataFolder);
// Closes both tree tables and deletes their six files. 0; -263; -1 a file not deleted.
QR_SELECTION_API int CloseCheckboxTable();
// Deletes every row of a tree table, packs it and compacts its memo file. 1; -740; -290;
// -291.
QR_SELECTION_API int ClearTable(int table);
// Deletes and recreates the temporary restore table, whether or not its files are there. 1;
// -1.
QR_SELECTION_API int ClearTempTable(int table);

// --- Rows and the path hierarchy ---

// Adds the row of a path (with every missing ancestor), or updates the handles of its row.
// See the arguments of the row insertion in selection/row_insert.h. 1 a special row added
// or found, or an ordinary path that was new; 0 an ordinary row existed; -1 an item below the
// system-state root before the root exists.
QR_SELECTION_API int AddFilesRecord(const char* path, int isFolder, int initInd,
                                    uint32_t hTreeItem, int32_t iListItem, int& cbState,
                                    int standalone1, int standalone2, int notSelectable,
                                    int table, int fileType, int markChildren, int onlyChild);
// Backup tree: stores a second handle on the row of the path. 1.
QR_SELECTION_API int AddAliasHTreeItem(const char* path, uint32_t hTreeItem);
// Temporary table: adds the path with its handle unless it is there. 1; -283.
QR_SELECTION_API int AddTempRecord(const char* path, uint32_t hTreeItem, int temp);
// Backup tree: adds both paths with their ancestors and marks them disaster-recovery rows. 1.
QR_SELECTION_API int AddDRPaths(const char* path1, const char* path2);
// Backup tree: marks the row a disaster-recovery row. 1; -1 unknown path.
QR_SELECTION_API int SetDRInd(const char* path);
// Backup tree: allChecked = every disaster-recovery row is checked. 1.
QR_SELECTION_API int IsDRBkp(bool& allChecked);
// Backup tree: the row of oldPath takes newPath. 1; -1 unknown path.
QR_SELECTION_API int UpdatePath(const char* oldPath, const char* newPath);

// --- Lookups by path (0 for an unknown path unless stated) ---

QR_SELECTION_API int GetFileID(const char* path, int table);
QR_SELECTION_API int GetHTreeItem2(const char* path, uint32_t& hTreeItem, int table);
QR_SELECTION_API int GetAliasHTreeItem(const char* path, uint32_t& aliasItem);
QR_SELECTION_API int GetIListItem(const char* path, int32_t& iListItem, int table);
QR_SELECTION_API int GetCheckboxState(const char* path, int& cbState, int table);
QR_SELECTION_API int IsDirectory(const char* path, int table);
// Temporary table (`temp` nonzero): the handle AddTempRecord stored.
QR_SELECTION_API int GetHTreeItem(const char* path, uint32_t& hTreeItem, int temp);
// Stores the list index on the ordinary row of the path. 1.
QR_SELECTION_API int UpdateIItem(const char* path, int32_t& iListItem, int table);

// --- Lookups by handle (H_TREEITEM, and on the backup tree ALIASHITEM) ---

QR_SELECTION_API int GetFileID2(uint32_t hTreeItem, int table);
// 1; -1 no row.
QR_SELECTION_API int GetFilePath(uint32_t hTreeItem, std::string& path, int table);
// 1; 0 a top-level row; -1 no row or no parent row.
QR_SELECTION_API int GetParentPath(uint32_t hTreeItem, std::string& path, int table);
// CB_STATE of the last row carrying the handle; 0 none.
QR_SELECTION_API int GetParentState(uint32_t hTreeItem, int table);
QR_SELECTION_API int IsSelectedDirectory(uint32_t hTreeItem, int table);

// --- Lookups by identifier ---

QR_SELECTION_API int GetFilePath2(int& fileId, std::string& path, int table);
QR_SELECTION_API int GetParentFileID(int fileId, int& parentId, int table);
QR_SELECTION_API uint32_t GetParentHTreeItem(int& fileId, int table);
// The state of the row's parent. 1; 0 unknown.
QR_SELECTION_API int GetCheckboxState2(int fileId, int& cbState, int table);
// 1 when the row is not in state 2, 3 or 4 (or unknown); 0 when it is.
QR_SELECTION_API int IsChecked(int fileId, int table);
// 1 when no child is in state 2, 3 or 4; 0 otherwise.
QR_SELECTION_API int AreChildrenChecked(int fileId, int table);

// --- Whole-table questions ---

QR_SELECTION_API int IsAllSelected(int table);
QR_SELECTION_API int ItemsChecked(int table);
QR_SELECTION_API int IsRestoreItemChecked(int& any);
QR_SELECTION_API int IsBackupItemChecked(int& any);
QR_SELECTION_API int ClearIItems(int table);
// By tree handle, else list index, else path. 1; -1 no row.
QR_SELECTION_API int GetTableItem(TableInfo& info);

// --- Child enumerations ---

QR_SELECTION_API int GetChildHTreeItems(uint32_t& parentItem, uint32_t& childItem, int table);
QR_SELECTION_API int GetChildFileNamesAndPaths(uint32_t hTreeItem, std::string& name,
                                               std::string& path, int table);
QR_SELECTION_API int GetSelectedListFileNames(uint32_t hTreeItem, std::string& name,
                                              int& cbState, int table);
QR_SELECTION_API int GetUnselectedListFileNames(uint32_t hTreeItem, std::string& name,
                                                int table);
QR_SELECTION_API int GetPrevSelListItems(uint32_t hTreeItem, std::string& path, int table);
QR_SELECTION_API int GetUnselectedHTreeItems(uint32_t parentItem, uint32_t& hTreeItem,
                                             uint32_t& aliasItem, std::string& path,
                                             int& cbState, int table);

// --- Check-state propagation ---

// Checks the item and, unless stop1 or stop2 is set, its whole subtree (not-selectable rows
// and what lies below them stay as they are) and updates its ancestors. changed = 0; refresh
// = disk entries of a folder were added. A not-selectable item changes nothing. 1; -1 unknown
// path or a top-level item (checked all the same).
QR_SELECTION_API int OnCheck(const char* path, int fromList, int& changed, uint32_t& hTreeItem,
                             bool& refresh, int stop1, int stop2, int table);
// Unchecks the item likewise; `othersSelected` tells whether the folder keeps other selected
// content. 1 stopped after the row (or a not-selectable item); 0 after the parent was handled;
// -1 unknown path or a top-level item.
QR_SELECTION_API int OnUncheck(const char* path, int fromList, int othersSelected, int& changed,
                               uint32_t& hTreeItem, bool& refresh, int stop1, int stop2,
                               int table);
// Makes the folder of the handle partly checked after its list items changed; 1 with
// nextItem the handle of its parent to continue with; 0 stop.
QR_SELECTION_API int UpdateTableUpward(uint32_t hTreeItem, int keepFolderEntry,
                                       uint32_t& nextItem, bool& refresh, int table);
// Marks the row for redrawing. 1; 0 unknown path.
QR_SELECTION_API int SetToChanged(const char* path, int table);
// Enumeration of the rows marked for redrawing; the last call clears their marks.
QR_SELECTION_API int GetChanged(std::string& path, int& cbState, uint32_t& hTreeItem,
                                uint32_t& aliasItem, int32_t& iListItem, int& applyInd,
                                int& findItem, int table);
// Checks every selectable row. 1; -740.
QR_SELECTION_API int SelectAll(int table);
// Backup tree: unchecks every selectable row and clears every redraw mark. 1.
QR_SELECTION_API int ClearChecks();
// Resets the check states, list indexes and stored totals; not-selectable rows stay so. 1;
// -740.
QR_SELECTION_API int ClearState(int table);

// --- Job path lists ---

// Backup tree: the inclusions and exclusions of the selection, one per call in record order,
// with the handle, the exclusion flag and the stored totals of the row.
QR_SELECTION_API int GetPathsForBkp(std::string& path, int32_t& hTreeItem, int& exclude,
                                    int64_t& files, int64_t& bytes);
// Restore tree: the same walk for the backup set on display.
QR_SELECTION_API int GetPathsForRestore2(const char* jobKey, std::string& path, int& exclude,
                                         int64_t& files, int64_t& bytes);
// Restore tree: totals of the selection of job `jobKey` from the catalogue (the set the
// desktop program opened for browsing), and the media positions GetPathsForRestore lists the
// paths in. The counters are 64-bit, as the catalogue's sizes; they are unsigned, so an
// exclusion counted before its folder wraps below zero on the way. 1; -1 a catalogue lookup
// failed (the totals are then 0 and GetPathsForRestore lists nothing).
QR_SELECTION_API int GetRestoreTotals(const char* jobKey, uint64_t& files, uint64_t& bytes);
// Restore tree: the paths GetRestoreTotals prepared, in media order.
QR_SELECTION_API int GetPathsForRestore(std::string& path, int& exclude, int& sequence,
                                        uint32_t& offset);
QR_SELECTION_API int GetInclAndExclPaths(int parentId, int parentState, std::string& path,
                                         int table);
QR_SELECTION_API int GetMarkedChildPaths(uint32_t hTreeItem, std::string& path, int table);
QR_SELECTION_API int GetPartialInclAndExclFileIDs(int& fileId, int& cbState, int table);
QR_SELECTION_API int GetPartialIncludeHTreeItems(uint32_t& hTreeItem, int table);
QR_SELECTION_API int GetDirectoryHTreeItems(uint32_t& hTreeItem, uint32_t& aliasItem,
                                            int checkedFolders, int table);

// --- Selection totals ---

// Stores the totals on the row of the path and kind. 1; -1 none.
QR_SELECTION_API int UpdateFileTotals(const char* path, int64_t bytes, int64_t files,
                                      int fileType, int table);
// Reads them: `replace` sets the outputs, otherwise adds to them. 1; 0 unknown path.
QR_SELECTION_API int GetFileStatistics(const char* path, int64_t& files, int64_t& bytes,
                                       bool replace, int table);
// The size and file count of the whole selection from the stored totals. 1; -740.
QR_SELECTION_API int GetFileTotals(int64_t& bytes, int64_t& files, int table);
// Zeroes every stored total. 1; -740.
QR_SELECTION_API int ClearFilesAndBytes(int table);

}  // namespace qr::selection
