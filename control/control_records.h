#pragma once
// The records of the control interface. They cross process boundaries by value (the desktop
// program, the tray monitor and the scheduler exchange them with the service, and the engine
// copies them whole), so their layouts are a wire format: every field sits at a fixed offset
// and the sizes below never change. `long` and `unsigned long` of the interface are 32 bits
// here (int32_t, uint32_t); "hyper" is int64_t. Texts are zero-terminated inside their arrays.
//
// Handles and addresses that the interface carried in `long` fields (the caller's access
// token, the prompt procedure, thread handles) are 32-bit ids into tables their owners keep.

#include <cstddef>
#include <cstdint>

// Passed to Open.
struct _QR_ENVIRONMENT {
  char machineName[260];  // the caller's computer name; not read by the server
  char homeDir[260];      // the caller's program folder: becomes the engine's home folder
  char dbDir[260];        // the caller's program database folder; not read by the server
  int32_t pMsgProc;       // caller tag (start-up caller, monitor, or anything else)
  int32_t hook;           // the tray monitor's window value; kept, not used
};

// The device list: 32 entries, each field an array over the entries. name[31] and id[31]
// double as the command area of a request ("QuorDev Refresh", "Device Refresh" of id[31]).
struct _QR_DEVICES {
  int32_t numdevices;
  int32_t devtype[32];
  char name[32][100];
  int32_t caps[32][50];
  int64_t totspace[32];
  int64_t freespace[32];
  int32_t burnproof[32];
  double maxspeed[32];
  uint32_t dwMaxSpeed[32];
  int32_t bIsDVDspeed[32];
  int32_t id[32];
  int32_t lun[32];
  int32_t bus[32];
  int32_t slots[32];
  char volume[32][50];
  uint32_t serial[32];
  char filesys[32][32];
  char model[32][100];
  char manuf[32][100];
};

// The bound plug-ins.
struct _QR_PLUGINS {
  int32_t numplugins;  // at most 50
  char name[50][20];   // tag prefix, such as "$sys$"
  char id[50][20];     // full tag
  char opts[50][64];   // option bytes
};

// The live status of the running job.
struct _QR_JOBSTATUS {
  char task[40];
  char status[100];
  char foldername[260];
  char filename[260];
  int64_t files_selected;
  int64_t files_finished;
  int64_t bytes_selected;
  int64_t bytes_finished;
  int64_t files_processed;
  int64_t bytes_processed;
  int64_t filesize;
  int64_t transfer_rate;
  int32_t scanComplete;
  int32_t jobComplete;  // outcome: 1 completed, 2 with errors, 3 restart needed, 4 aborted
  char device[100];
  char altdevice[100];
  int32_t starttime;  // seconds since 1970
  int64_t mindisk;
  int32_t curtask;  // 1 backup, 2 verify, 3 restore, 4 import
};

// The job request; the engine keeps a copy of the running job's.
struct _QR_JOBINFO {
  char activity[40];
  char xmlfile[260];     // the run copy of the script: "~x/" + job key + ".xml"
  char scriptpath[260];  // the saved job file, or a device URL or set file for import and DR
  int32_t ljobid;        // handle of the caller's identity (platform/security)
  char cjobid[9];        // the job key, written back by the engine
  int32_t showProgress;
  int32_t pMsgProc;  // id of the prompt procedure
  int32_t hJobThread;
  int32_t bSchedOverwrite;
};

struct _QR_STATUS {
  int32_t JobInProgress;
  int32_t ProgressDialogOpen;
  int32_t QueueCount;
  int32_t SchedulerEnabled;
  int32_t tPriority;
  int32_t pPriority;
};

// The disc library's status.
struct _QRCD_STATUS {
  char status[100];
  int32_t trackStatus;
  int32_t writeStatus;
  int32_t cacheStatus;
  int32_t LastWriteStatus;  // 0 none yet, 3 cancelled, 4 completed, 5 error
  int32_t percentComplete;
};

// A schedule change or query (SchUpdate).
struct _QR_SCH_REC {
  int32_t action;
  int32_t RecType;
  char scriptpath[260];
  char SchName[100];
  int32_t StartDate;
  char RecID[10];
  int32_t TimeBetweenBackups;
  int32_t DayofWeek[7];  // Sunday first
  int32_t DayOfMonth;
  int32_t OneTimeInd;
  int32_t RetCode;
  int32_t status;
  char NewRecID[10];
  int32_t SortColumn;
  int32_t SortAscendInd;
  char strLastRun[17];
  char strDate[20];
  int32_t bOverwrite;
  int32_t iQuorvigilInd;
};

// _QR_SCH_REC::action: what SchUpdate does.
namespace schedule_action {
inline constexpr int32_t add = 0;
inline constexpr int32_t modify = 1;
inline constexpr int32_t remove = 2;
inline constexpr int32_t status = 3;  // pause, release or run now (status)
inline constexpr int32_t sort = 4;
inline constexpr int32_t delete_logs = 5;        // every log row of the schedule SchName
inline constexpr int32_t delete_log_row = 6;     // the row of SchName at strDate
inline constexpr int32_t delete_log_of_job = 7;  // the rows of the job RecID
inline constexpr int32_t find_log_job = 8;       // the job of SchName's row at strDate
}  // namespace schedule_action

// One row of a schedule or log listing (SchDisplayQueue).
struct _QR_SCH_QUEUE {
  char strScheduleName[243];
  char strLastRun[17];  // YYYYMMDDHH:MM:00
  char strNextRun[17];
  int32_t iStatus;
  char strRecID[9];
  int32_t RetCode;
  int32_t iChangeInd;
  int32_t iCheckForChangesInd;
  int32_t iLastStatus;
  int32_t iRecType;
  int32_t iAction;
};

// One schedule's settings (SchGetSettings).
struct _QR_SCH_SETTINGS {
  char strRecID[9];
  char strScriptPath[260];
  int32_t iRecType;  // the table's REC_TYPE minus 1: 0 daily, 1 hourly, 2 monthly, 3 once, 4 weekly
  char strSchName[100];
  int32_t lNextRunDate;
  int32_t iTimeBetweenBackups;
  int32_t iDayOfWeek[7];
  int32_t iDayOfMonth;
  int32_t RetCode;
  int32_t bOverwrite;
};

// The current job's mail settings. The texts follow one another without gaps.
struct _QR_EMAIL_INFO {
  char strUserName[21];
  char strPasswd[21];  // never handed to a client: the engine blanks it in every copy out
  char strBody[260];
  char strSender[75];
  char strSenderAddr[260];
  char strRecipAddr[260];
  char strRecipCC[260];
  char strAttachment[260];
  char strServer[100];
  char strSubject[260];
  int32_t iAuthState;
  int32_t iRetry;
  int32_t iTimeInt;
  int32_t bSendMail;
};

static_assert(sizeof(_QR_ENVIRONMENT) == 788);
static_assert(sizeof(_QR_DEVICES) == 20552 && alignof(_QR_DEVICES) == 8);
static_assert(sizeof(_QR_PLUGINS) == 5204);
static_assert(sizeof(_QR_JOBSTATUS) == 960 && alignof(_QR_JOBSTATUS) == 8);
static_assert(sizeof(_QR_JOBINFO) == 592);
static_assert(sizeof(_QR_STATUS) == 24);
static_assert(sizeof(_QRCD_STATUS) == 120);
static_assert(sizeof(_QR_SCH_REC) == 500);
static_assert(sizeof(_QR_SCH_QUEUE) == 320);
static_assert(sizeof(_QR_SCH_SETTINGS) == 424);
static_assert(sizeof(_QR_EMAIL_INFO) == 1796);
