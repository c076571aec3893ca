#pragma once
// Taking over an installation from before, where members wrote the service's folders (the
// catalogue in Data/, the job logs and history in logs/, the disc stages in Buffered/)
// themselves: at each start, what another user made there becomes the service's, rows and
// lines kept, and what no table or log can be is set aside. On a system the service took
// over already this finds everything as it should be and changes nothing.
//
// In the catalogue, a table, its index or memo (a regular file of one name) becomes root's,
// the group's to read (0640); a job's folder (named by eight lower-case hexadecimal digits)
// becomes root's, read by the job's user as the service recorded it (job_user_lookup) and the
// administrators (reader_acl.h), and so does each table in it. In the logs folder a job's log
// (".txt") becomes root's, read by the user whose log it was; the history and the other lists
// become root's, the group's to read. A file another user could write is not changed in
// place: a new file of root's with its bytes is renamed over it, so that no descriptor opened
// on it before writes what is now root's. In the stages' folder each job's stage stays its
// user's. Anything else another user made (a file that is no table, list or log, a link, a
// named pipe, a socket, a device, a file with a second name, a folder where a file belongs)
// is renamed "<name>.set-aside" in its place, which then is root's, and named; a
// "<name>.set-aside" that is not root's is no set-aside entry of the service's, and is set
// aside in turn.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr::service {

enum class service_folder { catalogue, logs, stages };

// The user a job key's job ran as, as the service recorded it where only root writes; nothing
// when no record says. Without a lookup (or a record) a job folder is read by the
// administrators alone, never by whoever happens to own it.
using job_user_lookup = std::function<std::optional<uid_t>(std::string_view key)>;
void set_job_user_lookup(job_user_lookup lookup);

// Takes over what `folder` (a descriptor of the service's folder shown as `shown`, already
// root's) holds; `group` is the users' group. Each thing set aside, as a sentence naming it.
std::vector<std::string> take_over_folder(int folder, const std::string& shown,
                                          service_folder kind, gid_t group);

// Whether what is set aside becomes root's. Only in a folder that members cannot write to: in
// one they can, its maker may give it more names (a hard link) or make it a set-group-ID
// folder meanwhile, and root's chown would hand her a file of root's at any name she chose, or
// a folder in which what she makes is root's group's.
enum class aside_owner { root, maker };

// Sets the entry `name` of `folder` (shown as `shown`) aside as above, whatever it is: the
// sentence naming it, "" when nothing stands there.
std::string set_aside_entry(int folder, const std::string& name, const std::string& shown,
                            aside_owner owner = aside_owner::root);

}  // namespace qr::service
