/*
 * Builds a single set of file names and name tests on first use and hands out references to it.
 * Tables and lists with fixed names are spelled out as strings; names that vary by job are matched
 * by predicates instead.
 */
#include "service/service_files.h"

#include <initializer_list>

#include "catalog/database_folder.h"
#include "catalog/table_definitions.h"
#include "engine/job_history.h"
#include "foundation/cmprlist.h"
#include "foundation/job_key.h"
#include "foundation/job_log.h"
#include "foundation/job_log_names.h"
#include "platform/xbase/table_files.h"

namespace qr::host {
namespace {

// Takes pointers because an initializer_list cannot hold references; one table may add several
// names.
std::vector<std::string> files_of(std::initializer_list<const catalog::table_definition*> tables) {
  std::vector<std::string> names;
  for (const catalog::table_definition* table : tables)
    for (std::string& name : xbase::table_file_names(table->file)) names.push_back(std::move(name));
  return names;
}

service::service_files made_files() {
  service::service_files files;
  files.catalogue = files_of({&catalog::jobs_table(), &catalog::media_table(),
                              &catalog::medbkp_table(), &catalog::schedule_table(),
                              &catalog::schedule_log_table()});
  // The history is not among the table definitions, so files_of does not supply it.
  files.catalogue.push_back(engine::job_history_name);
  files.catalogue_copy = catalog::catalogue_copy_folder;
  // The lambdas here capture nothing, so they stay valid after this function returns.
  files.job_folder = [](std::string_view name) {
    return is_job_key(name, job_key_form::catalogue);
  };
  files.job_tables = files_of({&catalog::files_table(), &catalog::versions_table()});
  files.job_log = [](std::string_view name) { return is_job_log_name(name); };
  files.log_lists = {engine::job_history_name, log_file_name(log_status_path),
                     log_file_name(cmprlist_default_path)};
  files.stage = [](std::string_view name) { return is_job_key(name, job_key_form::made); };
  return files;
}

}  // namespace

const service::service_files& own_service_files() {
  // Initialised once even when threads race to the first call; later calls return the same object.
  static const service::service_files files = made_files();
  return files;
}

// Refers into that static object, so callers may keep the reference.
const std::vector<std::string>& database_file_names() { return own_service_files().catalogue; }

}  // namespace qr::host
