#pragma once
// QrCatalog: the catalogue of every job, volume and backed-up file version, kept in xBase
// tables of the program database folder and shared as files by the engine (in the service)
// and the desktop program, each through its own functions and its own open tables. The
// records that cross these functions are in catalog/catalog_records.h, the result codes in
// catalog/catalog_codes.h.
//
// Folders are Windows paths in UTF-8 ("C:\Program Files\Quorkeeper\data", or beginning with a
// root such as "~x/"), mapped to the host through the drive map. Job keys are one to eight
// lower-case hexadecimal digits or one of the special keys (catalog/job_key.h); any other key
// is refused with code::bad_job_key, so no key names a folder outside the database folder.
//
// Every function may be called from any thread; calls are serialised within the process.
// Nothing here ends the process: failures are the negative codes each function lists.

#include <cstdint>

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

}  // namespace qr
