#pragma once
// Whether a job key is taken: by a schedule row (deleted rows too, whose keys the unique tag
// keeps until the table is packed), a schedule log row, a job of the catalogue's job table
// in the same folder, or a job folder, run copy or stage of the program folder. New keys of the scheduler step past taken ones. The store's lock must
// be held.

#include <string>
#include <string_view>

namespace qr::planner {

bool job_key_taken(std::string_view key);
// Whether the service's own folders hold something under the key: a job folder of the
// catalogue, a run copy, a disc stage (only root makes names there). job_key_taken asks it too.
bool key_in_program_folder(std::string_view key);
// A fresh job key that job_key_taken does not know.
std::string fresh_job_key();

}  // namespace qr::planner
