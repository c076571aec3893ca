// The control records are a wire format: every field's offset and size, and every record's
// size and alignment, as clients compiled elsewhere expect them.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "control/control_records.h"

namespace {

// One row of a layout table: where the compiler put a field and how large it made it, beside the
// place and size the wire format fixes. The name is carried along so that a failed check says
// which field moved.
struct field_place {
  std::string name;
  size_t offset;
  size_t size;
  size_t expected_offset;
  size_t expected_size;
};

// Name, offset and size all come from the same two macro arguments, so a row cannot name one field
// and measure another. PLACE(_QR_STATUS, QueueCount, 8, 4) gives the name "_QR_STATUS.QueueCount",
// the measured offset and size, and then the expected 8 and 4.
#define PLACE(record, field, offset, size) \
  field_place{#record "." #field, offsetof(record, field), sizeof(record::field), offset, size}

// The checks are EXPECT and not ASSERT, so the loop goes on after a mismatch and one run lists
// each field that moved. A field that grows usually shows up with all those behind it; the first
// one reported is the place to look.
void expect_places(const std::vector<field_place>& places) {
  for (const field_place& p : places) {
    EXPECT_EQ(p.offset, p.expected_offset) << p.name;
    EXPECT_EQ(p.size, p.expected_size) << p.name;
  }
}

// The sizes catch what the field tables cannot: a field added at the end, or a change in the
// padding there. A new field in a record therefore needs a new row in its table and a new size
// here, and it breaks clients that were built with the old size.
TEST(ControlRecords, RecordSizesAndAlignment) {
  EXPECT_EQ(sizeof(_QR_ENVIRONMENT), 788u);
  EXPECT_EQ(sizeof(_QR_DEVICES), 20552u);
  EXPECT_EQ(alignof(_QR_DEVICES), 8u);
  EXPECT_EQ(sizeof(_QR_PLUGINS), 5204u);
  // The last field, curtask, ends at 952 + 4 = 956; four bytes of padding bring the size to 960, a
  // multiple of the alignment of 8.
  EXPECT_EQ(sizeof(_QR_JOBSTATUS), 960u);
  EXPECT_EQ(alignof(_QR_JOBSTATUS), 8u);
  EXPECT_EQ(sizeof(_QR_JOBINFO), 592u);
  EXPECT_EQ(alignof(_QR_JOBINFO), 4u);
  EXPECT_EQ(sizeof(_QR_STATUS), 24u);
  EXPECT_EQ(sizeof(_QRCD_STATUS), 120u);
  EXPECT_EQ(sizeof(_QR_SCH_REC), 500u);
  EXPECT_EQ(sizeof(_QR_SCH_QUEUE), 320u);
  EXPECT_EQ(sizeof(_QR_SCH_SETTINGS), 424u);
  EXPECT_EQ(sizeof(_QR_EMAIL_INFO), 1796u);
  EXPECT_EQ(alignof(_QR_EMAIL_INFO), 4u);
}

TEST(ControlRecords, EnvironmentPlugInsStatusAndDiscStatus) {
  // These four records have no gaps: each field starts where the one before it ends, as in 4 +
  // 1000 = 1004 for the id of _QR_PLUGINS. pMsgProc and hook take 4 bytes each, so neither can
  // become a native pointer in a 64-bit build without changing the record.
  expect_places({
      PLACE(_QR_ENVIRONMENT, machineName, 0, 260),
      PLACE(_QR_ENVIRONMENT, homeDir, 260, 260),
      PLACE(_QR_ENVIRONMENT, dbDir, 520, 260),
      PLACE(_QR_ENVIRONMENT, pMsgProc, 780, 4),
      PLACE(_QR_ENVIRONMENT, hook, 784, 4),
      PLACE(_QR_PLUGINS, numplugins, 0, 4),
      PLACE(_QR_PLUGINS, name, 4, 1000),
      PLACE(_QR_PLUGINS, id, 1004, 1000),
      PLACE(_QR_PLUGINS, opts, 2004, 3200),
      PLACE(_QR_STATUS, JobInProgress, 0, 4),
      PLACE(_QR_STATUS, ProgressDialogOpen, 4, 4),
      PLACE(_QR_STATUS, QueueCount, 8, 4),
      PLACE(_QR_STATUS, SchedulerEnabled, 12, 4),
      PLACE(_QR_STATUS, tPriority, 16, 4),
      PLACE(_QR_STATUS, pPriority, 20, 4),
      PLACE(_QRCD_STATUS, status, 0, 100),
      PLACE(_QRCD_STATUS, trackStatus, 100, 4),
      PLACE(_QRCD_STATUS, writeStatus, 104, 4),
      PLACE(_QRCD_STATUS, cacheStatus, 108, 4),
      PLACE(_QRCD_STATUS, LastWriteStatus, 112, 4),
      PLACE(_QRCD_STATUS, percentComplete, 116, 4),
  });
}

TEST(ControlRecords, DeviceList) {
  // One gap only: caps ends at 3332 + 6400 = 9732, and totspace starts at 9736, the next multiple
  // of 8. Packing the record would close the gap and move totspace and all the fields behind it by
  // four bytes.
  expect_places({
      PLACE(_QR_DEVICES, numdevices, 0, 4),
      PLACE(_QR_DEVICES, devtype, 4, 128),
      PLACE(_QR_DEVICES, name, 132, 3200),
      PLACE(_QR_DEVICES, caps, 3332, 6400),
      PLACE(_QR_DEVICES, totspace, 9736, 256),
      PLACE(_QR_DEVICES, freespace, 9992, 256),
      PLACE(_QR_DEVICES, burnproof, 10248, 128),
      PLACE(_QR_DEVICES, maxspeed, 10376, 256),
      PLACE(_QR_DEVICES, dwMaxSpeed, 10632, 128),
      PLACE(_QR_DEVICES, bIsDVDspeed, 10760, 128),
      PLACE(_QR_DEVICES, id, 10888, 128),
      PLACE(_QR_DEVICES, lun, 11016, 128),
      PLACE(_QR_DEVICES, bus, 11144, 128),
      PLACE(_QR_DEVICES, slots, 11272, 128),
      PLACE(_QR_DEVICES, volume, 11400, 1600),
      PLACE(_QR_DEVICES, serial, 13000, 128),
      PLACE(_QR_DEVICES, filesys, 13128, 1024),
      PLACE(_QR_DEVICES, model, 14152, 3200),
      PLACE(_QR_DEVICES, manuf, 17352, 3200),
  });
}

TEST(ControlRecords, JobStatusAndJobRequest) {
  // In the job status, filename ends at 660 and files_selected starts at 664, and starttime ends
  // at 940 and mindisk starts at 944; both gaps bring an 8-byte field to a multiple of 8. In the
  // job request, cjobid ends at 564 + 9 = 573, and three bytes of padding put showProgress at 576.
  expect_places({
      PLACE(_QR_JOBSTATUS, task, 0, 40),
      PLACE(_QR_JOBSTATUS, status, 40, 100),
      PLACE(_QR_JOBSTATUS, foldername, 140, 260),
      PLACE(_QR_JOBSTATUS, filename, 400, 260),
      PLACE(_QR_JOBSTATUS, files_selected, 664, 8),
      PLACE(_QR_JOBSTATUS, files_finished, 672, 8),
      PLACE(_QR_JOBSTATUS, bytes_selected, 680, 8),
      PLACE(_QR_JOBSTATUS, bytes_finished, 688, 8),
      PLACE(_QR_JOBSTATUS, files_processed, 696, 8),
      PLACE(_QR_JOBSTATUS, bytes_processed, 704, 8),
      PLACE(_QR_JOBSTATUS, filesize, 712, 8),
      PLACE(_QR_JOBSTATUS, transfer_rate, 720, 8),
      PLACE(_QR_JOBSTATUS, scanComplete, 728, 4),
      PLACE(_QR_JOBSTATUS, jobComplete, 732, 4),
      PLACE(_QR_JOBSTATUS, device, 736, 100),
      PLACE(_QR_JOBSTATUS, altdevice, 836, 100),
      PLACE(_QR_JOBSTATUS, starttime, 936, 4),
      PLACE(_QR_JOBSTATUS, mindisk, 944, 8),
      PLACE(_QR_JOBSTATUS, curtask, 952, 4),
      PLACE(_QR_JOBINFO, activity, 0, 40),
      PLACE(_QR_JOBINFO, xmlfile, 40, 260),
      PLACE(_QR_JOBINFO, scriptpath, 300, 260),
      PLACE(_QR_JOBINFO, ljobid, 560, 4),
      PLACE(_QR_JOBINFO, cjobid, 564, 9),
      PLACE(_QR_JOBINFO, showProgress, 576, 4),
      PLACE(_QR_JOBINFO, pMsgProc, 580, 4),
      PLACE(_QR_JOBINFO, hJobThread, 584, 4),
      PLACE(_QR_JOBINFO, bSchedOverwrite, 588, 4),
  });
}

TEST(ControlRecords, ScheduleRecords) {
  // Texts of odd lengths leave small gaps before the 4-byte fields: RecID ends at 382 and
  // TimeBetweenBackups starts at 384, and strDate ends at 489 and bOverwrite starts at 492. The
  // record id has 10 bytes in _QR_SCH_REC but 9 in the queue and settings records, so code that
  // copies it from one to another must keep to the size of its target.
  expect_places({
      PLACE(_QR_SCH_REC, action, 0, 4),
      PLACE(_QR_SCH_REC, RecType, 4, 4),
      PLACE(_QR_SCH_REC, scriptpath, 8, 260),
      PLACE(_QR_SCH_REC, SchName, 268, 100),
      PLACE(_QR_SCH_REC, StartDate, 368, 4),
      PLACE(_QR_SCH_REC, RecID, 372, 10),
      PLACE(_QR_SCH_REC, TimeBetweenBackups, 384, 4),
      PLACE(_QR_SCH_REC, DayofWeek, 388, 28),
      PLACE(_QR_SCH_REC, DayOfMonth, 416, 4),
      PLACE(_QR_SCH_REC, OneTimeInd, 420, 4),
      PLACE(_QR_SCH_REC, RetCode, 424, 4),
      PLACE(_QR_SCH_REC, status, 428, 4),
      PLACE(_QR_SCH_REC, NewRecID, 432, 10),
      PLACE(_QR_SCH_REC, SortColumn, 444, 4),
      PLACE(_QR_SCH_REC, SortAscendInd, 448, 4),
      PLACE(_QR_SCH_REC, strLastRun, 452, 17),
      PLACE(_QR_SCH_REC, strDate, 469, 20),
      PLACE(_QR_SCH_REC, bOverwrite, 492, 4),
      PLACE(_QR_SCH_REC, iQuorvigilInd, 496, 4),
      PLACE(_QR_SCH_QUEUE, strScheduleName, 0, 243),
      PLACE(_QR_SCH_QUEUE, strLastRun, 243, 17),
      PLACE(_QR_SCH_QUEUE, strNextRun, 260, 17),
      PLACE(_QR_SCH_QUEUE, iStatus, 280, 4),
      PLACE(_QR_SCH_QUEUE, strRecID, 284, 9),
      PLACE(_QR_SCH_QUEUE, RetCode, 296, 4),
      PLACE(_QR_SCH_QUEUE, iChangeInd, 300, 4),
      PLACE(_QR_SCH_QUEUE, iCheckForChangesInd, 304, 4),
      PLACE(_QR_SCH_QUEUE, iLastStatus, 308, 4),
      PLACE(_QR_SCH_QUEUE, iRecType, 312, 4),
      PLACE(_QR_SCH_QUEUE, iAction, 316, 4),
      PLACE(_QR_SCH_SETTINGS, strRecID, 0, 9),
      PLACE(_QR_SCH_SETTINGS, strScriptPath, 9, 260),
      PLACE(_QR_SCH_SETTINGS, iRecType, 272, 4),
      PLACE(_QR_SCH_SETTINGS, strSchName, 276, 100),
      PLACE(_QR_SCH_SETTINGS, lNextRunDate, 376, 4),
      PLACE(_QR_SCH_SETTINGS, iTimeBetweenBackups, 380, 4),
      PLACE(_QR_SCH_SETTINGS, iDayOfWeek, 384, 28),
      PLACE(_QR_SCH_SETTINGS, iDayOfMonth, 412, 4),
      PLACE(_QR_SCH_SETTINGS, RetCode, 416, 4),
      PLACE(_QR_SCH_SETTINGS, bOverwrite, 420, 4),
  });
}

TEST(ControlRecords, MailSettingsTextsFollowWithoutGaps) {
  // The ten texts lie end to end, since character arrays need no alignment: 0 + 21 = 21, 21 + 21 =
  // 42, 42 + 260 = 302. The last one, strSubject, ends at 1517 + 260 = 1777, so three bytes of
  // padding come before iAuthState at 1780.
  expect_places({
      PLACE(_QR_EMAIL_INFO, strUserName, 0, 21),
      PLACE(_QR_EMAIL_INFO, strPasswd, 21, 21),
      PLACE(_QR_EMAIL_INFO, strBody, 42, 260),
      PLACE(_QR_EMAIL_INFO, strSender, 302, 75),
      PLACE(_QR_EMAIL_INFO, strSenderAddr, 377, 260),
      PLACE(_QR_EMAIL_INFO, strRecipAddr, 637, 260),
      PLACE(_QR_EMAIL_INFO, strRecipCC, 897, 260),
      PLACE(_QR_EMAIL_INFO, strAttachment, 1157, 260),
      PLACE(_QR_EMAIL_INFO, strServer, 1417, 100),
      PLACE(_QR_EMAIL_INFO, strSubject, 1517, 260),
      PLACE(_QR_EMAIL_INFO, iAuthState, 1780, 4),
      PLACE(_QR_EMAIL_INFO, iRetry, 1784, 4),
      PLACE(_QR_EMAIL_INFO, iTimeInt, 1788, 4),
      PLACE(_QR_EMAIL_INFO, bSendMail, 1792, 4),
  });
}

}  // namespace
