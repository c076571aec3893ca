#pragma once
// Starting another program from a desktop program: by absolute path with an argument vector,
// never through a shell or a PATH search, detached so that it outlives its starter.
//
// The started program is a grandchild: the intermediate child that forks it is reaped at
// once, so the program is adopted by init (or the nearest subreaper) and never lingers as a
// zombie of the starter. It runs in a session of its own, with standard input, output and
// error inherited and no other descriptor, and an empty signal mask.

#include <string>
#include <vector>

namespace qr::proc {

// Starts `program` (an absolute path) with argv[0] = `program` and then `args`. Returns the
// started program's pid, or -1 when the path is not absolute or the program could not be
// executed.
int start_detached(const std::string& program, const std::vector<std::string>& args);

// Opens `path` with the user's viewer: xdg-open, or the program that the environment variable
// QR_VIEWER names (an absolute path; tests put a recorder there), with `path` as its only
// argument (a relative name that starts with a dash is given as "./name"). 0 when the viewer started, -1 otherwise.
int open_with_viewer(const std::string& path);

}  // namespace qr::proc
