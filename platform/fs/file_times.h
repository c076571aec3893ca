#pragma once
// Setting the creation, last-access and last-write times of a file or folder. A time of 0
// leaves that time as it is. Access and write times are set on the file itself (on a link,
// the link); the creation time is kept in the attribute store (attribute_store.h). A file
// whose archive bit was clear keeps it clear: setting times is not a change of content.

#include <string>
#include <string_view>

#include "platform/fs/file_time.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

result set_file_times(std::u16string_view windows_path, file_time created, file_time accessed,
                      file_time written);
result set_host_file_times(const std::string& host_path, file_time created, file_time accessed,
                           file_time written);

}  // namespace qr::fs
