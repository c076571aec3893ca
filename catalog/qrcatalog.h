#pragma once
// QrCatalog: the catalogue of every job, volume and backed-up file version, kept in xBase
// tables of the program database folder and shared as files by the engine (in the service)
// and the desktop program, each through its own functions and its own open tables. The
// records that cross these functions are in catalog/catalog_records.h, the result codes in
// catalog/catalog_codes.h.
//
// Folders are Windows paths in UTF-8 ("C:\Program Files\Quorkeeper\data", or beginning with a
// root such as "~x/"), mapped to the host through the drive map. Job keys are one to eight
// lower-case hexadecimal digits or one of the special keys (foundation/job_key.h); any other key
// is refused with code::bad_job_key, so no key names a folder outside the database folder.
//
// Every function may be called from any thread; calls are serialised within the process.
// Nothing here ends the process: failures are the negative codes each function lists.

#include <cstdint>
#include <functional>
#include <string>

#include "catalog/catalog_api.h"
#include "catalog/catalog_records.h"

namespace qr {

// --- Opening, closing, copying and packing ---

// (Re)starts the catalogue of this process: frees every cursor and closes every table it
// still holds. 0.
QR_CATALOG_API int OpenDB();
// The desktop program's open of the folder `dbDir`: JobsTable.dbf (desktop handle), MEDIA.DBF
// and MEDBKP.DBF, each created when missing. 0, or the first failure (-260, -270, a
// JobsTable column code -1440 ... -1509, -262, -272); what could be opened stays open.
QR_CATALOG_API int OpenTablesUI(const char* dbDir);
// The engine's open for the job `recId`: JobsTable.dbf (engine handle), unless
// `noVersionTables` the job's folder (created when missing) with its file index, and MEDIA.DBF
// and MEDBKP.DBF. 0, or the first failure (as OpenTablesUI, and code::bad_job_key).
QR_CATALOG_API int OpenTablesEngine(const char* dbDir, const char* recId, bool noVersionTables);
// JobsTable.dbf alone into the engine handle, for the engine's job-script reader. 0, -260,
// -270.
QR_CATALOG_API int OpenBackupTable(const char* dbDir);
// Frees the desktop program's cursors and closes its tables. 0, or -263 when a close failed
// (every table is closed nevertheless).
QR_CATALOG_API int CloseTablesUI();
// Closes every table the engine's open opened. 0.
QR_CATALOG_API int CloseTablesEngine();
// The end of an engine job that recorded nothing (a backup cancelled before it wrote its
// set): when the engine's job has its file index open, no live row of JobsTable.dbf names
// the job and neither index table holds a row, closes the engine's tables and removes the
// job's folder. 1 removed; 0 kept (nothing changed); -740 the engine's JobsTable.dbf is not
// open.
QR_CATALOG_API int RemoveUnrecordedJobEngine();
// Frees the engine's cursor and closes the table OpenBackupTable opened. 0, or -263.
QR_CATALOG_API int CloseBackupTable();
// Closes the per-job file index tables (both callers' and the shared one). 0.
QR_CATALOG_API int CloseVersionTables();
// Copies the catalogue (job, media and link tables, the schedule tables and each job's file
// index) into the sub-folder "Database" of the database folder, appending to what a copy
// there holds already; deleted rows stay deleted in the copy. Needs the engine's
// JobsTable.dbf. 0 (also when no job is recorded, then nothing is copied), or -1.
QR_CATALOG_API int CopyTables();
// Packs each table whose pack marker says rows were deleted (JobsTable.dbf through the
// desktop handle, MEDIA.DBF, MEDBKP.DBF, SCHLOGS.DBF, SCHEDULE.DBF) and clears the markers.
// 1, or -1 when a table is not open or a step failed.
QR_CATALOG_API int PackAndCompress();

// --- Backup sets ---

// Records a finished job: appends its JobsTable.dbf row (engine's handle) from `record`, once
// the job's file index is complete and open to others. 0; or the first of the record's
// column tests that fails, each with its own code (-1471 ... -1542), with nothing written (a
// count or code too wide for its column is stored as the nearest value it holds, with a
// warning, and the row is written); or a failure of the write: -280 the lock,
// -281 the append's start, a value refused by the table engine (-1455 ... -1544), -1601 a
// row with the same REC_ID and BKP_DATE exists (nothing added), -282 the append, -283 the
// unlock.
QR_CATALOG_API int AddNewBackupRecordEngine(Backup& record);
// Adds to the media list of job `recId` that medium number `medium` holds place `position`
// of its set (the engine calls it once per medium, positions 1, 2, ...). 0; -1 no row for
// the job; -740 the engine's JobsTable.dbf is not open; or a write failure (-280, -283,
// -284).
QR_CATALOG_API int AddMediaSeq(const char* recId, int medium, int position);
// The medium number of place `position` in job `recId`'s media list: 1 found (`medium` set);
// 0 the place is not listed (`medium` untouched); -1 no row for the job; -740.
QR_CATALOG_API int GetMediaNum(const char* recId, int position, int& medium);
// The set number of job `recId`'s first link to a volume: 1 found (`setNumber` set); -1 no
// link; -740 MEDBKP.DBF is not open. The second text is not used.
QR_CATALOG_API int GetSetNumber(const char* recId, const char* unused, int& setNumber);

// The size of the last system-state backup (row "00000000" of JobsTable.dbf).
// Stores it (engine's handle), creating the row when missing: 1; -1 the table is not open or
// its unlock failed; or a write failure (-280, -281, -282, -284, -1601). A byte total above
// 99999999 or a file count above 999999 (or a negative one, which overflowed its int) is
// stored as the largest its column holds, with a warning.
QR_CATALOG_API int UpdateSysStateSize(int& bytes, int& files);
// Reads it (engine's handle): 1; 0 no size recorded (outputs untouched); -1.
QR_CATALOG_API int GetSysStateSize(int& bytes, int& files);
// Adds it to the desktop program's running totals: with `reset` the outputs and the running
// totals start from 0, else the running totals start from the outputs; then the stored size
// is added to the outputs and the running totals take them. 1; 0 no size recorded; -1 the
// desktop's JobsTable.dbf is not open (nothing changed) or cannot be queried.
QR_CATALOG_API int GetSysStateSizeUI(int64_t& bytes, int64_t& files, bool reset);

// Deletes every imported set of the desktop's JobsTable.dbf with its job folder (files whose
// names begin with "." are kept) and raises the table's pack marker. 1; -1 when the table
// cannot be queried, a job folder cannot be listed (nothing is deleted from that folder on,
// and no row), or a write failed.
QR_CATALOG_API int DeleteImportsUI();

// --- The desktop program's queries of backup sets ---
// Listings are cursors with one process-wide state each: a query call starts one, each read
// hands out one row, and the read after the last row answers 0.

// Starts the backup-set listing over the desktop's JobsTable.dbf with a dBASE filter and sort
// as given (fixed texts of the program: a caller's value goes through QueryBackupTableByUI).
// 0 it has a first row; -1 none; -740 the table is not open; -741 the filter or sort is not a
// valid expression. After a failure the next read answers -744.
QR_CATALOG_API int QueryBackupTableUI(const char* filter, const char* sort);
// The same for the live sets (special rows left out) whose `column` equals `value`: column
// "REC_ID", "SCRIPT_PTH", "BKPSET_PTH" or "LOG_PTH"; the value is quoted as a literal,
// whatever it holds. -741 for another column, or a value holding both quote characters.
QR_CATALOG_API int QueryBackupTableByUI(const char* column, const char* value, const char* sort);
// The listing's next row: 1 copied (every column; SCRIPT of an import is its set file's name);
// 0 past the last row (the next read starts at the first again); -744 the first move failed;
// -745 a next move failed.
QR_CATALOG_API int GetQueryResultsBackupUI(Backup& record);
// Every row of the desktop's JobsTable.dbf, deleted and special rows included: 0, or -290
// when the count cannot be read.
QR_CATALOG_API int GetNoRecordsBackupTableUI(int& count);
// One live set by FIND_BY: 0 by REC_ID (kept), 1 by BKPSET_PTH (any path, quoted as a
// literal); any other FIND_BY finds nothing. 1 found and filled; 0 none (record untouched);
// -1 the table is not open. GetBackupSet reads the engine's handle.
QR_CATALOG_API int GetBackupSetUI(Backup& record);
QR_CATALOG_API int GetBackupSet(Backup& record);
// Whether a live backup or restore is recorded (special rows are not jobs).
QR_CATALOG_API bool DoBackupsExist();
// MED_TYPE of job `recId`: 1, 0 no row, -1 the table is not open.
QR_CATALOG_API int GetMediaType(const char* recId, int& mediaType);
// BYTES and FILES of job `recId`, a deleted row too: 1, 0 no row (outputs untouched), -740.
QR_CATALOG_API int GetTotalFileSizeAndCount(const char* recId, uint64_t& bytes, uint64_t& files);
// The listing of the sets with a log, newest first: 0, -1 none, -740.
QR_CATALOG_API int QueryLogs();
// Its rows, counted from the first: 0, or -744.
QR_CATALOG_API int GetNoRecordsLogQuery(int& count);
// Its next row: SCRIPT, LOG_PTH, BKPSET_PTH and BKP_DATE into buffers of 241, 241, 241 and 15
// bytes (null: not wanted), and ACTIVITY. 1; 0 past the last row (the listing ends).
QR_CATALOG_API int GetQueryResultsLogs(char* script, char* logPath, char* setPath, char* date,
                                       int& activity);
// The listing of the distinct job scripts, by script path: 0, -1 none, -740.
QR_CATALOG_API int QueryScripts();
// The number of distinct script paths it will hand out: 0, -744, -745.
QR_CATALOG_API int GetNoRecordsScriptQuery(int& count);
// Its next script: SCRIPT and SCRIPT_PTH into buffers of 241 bytes, MED_TYPE, REC_ID into 9
// bytes. 1; 0 past the last (the listing ends).
QR_CATALOG_API int GetQueryResultsScripts(char* script, char* scriptPath, int& mediaType,
                                          char* recId);

// --- Deleting and changing backup sets ---
// A removed set's JobsTable.dbf rows and scheduler log rows are marked deleted (their pack
// markers raised), its links get DEL_IND 1, and its job folder goes last: only regular files
// directly in it, never through a symbolic link. Special rows are never removed or changed.

// Removes set `recId` through the desktop's (the engine's) JobsTable.dbf and closes the file
// index tables. 1; -1 the job folder cannot be opened (the rows are removed all the same), or
// `recId` is not a set's key (nothing changes); -740 the table is not open.
QR_CATALOG_API int DeleteRecIDUI(const char* recId);
QR_CATALOG_API int DeleteRecIDEngine(const char* recId);
// Removes every set of the backup-set listing; the listing ends. 0.
QR_CATALOG_API int DeleteBackupUI();
// The same, reporting the last set removed: its key (9 bytes), MED_TYPE, ACTIVITY, the volume
// recorded at its set file's folder (0 when none), FILES and BYTES. 0.
QR_CATALOG_API int DeleteBackupSetPathUI(char* recId, int& mediaType, int& activity,
                                         uint32_t& volId, int64_t& files, int64_t& bytes);
// Sets `column` ("REC_ID", "BKP_DATE", "SCRIPT", "SCRIPT_PTH", "BKPSET_PTH", "LOG_PTH") to
// `value` on every set of the backup-set listing, under one hold of the table's lock; the
// listing ends. 0; -1493 another column; before anything is locked: -1471, -1478, -1600
// (REC_ID too long, empty, or not a set's key), -1484, -1473, -1480 (BKP_DATE not digits, too
// long, empty), -1472, -1479 (a text above 242 characters, SCRIPT empty), -1554 (longer than
// its column); -280 the lock; -744, -745 a move; -1601, -284 a row's write; -283 the unlock.
// The lock is released in every case.
QR_CATALOG_API int ModifyBackupUI(const char* column, const char* value);

// --- The media view ---
// Cursors: a call while a cursor is not active starts it, each call hands out one row, and
// the call after the last answers 0 and ends it. Each walk is settled when it starts; the two
// volume walks pack the desktop's JobsTable.dbf first.

// With `types.all` set, each set (backups and imports holding files) with each volume it lies
// on: imports first, then by media family, volume number and newest first. Otherwise each
// volume of the flagged families with each backup on it, in volume order (no family flagged:
// nothing). 1 a row (the set's SCRIPT of a restore or import is its set file's name;
// VIEW_IDX_PTH is filled for the families other than tape; H_TREEITEM is not); 0 the end.
QR_CATALOG_API int DisplayMediaBackups(MediaTypes types, Backup& set, Media& volume);
// The sets recorded after `date` (14 digits) with their volumes, as the set-by-set view
// orders them. 1 a row, 0 the end.
QR_CATALOG_API int UpdateMediaBackups(Backup& set, Media& volume, const char* date);
// The imported sets in record order: 1 a row, 0 the end.
QR_CATALOG_API int DisplayImports(Backup& set);
// The imported sets recorded after `date`, newest first: REC_ID, BKP_DATE, BKPSET_PTH, BYTES,
// FILES and the set file's name as SCRIPT. 1 a row, 0 the end.
QR_CATALOG_API int UpdateMediaImports(const char* date, Backup& set);

// --- Volumes and their links ---

// How many live volumes have `volId` and `type`: 0, 1, or 2 for two or more.
QR_CATALOG_API int DoesVolumeExist(uint32_t volId, int type);
// 1 when a live volume's location equals `path` ignoring letter case, else 0. The type is
// not compared.
QR_CATALOG_API int DoesVolumeExistUI(const char* path, int type);
QR_CATALOG_API int DoesVolumeExist(const char* path, int type);
// Records a volume (MEDIA.DBF). 1; -280, -281, -282, -283; -1554 a number its column cannot
// hold; -1601 the VOL_ID is recorded already (the first row stays as it was).
QR_CATALOG_API int AddMediaRecord(Media& record);
QR_CATALOG_API int AddMediaRecordUI(Media& record);
// Fills `record` from the volume of its VOL_ID, or, when VOL_ID is 0, of its FILE_PTH
// (then VOL_ID is filled and FILE_PTH kept; otherwise FILE_PTH is filled, at most 99 bytes);
// BKP_COUNT is the number of the volume's links; H_TREEITEM is not filled. 1; 0 no such
// volume (record untouched); -1 MEDIA.DBF is not open.
QR_CATALOG_API int GetMediaVolume(Media& record);
QR_CATALOG_API int GetMediaVolumeUI(Media& record);
// The desktop program's tree-item handle of the volume with `type` and `volId`, or at
// `path`: 1 found (`hItem` set), 0 none, -1 MEDIA.DBF is not open.
QR_CATALOG_API int GetMediaHTreeItem(int type, uint32_t volId, uint32_t& hItem);
QR_CATALOG_API int GetMediaHTreeItem(int type, const char* path, uint32_t& hItem);
// Links a job to a volume (MEDBKP.DBF) and counts one more write on the volume. 1; -1 the
// volume is not recorded (the link is written all the same); -740 the tables are not open;
// -1471, -1478 REC_ID too long or empty; the link's write failures as AddMediaRecord's
// (-1601: the job is linked to that set of the volume already); the count's (the link stays).
QR_CATALOG_API int AddMedBkpRecord(Medbkp& record);
// Keeps the desktop program's tree-item handle of volume `volId`. 1 (also when no volume has
// it); 0 MEDIA.DBF is not open; -1554 a handle above 99999999; or a write failure.
QR_CATALOG_API int UpdateMediaHTreeItem(uint32_t volId, uint32_t hItem);

// Where the catalogue's warnings go (a number stored as the largest its column holds): to
// `handler`, one line each without its line end, or with null to the standard error stream.
// The handler runs inside a catalogue call and must not call the catalogue.
QR_CATALOG_API void SetCatalogWarningHandler(void (*handler)(const char* text));

// --- Deleting and renaming media ---
// A removed volume's MEDIA.DBF row and links are marked deleted (pack markers raised). Its
// sets that lie on no other live volume go as DeleteRecIDUI removes a set (the engine removes
// their folders, the desktop program leaves them empty); a set that also lies on another
// volume stays and loses the files stored on the removed one.

// Removes volume `volId`, or the volume at `path`, through the engine's JobsTable.dbf (the
// engine's file index is reopened afterwards) or the desktop's. 1; 0 no volume at the path;
// -740 the tables are not open; or a table's failure.
QR_CATALOG_API int DelMediaRecord(uint32_t volId);
QR_CATALOG_API int DelMediaRecord(const char* path);
QR_CATALOG_API int DelMediaRecordUI(uint32_t volId);
QR_CATALOG_API int DelMediaRecordUI(const char* path);
// Removes every volume of one family: disk (codes 0, 1, 5) when one of their flags is set, else
// tape (2, 3), else disc (4, 6, 7); with no flag set nothing is removed. Folders of removed
// sets go. 1; -1 MEDIA.DBF is not open; or a table's failure.
QR_CATALOG_API int DeleteMediaTypeUI(MediaTypes types);
// Moves the sets of the volume at `oldPath` with TYPE `type` to the volume recorded at
// `newPath`: their set paths name the new folder and their links the new volume. 1; -1 no such
// volume or no set on it, or no volume recorded at `newPath` (nothing changes); -1554 a moved
// set path would not fit its column (nothing changes); -740 the tables are not open; or a
// table's failure.
QR_CATALOG_API int ChangeMediaNameUI(const char* oldPath, const char* newPath, int type,
                                     bool unused);

// --- Per-job file index ---

// Open <dbDir><recId>\BKPFILES.DBF into the engine's (or the desktop's) handle and
// <dbDir><recId>\FileVersions.dbf into the shared handle, creating missing tables; `dbDir`
// ends with its separator. 0, or the first failure (-260, -270, code::bad_job_key).
QR_CATALOG_API int OpenVersionTablesEngine(const char* dbDir, const char* recId);
QR_CATALOG_API int OpenVersionTables(const char* dbDir, const char* recId);
// A new cursor over the engine's (or the desktop's) BKPFILES.DBF with a dBASE filter and
// sort (null or empty: none), on its first row. 1 a row matches, -1 none does, -740 no
// cursor (the table is not open), -741 the filter or sort is not a valid expression.
QR_CATALOG_API int QueryFilesTableEngine(const char* query, const char* sort);
QR_CATALOG_API int QueryFilesTableUI(const char* query, const char* sort);

// The hash kept in the HASH columns: over the path's bytes with a-z raised to A-Z, each byte
// taken as a signed 8-bit value; h = (h << 4) + c, and the top four bits folded back in.
// Below 2^28.
QR_CATALOG_API uint32_t PathHash(const char* path);

// Records a file or plug-in object of the engine's open job `recId`. `sizeTime` is the index
// line's fragment <file size="..." time="..."> (what cannot be read from it counts 0).
// 0 a file recorded under its folder; 1 a system-state object (fileType 4) or an item of
// another family recorded without a parent; -1 the file's folder is not recorded (nothing
// written); -740 the job's tables are not open; code::bad_job_key; or the failed step's code
// (-285 ... -295, -1456, -1551, -1553).
QR_CATALOG_API int AddFilesRecordEngine(const char* name, const char* path, const char* sizeTime,
                                        const char* recId, int& seq, uint32_t& offset, int& attrib,
                                        int& icon, int fileType);
// Records a drive, share root, folder or plug-in root; `timeText` is its time in decimal.
// 1 the path is recorded already (nothing written) or a root of family 4 or 5 was recorded;
// 0 a folder recorded; -1 its parent folder is not recorded (nothing written); -740;
// code::bad_job_key; or the failed step's code.
QR_CATALOG_API int AddDirRecordEngine(const char* name, const char* path, const char* recId,
                                      const char* timeText, int& attrib, uint32_t& offset,
                                      int& icon, int seq, int nonselect, int fileType);
// The engine may record its rows behind the job, on a thread of its own: `settle` (empty:
// none) returns once the rows it was handed so far are recorded. A file or folder recorded
// directly (by a plug-in) settles them first, so rows go in in the order they were made; the
// recording thread names itself with MarkRowsBehindThread, and its own rows do not wait.
// Setting another (or none) waits for a settle that is running.
QR_CATALOG_API void SetRowsBehindSettle(std::function<void()> settle);
QR_CATALOG_API void MarkRowsBehindThread();

// --- Browsing a backup set (the desktop program, on the tables OpenVersionTables opened) ---
// Listings hand out one entry per call: 1 an entry; 0 the end (the next call starts again);
// -1 nothing to list (no root, or `parent` not recorded); -740 the tables are not open. Names
// and paths come back whole. `size` is set for files only; `time` for every entry.

// The set's roots (families 0, 4, 5; the root "System State" named "System State On " and the
// job's computer), the first root followed by its subfolders.
QR_CATALOG_API int DisplayIndexLHTreeInit(const char* recId, std::string& name, std::string& path,
                                          int& isRoot, int& hasSubfolders, int& nonSelect,
                                          int& attrib, int& icon, int& fileType);
// The subfolders of `parent`, by name ignoring case.
QR_CATALOG_API int DisplayIndexLHTree(const char* recId, const char* parent, std::string& name,
                                      std::string& path, int& hasSubfolders, int& nonSelect,
                                      int& attrib, int& icon, int& fileType);
// The contents of the first root: folders first, then the other items, each by name.
QR_CATALOG_API int DisplayIndexRHTreeInit(const char* recId, std::string& name, std::string& path,
                                          int& isFolder, std::string& size, std::string& time,
                                          int& attrib, int& nonSelect, int& icon, int& fileType);
// The contents of `parent` ("System State On ..." stands for the system-state root).
QR_CATALOG_API int DisplayIndexRHTree(const char* recId, const char* parent, std::string& name,
                                      std::string& path, int& isFolder, std::string& size,
                                      std::string& time, int& attrib, int& nonSelect, int& icon,
                                      int& fileType);
// 1 when `path` is a folder of the set, else 0; -740.
QR_CATALOG_API int IsFolder(const char* path, const char* recId);
// 1 when `path` is the only item in its folder (a root never is), else 0; -740.
QR_CATALOG_API int IsOnlyChild(const char* path, const char* recId);
// The rows where the restore tree opens: each file-system root and, below a root or folder
// that cannot be selected, its children, in table order. The flags say whether the set has
// roots of families 4 and 5. 1 a row, 0 the end, -740. Nothing is written to the tables.
QR_CATALOG_API int GetCommonPaths(const char* recId, std::string& path, int& isFolder,
                                  int& nonSelect, int& hasFamily4Root, int& hasFamily5Root);

// --- Restore attributes, sizes and statistics (sizes are 64-bit) ---

// Where `path` of job `recId` lies and what it restores as; of family 0 with `fileSystemOnly`,
// else of the other families. `spare` is not touched. 1; -1 not recorded or not of that kind;
// -740.
QR_CATALOG_API int GetRestoreFileAttribs(const char* path, const char* recId, int& fileInd,
                                         uint32_t& offset, int& seq, uint64_t& size,
                                         std::string& time, int& spare, int& attrib, int& icon,
                                         int fileSystemOnly);
// Where a plug-in item's data lies (its path compared whole): 1; 0 not recorded (both 0); -1.
QR_CATALOG_API int GetPluginOffset(const char* path, uint32_t& offset, int& seq);
// The files of family 0 below the folder `path` and their bytes: 1; -1 not recorded; -740.
QR_CATALOG_API int GetTotalFileSizeAndCount(const char* path, const char* recId, uint64_t& files,
                                            uint64_t& bytes);
// The files of the families other than 0, 4 and 5: 1; -740.
QR_CATALOG_API int GetPluginTotalFileSizeAndCount(const char* recId, uint64_t& files,
                                                  uint64_t& bytes);
// One step of a count: the items of family `fileType` below `path` added to the outputs (with
// `reset` from zero) and, after each, to the running totals. A count stops at its next item
// once SetCalcToCancelled was called; `done` (set by the caller for its last step, or by a
// cancel) completes the count. 1 (also when cancelled); 0 the folder has no child of the
// family, or is not recorded; -1 the tables are not open.
QR_CATALOG_API int GetFileStatistics(const char* path, const char* recId, int64_t& bytes,
                                     int64_t& files, bool& done, int fileType, bool reset);
// The running totals and whether the count is complete; never waits for a count. 1.
QR_CATALOG_API int GetCurrentFileStatistics(int64_t& bytes, int64_t& files, bool& complete);
// Ask the count in progress to stop; mark the count complete. 1; neither waits.
QR_CATALOG_API int SetCalcToCancelled();
QR_CATALOG_API int SetCalcToComplete();
// The items of the program database (family 6) or of the system state (family 1) of job
// `recId`, added to the outputs (with `add` false from zero). 1; -1 the tables are not open.
QR_CATALOG_API int GetProgramDatabaseSizeForRestore(const char* recId, int64_t& bytes,
                                                    int64_t& files, bool add);
QR_CATALOG_API int GetSysStateSizeForRestore(const char* recId, int64_t& bytes, int64_t& files,
                                             bool add);
// The size of the program database on disk: its catalogue and schedule tables and job
// folders, not the desktop program's selection tables; added to the outputs (with `reset`
// from zero). 1.
QR_CATALOG_API int GetProgramDatabaseSize(int64_t& bytes, int64_t& files, bool reset);

// --- Changes handed to the service ---
// The shared tables are root's and written by the service alone: a member's desktop program
// reads them and hands its changes to the service, which checks who asks.

// A route hands `change` (catalog_records.h) to the service and waits for its answer:
// 0 when the service answered (change.RESULT is then the function's result, change.MEDIA the
// record as the function left it), -1620 when it refused the caller, -1621 when the change
// did not reach it.
using CatalogChangeRoute = int (*)(CatalogChange& change);
// With a route set (null: none), this process writes no table of the program database:
// OpenTablesUI and OpenVersionTables open their tables read-only (OpenTablesUI asks the
// service to make the tables it finds missing, OpenVersionTables none), the media view's
// walks pack nothing, and DeleteRecIDUI, DeleteBackupUI,
// DeleteBackupSetPathUI, ModifyBackupUI, DeleteImportsUI, AddMediaRecordUI, DelMediaRecordUI,
// DeleteMediaTypeUI, ChangeMediaNameUI and PackAndCompress check their arguments as before,
// then hand their change to the route and answer with its result: -1620 when the service
// refused it (nothing changed), -1621 when it did not reach the service. ModifyBackupUI hands
// over one change per set of the listing, in its order, and stops at the first failure (the
// sets before it stay changed). Set it before OpenTablesUI.
QR_CATALOG_API void SetCatalogChangeRoute(CatalogChangeRoute route);

// The service's side: makes `change` as its function would, on the tables of the database
// folder `dbDir` opened for it alone (apart from every other caller's tables and cursors in
// this process: a running job's go on untouched), and closes them again. `mayChangeSet` is
// asked about every set the change would remove or alter (by its key): one it refuses makes
// the whole change refused (-1620, nothing changes), except for DeleteImportsUI, which then
// removes only the imports it may. A ModifyBackupUI change names its set's row by REC_ID and
// BKP_DATE. An unknown ACTION is -1. Sets change.RESULT and gives it.
QR_CATALOG_API int ApplyCatalogChange(const char* dbDir, CatalogChange& change,
                                      const std::function<bool(const char* recId)>& mayChangeSet);

}  // namespace qr
