#pragma once
// Setting the creation, last-access and last-write times of a file or folder. A time of 0
// leaves that time as it is. Access and write times are set on the file itself (on a link,
// the link); the creation time is kept in the attribute store (attribute_store.h). A file
// whose archive bit was clear keeps it clear: setting times is not a change of content.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/file_time.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

// `listed`: the attributes the caller read from the file a moment ago (0: none). Keeping a
// cleared archive bit clear needs the file's attributes; a file listed with the bit set and
// given no creation time is not asked for them again (a status and an attribute read saved).
// Were the bit cleared by someone else in between, it would read as set again after the
// change: the file would be backed up once more, never left out.
result set_file_times(std::u16string_view windows_path, file_time created, file_time accessed,
                      file_time written, uint32_t listed = 0);
result set_host_file_times(const std::string& host_path, file_time created, file_time accessed,
                           file_time written, uint32_t listed = 0);

// Puts the access time of the open regular file `fd` back to `accessed`, its write time left
// as it is: what reading it moved is undone, through the descriptor the file was read by.
// With `keep_cleared`, a file whose archive mark held just before keeps its bit cleared (it is
// marked again after the change); one changed before keeps it set. `after` receives the file's
// status once done.
result put_back_access_time(int fd, file_time accessed, bool keep_cleared, struct stat& after);

}  // namespace qr::fs
