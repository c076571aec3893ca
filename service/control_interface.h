#pragma once
// The control interface as the service serves it: its methods in their fixed order and the
// event interface through which a client registers its prompt sink (names in control/).

#include <string>
#include <vector>

#include "control/bus_names.h"
#include "control/interface_methods.h"

namespace qr::host {

using control::bus_name;
using control::control_interface;
using control::events_interface;
using control::monitor_caller_tag;
using control::object_path;
using control::sink_interface;
using control::startup_caller_tag;

using control::control_methods;
using control::event_methods;

// Whether a disc method changes a drive, its disc or the image being built (never while a job
// runs).
bool changes_a_drive(const std::string& member);
// The methods that open or read a file their caller names (a set file, an item for a disc
// image, a schedule's script), within a call's bound (named_reads.h).
std::vector<std::string> named_file_readers();

}  // namespace qr::host
