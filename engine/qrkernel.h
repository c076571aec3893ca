#pragma once
// The engine library as its host sees it: plain functions that return an int and copy whole
// records by value, the per-process texts the host fills, and the shared job state.
//
// Results (engine_codes.h): 0 success; -1 the engine is not initialised (every function but
// QrOpen, QrIsDrCompatible, QrIsKeyCorrect, QrGetBackupSetID and fnQrkernel tests that), or a
// set file that cannot be opened; 3 a job is already running. The caller supplies storage of
// the full record size for every record pointer.
//
// The functions may be called from several threads at once. Files the caller names (set
// files) are opened with the calling thread's identity: the host takes its client's identity
// first.

#include <cstdint>

#include "engine/job_state.h"
#include "control/control_records.h"

#define QR_KERNEL_API __attribute__((visibility("default")))

extern "C" {

// Per-process texts. The host fills pgmversion and pgmtitle at start-up and rundir (its home
// folder) when a client opens the control interface; atimekey is the running job's key.
QR_KERNEL_API extern char atimekey[9];
QR_KERNEL_API extern char pgmversion[20];
QR_KERNEL_API extern char pgmtitle[100];
QR_KERNEL_API extern char rundir[1024];
QR_KERNEL_API extern int nQrkernel;

// The job state shared by every process that loads the library (job_state.h). The host sets
// gInitialized after QrInit and after creating the completion events.
QR_KERNEL_API qr::engine::job_state* QrJobState();

// Engine start-up, once per host process: the catalogue, the path roots, the plug-in list.
// The window handle is not used; the result carries no status.
QR_KERNEL_API int QrInit(void* window);
// The library's handle, for QrClose.
QR_KERNEL_API void* QrOpen();
// -1 not initialised, 1 no handle kept, 2 another handle; else unbinds the plug-ins, 0.
QR_KERNEL_API int QrClose(void* handle);

// Starts a job: -1, 3 while a job runs (or the last one is still cleaning up), else 0 with
// the job key written into `cjobid`.
QR_KERNEL_API int QrJobStart(_QR_JOBINFO* request);
// 0 stop now, 1 stop after the current file, 2 pause, 3 resume; -1, else 0.
QR_KERNEL_API int QrJobStop(int mode);
QR_KERNEL_API int QrJobGetStatus(_QR_JOBSTATUS* status);
QR_KERNEL_API int QrJobSetStatus(_QR_JOBSTATUS* status);
QR_KERNEL_API int QrJobGetInfo(_QR_JOBINFO* request);
// Fills JobInProgress, QueueCount (0) and SchedulerEnabled (0); the rest stays the caller's.
QR_KERNEL_API int QrGetStatus(_QR_STATUS* status);
// Refreshes the list as name[31] asks ("QuorDev Refresh", "Device Refresh" of id[31]) and
// copies it out.
QR_KERNEL_API int QrGetDevices(_QR_DEVICES* devices);
// The current job's mail settings; the password field is always empty.
QR_KERNEL_API int QrGetEmailInfo(_QR_EMAIL_INFO* mail);
QR_KERNEL_API int QrPluginQuery(_QR_PLUGINS* plugins);

// Readers of a set file's volume header. -1 when the file cannot be opened, else 0 with:
// whether the set was written for disaster recovery; whether the password opens the set;
// the set's id text (at least 9 bytes of storage) and number (-1 too when there is no id).
QR_KERNEL_API int QrIsDrCompatible(unsigned char* set_path, int* result);
QR_KERNEL_API int QrIsKeyCorrect(unsigned char* set_path, unsigned char* password, int* result);
QR_KERNEL_API int QrGetBackupSetID(char* set_path, char* id_text, int32_t* id_number);

// Sets the job's activity, script path and key without starting anything: -1, else 0.
QR_KERNEL_API int EngineExec(const char* activity, const char* script_path);
// 42.
QR_KERNEL_API int fnQrkernel();

}  // extern "C"
