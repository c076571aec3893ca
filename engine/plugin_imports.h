#pragma once
// What a bundle plug-in takes from the engine of the process that loads it (qrkernel exports
// them). The plug-in library leaves these names unresolved; the dynamic loader binds them to
// the engine library, which the service has loaded before it loads any plug-in. The transport's
// callback slots hold ids of the engine's own callback table, so only the engine can call them: the
// plug-in goes through these functions for every callback.

#include <cstdint>

#include "engine/bundle/transport_record.h"
#include "engine/job_state.h"
#include "control/control_records.h"

extern "C" {

// The transport's callback slots: nested backup, sequence number, data offset, index record,
// message line. An empty slot does nothing and answers 0.
void QrTransportNestedBackup(qr::bundle::BUNDLE_TRANSPORT_S* t, const char* item);
int QrTransportSequence(qr::bundle::BUNDLE_TRANSPORT_S* t);
int64_t QrTransportDataOffset(qr::bundle::BUNDLE_TRANSPORT_S* t);
void QrTransportIndexLine(qr::bundle::BUNDLE_TRANSPORT_S* t, const char* line, const char* name);
void QrTransportMessageLine(int level, qr::bundle::BUNDLE_TRANSPORT_S* t, const char* line);
// A progress message of the transport's operation: the operation's word ("Backup: ",
// "Restore: " ...) goes in front, as for the engine's own bundles.
void QrTransportMessage(qr::bundle::BUNDLE_TRANSPORT_S* t, const char* text);

// Storing the file the transport's item path names as one item of the set, and writing back
// or comparing the item the stream has just found; both answer 0.
int QrBackupFile(qr::bundle::BUNDLE_TRANSPORT_S* t, const char* bundle_name, int force);
int QrRestoreFile(qr::bundle::BUNDLE_TRANSPORT_S* t, const char* bundle_name);

// The shared job state (stop flags, iSysState, jobstat) and the running job's request.
qr::engine::job_state* QrJobState();
int QrJobGetInfo(_QR_JOBINFO* request);
}
