#pragma once
// Taking over an installation from before, where members wrote the service's folders (the
// catalogue in Data/, the job logs and history in logs/, the disc stages in Buffered/)
// themselves: at each start, what stands where the service keeps its own files becomes the
// service's, rows and lines kept, and what stands there that no such file can be is set
// aside. On a system the service took over already this finds everything as it should be and
// changes nothing.
//
// What is the service's is told by name and place alone (service_files: the names the code
// that makes the files gives them), never by an extension or an owner: a member's own notes
// in Data/ are no table because they end in ".txt". At a name of the service's in the
// catalogue, a table, its index or memo (a regular file of one name) becomes root's, the
// group's to read (0640); a job's folder (named by a job key) becomes root's, read by the
// job's user as the service recorded it (job_user_lookup) and the administrators
// (reader_acl.h), and so does each of the job's tables in it. In the logs folder a job's log
// becomes root's, read by the user whose log it was; the history and the other lists become
// root's, the group's to read. A file another user could write is not changed in place: a new
// file of root's with its bytes is renamed over it, so that no descriptor opened on it before
// writes what is now root's. In the stages' folder each job's stage stays its user's.
// Anything else at a name of the service's (a link, a named pipe, a socket, a device, a file
// with a second name, a folder where a file belongs, a file where a folder belongs) is renamed
// "<name>.set-aside" in its place, which then is root's, and named. So is what another user
// left at the names the service makes a table's files under before it renames them over the
// table's own (xbase::temporary_infix, "<name>.taking-over"), which would keep them from it.
//
// A file or folder at a name the service never makes stays as it is: its maker's, with its
// mode and bytes, as private as it was (the service never opens it). A link, named pipe,
// socket or device there is set aside all the same. A "<name>.set-aside" that is not root's
// is no set-aside entry of the service's, and is judged as any other name.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr::service {

enum class service_folder { catalogue, logs, stages };

using name_test = std::function<bool(std::string_view name)>;

// The files and folders the service itself makes in the folders it takes over, by place.
struct service_files {
  // In the catalogue (Data/): the tables with their indexes and memo files.
  std::vector<std::string> catalogue;
  // In the catalogue: the folder of the copy a backup of the program database takes.
  std::string catalogue_copy;
  // In the catalogue: a job's folder.
  name_test job_folder;
  // In each job's folder: the job's tables with their indexes and memo files.
  std::vector<std::string> job_tables;
  // In the logs folder: a job's log.
  name_test job_log;
  // In the logs folder: the job history and the lists every member reads.
  std::vector<std::string> log_lists;
  // In the stages' folder: a job's stage.
  name_test stage;
};

// The user a job key's job ran as, as the service recorded it where only root writes; nothing
// when no record says. Without a lookup (or a record) a job folder is read by the
// administrators alone, never by whoever happens to own it.
using job_user_lookup = std::function<std::optional<uid_t>(std::string_view key)>;
void set_job_user_lookup(job_user_lookup lookup);

// Takes over what `folder` (a descriptor of the service's folder shown as `shown`, already
// root's) holds of `files`; `group` is the users' group. Each thing set aside, as a sentence
// naming it.
std::vector<std::string> take_over_folder(int folder, const std::string& shown,
                                          service_folder kind, gid_t group,
                                          const service_files& files);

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
