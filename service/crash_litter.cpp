#include "service/crash_litter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "catalog/table_definitions.h"
#include "foundation/job_key.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/table.h"
#include "service/engine_startup.h"
#include "service/folder_tree.h"

namespace qr::host {
namespace {

constexpr char run_copy_extension[] = ".xml";

// The job key of a run copy's name, or "".
std::string run_copy_key(const std::string& name) {
  const std::string extension = run_copy_extension;
  if (name.size() <= extension.size() || name.compare(name.size() - extension.size(),
                                                      extension.size(), extension) != 0)
    return "";
  const std::string key = name.substr(0, name.size() - extension.size());
  return is_job_key(key, job_key_form::catalogue) ? key : "";
}

// The run copies of jobs a crash left, in the service's own folder of them (which nobody
// else writes); nothing in the program folder itself, where only members' files from before
// the service kept its own copies may lie.
void remove_run_copies(const std::string& home) {
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(home + "/" + fs::run_copy_folder, ec)) {
    if (run_copy_key(entry.path().filename().string()).empty()) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(entry.path().c_str());
  }
}

// The keys of every row of the job table, deleted rows too (their folders go with a pack).
// False when the table cannot be read through.
bool job_rows(const std::filesystem::path& table_file, std::set<std::string>& keys) {
  xbase::table jobs;
  if (jobs.open(table_file) != xbase::code::success) return false;
  const int column = jobs.field_index("REC_ID");
  if (column < 0) return false;
  int rc = jobs.top();
  while (rc == xbase::code::success) {
    std::string key;
    if (jobs.get_text(column, key) != xbase::code::success) return false;
    keys.insert(key.substr(0, key.find(' ')));
    rc = jobs.skip();
  }
  return rc == xbase::code::eof;
}

void remove_orphan_job_folders(const std::string& home) {
  const std::string data = home + "/" + database_folder;
  std::set<std::string> keys;
  if (!job_rows(std::filesystem::path(data) / catalog::jobs_table().file, keys)) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data, ec)) {
    const std::string key = entry.path().filename().string();
    // A link in a folder's place is removed as a link, never followed.
    if (is_job_key(key, job_key_form::catalogue) && !keys.count(key))
      remove_folder_tree(entry.path().string());
  }
}

}  // namespace

void remove_crash_litter(const std::string& home) {
  remove_run_copies(home);
  remove_orphan_job_folders(home);
}

}  // namespace qr::host
