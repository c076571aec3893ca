#pragma once
// Whether a job key is taken: by a schedule row (deleted rows too, whose keys the unique tag
// keeps until the table is packed), a schedule log row, or a job of the catalogue's job table
// in the same folder. New keys of the scheduler step past taken ones. The store's lock must
// be held.

#include <string>
#include <string_view>

namespace qr::planner {

bool job_key_taken(std::string_view key);
// A fresh job key that job_key_taken does not know.
std::string fresh_job_key();

}  // namespace qr::planner
