#pragma once
// Taking over an installation from before, where members wrote the service's folders (the
// catalogue in Data/, the job logs and history in logs/, the disc stages in Buffered/)
// themselves: at each start, what another user made there becomes the service's, rows and
// lines kept, and what no table or log can be is set aside. On a system the service took
// over already this finds everything as it should be and changes nothing.
//
// In the catalogue, a regular file of one name (a table, its index or memo) becomes root's,
// the group's to read (0640); a job's folder (named by eight lower-case hexadecimal digits)
// becomes root's, read by the user who made it and the administrators (reader_acl.h), and so
// does each file in it. In the logs folder a job's log (".txt") becomes root's, read by the
// user whose log it was; the history and the other lists become root's, the group's to read.
// In the stages' folder each job's stage stays its user's. Anything else another user made
// (a link, a named pipe, a socket, a device, a file with a second name, a folder where a file
// belongs) is renamed "<name>.set-aside" in its place, which only root may reach, and named.

#include <sys/types.h>

#include <string>
#include <vector>

namespace qr::service {

enum class service_folder { catalogue, logs, stages };

// Takes over what `folder` (a descriptor of the service's folder shown as `shown`, already
// root's) holds; `group` is the users' group. Each thing set aside, as a sentence naming it.
std::vector<std::string> take_over_folder(int folder, const std::string& shown,
                                          service_folder kind, gid_t group);

// Sets the entry `name` of `folder` (shown as `shown`) aside as above, whatever it is: the
// sentence naming it, "" when nothing stands there.
std::string set_aside_entry(int folder, const std::string& name, const std::string& shown);

}  // namespace qr::service
