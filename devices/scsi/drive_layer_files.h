#pragma once
// The files the drive layer reads and writes of its own accord, without a user naming them: the
// parameter file and "dbg.txt" (regparm.h), the drive tables (tape_tables.h) and the SCSI trace
// (scsi_trace.h). Whoever could write one of them would decide what the layer does in the
// process that reads it: where its trace goes, which drives it knows. In the service that is
// root, and the program folder is shared with the members of the system's group, so each file
// is taken only as platform/fs/trusted_file.h says: root's (or, in a user's own program, the
// user's), reached with no link, never blocking, of one name, written by its owner alone.
//
// Nothing here depends on the working folder of a process of root's: a path that would be taken
// from it names no file there.

#include <cstdio>
#include <string>

#include "platform/fs/guarded_open.h"

namespace qr {

// Whether the process (or the calling thread, when it took a user's identity) acts as root.
bool acting_as_root();

// The host path of a Windows path (roots allowed); empty when it lies on no drive of the drive
// map, or when it is relative and the process acts as root.
std::string drive_layer_host_path(const std::string& windows_path);

// Opens a configuration file named by a Windows path for reading ("rb"); null with why
// (`missing` when there is none, or when the path names no file).
FILE* open_drive_configuration(const std::string& windows_path, fs::guard_result& why);

// The host path of a trace file named by a host path (the environment or the parameter file
// name it so): a relative name lies in the current folder, but in the program folder for a
// process of root's, whose trace lies only where root alone writes.
std::string trace_host_path(const std::string& name);

// Appends the text to a trace file named by a host path, as trusted_file.h opens it, creating
// it when `create`; false when it was not written (no such file, or one not to be trusted).
bool append_to_trace(const std::string& host_path, const std::string& text, bool create);

}  // namespace qr
