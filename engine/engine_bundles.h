#pragma once
// The engine's bundles at work: the process-wide plug-in table (bound when the engine
// initialises), the services the job-script reader asks of it, and the hooks that tie the
// running job's items to the table, the tree scan, the catalogue and the antivirus hook.

#include "engine/bundle/stream_callbacks.h"
#include "engine/item/item_job.h"
#include "engine/plugin/plugin_table.h"
#include "engine/script/job_script.h"

namespace qr::engine {

plugin_table& engine_plugin_table();

// The reader's services over the engine's table, the antivirus hook and the catalogue.
class engine_job_services : public job_script_services {
 public:
  bool describe_item(const std::string& item, std::string& description) override;
  bool size_of_item(const std::string& item, int64_t& files, int64_t& bytes) override;
  bool load_antivirus() override;
  int open_backup_table(const std::string& data_folder) override;
  void close_backup_table() override;
};

// Sets the job's hooks: its scan items, the virus check and the catalogue rows.
void bind_item_hooks(item_job& items);
// The stream's hooks: nested items go through the engine's table.
bundle::stream_hooks engine_stream_hooks();

}  // namespace qr::engine
