#pragma once
// Writing a table file whole or not at all. The tables live in the shared program folder,
// where other users may create names, so the bytes go to a temporary file beside the target,
// created afresh (never through a name someone left there, link or not), which replaces the
// target only once it was written and closed without error. The file is 0644 less the umask:
// whoever reads a table trusts it only while its owner alone may write it.

#include <string>

namespace qr {

// `path` is a Windows path (roots allowed). 1 written, 0 when it could not be (the old file
// is then left as it was and no temporary file remains).
int write_table_file(const std::string& path, const std::string& bytes);

}  // namespace qr
