#pragma once
// Setting the creation, last-access and last-write times of a file or folder. A time of 0
// leaves that time as it is. Access and write times are set on the file itself (on a link,
// the link); the creation time is kept in the attribute store (attribute_store.h). A file
// whose archive bit was clear keeps it clear: setting times is not a change of content.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/file_time.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

// `listed`: the attributes the caller read from the file a moment ago (0: none). Keeping a
// cleared archive bit clear needs the file's attributes; a file listed with the bit set and
// given no creation time is not asked for them again (a backup putting back the access times
// of the files it read saves a status and an attribute read a file). Were the bit cleared by
// someone else in between, it would read as set again after the change: the file would be
// backed up once more, never left out.
result set_file_times(std::u16string_view windows_path, file_time created, file_time accessed,
                      file_time written, uint32_t listed = 0);
result set_host_file_times(const std::string& host_path, file_time created, file_time accessed,
                           file_time written, uint32_t listed = 0);

// Puts the access time of the regular file open as `fd` back to `accessed` (a read moved it)
// through the descriptor, keeping a cleared archive bit cleared as set_file_times does
// (`listed` as there: a file listed with the bit set is not asked for its attributes).
result put_back_access_time(int fd, file_time accessed, uint32_t listed);

}  // namespace qr::fs
