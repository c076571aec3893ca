#pragma once
// The run copy of a job: the copy of its job file in the program folder that the engine reads
// as "~x/" + key + ".xml". The program folder is shared by every member of the group, so the
// copy is created exclusively (never over another user's file or a planted link) and 0600:
// a key whose name is taken, or that an earlier job's file index (Data/<key>) holds, is
// passed over for the next one.

#include <string>
#include <string_view>

#include "desktop/app/private_file.h"

namespace qr::desktop {

struct run_copy {
  write_result result = write_result::failed;
  std::string key;        // the key the copy was created under
  std::string host_path;  // where it lies
};

// Creates `program_folder`/key + `extension` with `bytes`, trying the key `first_key` (eight
// hexadecimal digits) and the ones after it while the name is taken. The engine deletes a
// job's copy when the job ends only when it is named key + ".xml".
run_copy create_run_copy(const std::string& program_folder, std::string_view bytes,
                         const std::string& first_key, std::string_view extension = ".xml");

}  // namespace qr::desktop
