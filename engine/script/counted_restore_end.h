#pragma once
// Where a restore of a counted selection may stop reading the set. Restoring as many files as
// were selected is not enough: a folder's item comes before what it holds, and its subfolders
// after its files, so folders of a selected tree (empty ones, or ones holding only folders)
// can follow the last selected file. Each selected tree lies in one stretch of the set: once
// the set has left every tree it entered, and every tree was entered, nothing selected is
// still to come. Only an item read whole shows that the set has left a tree.

#include <string>
#include <vector>

#include "engine/script/job_params.h"

namespace qr::engine {

class counted_restore_end {
 public:
  explicit counted_restore_end(const job_params& params);

  // Notes the item the set read (its stored name, "[$name$]scheme://path"); true when the
  // selected files are all restored (`files_done`) and no item after it can be selected. An
  // item that was not read whole (`whole` false) tells nothing: its name may be what is
  // damaged, and a folder of a tree after it would be left out unread.
  bool ends_after(const std::string& item_name, bool files_done, bool whole);

 private:
  const job_params& params_;
  std::vector<bool> entered_;  // per inclusion: an item at or below it was read
};

}  // namespace qr::engine
