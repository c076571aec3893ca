/*
 * Runs a whole backup and import inside the test process. SetUp maps the drives to temporary
 * folders, binds the job and fills the plug-in table; write_script puts the job file on C:, backup
 * streams the set into device_, and import_set reads the same bytes back under a second job. Rows
 * of both runs become text, so they can be compared as strings. The transport's callbacks are free
 * functions, so lines and messages reach the test through file-wide variables.
 */
#include "engine/scan/tests/scan_fixture.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/bundle/stream_callbacks.h"
#include "engine/bundle/transport_callbacks.h"
#include "engine/scan/catalog_import.h"
#include "engine/scan/internal_bundles.h"
#include "engine/scan/scan_item.h"
#include "platform/fs/drive_map.h"

namespace qr::engine::testing {
namespace {

// Guards line_sink and collected_messages.
std::mutex lock;
// Points at the running test's lines_; TearDown sets it back to null so that no later line is
// written into a destroyed fixture.
std::vector<std::string>* line_sink = nullptr;
std::vector<std::string> collected_messages;

// Keeps the line for the test and also hands it to the job's stream, if there is one, since this
// callback takes the transport's index_line place.
void record_line(bundle::BUNDLE_TRANSPORT_S*, const char* line, const char*) {
  std::lock_guard guard(lock);
  if (line_sink) line_sink->emplace_back(line);
  if (bundle::bundle_stream* s = bundle::job_stream()) s->index_line(line);
}

void record_message(int, bundle::BUNDLE_TRANSPORT_S*, const char* text) {
  std::lock_guard guard(lock);
  collected_messages.emplace_back(text);
}

row_text file_row_text(const catalog_file_row& r) {
  return "file|" + r.name + "|" + r.path + "|" + r.size_and_time + "|" + r.record_id + "|" +
         std::to_string(r.sequence) + "|" + std::to_string(r.offset) + "|" +
         std::to_string(r.attributes) + "|" + std::to_string(r.icon) + "|" +
         std::to_string(r.file_type);
}

row_text dir_row_text(const catalog_dir_row& r) {
  return "dir|" + r.name + "|" + r.path + "|" + r.record_id + "|" + r.time_text + "|" +
         std::to_string(r.attributes) + "|" + std::to_string(r.offset) + "|" +
         std::to_string(r.icon) + "|" + std::to_string(r.sequence) + "|" +
         std::to_string(r.nonselect) + "|" + std::to_string(r.file_type);
}

}  // namespace

void ScanTest::SetUp() {
  std::filesystem::create_directories(c_host());
  std::filesystem::create_directories(root_.path() + "/d/sets");
  ::setenv("QR_DRIVES", ("C=" + c_host() + ";D=" + root_.path() + "/d").c_str(), 1);
  // The map is loaded again after QR_DRIVES changes, here and in TearDown, so that drive letters
  // follow the new value.
  fs::reload_drive_map();
  bundle::set_transport_messages_enabled(true);
  params_.operation_text = unistr("backup");
  job_.params = &params_;
  job_.stop_immed = &stop_immed_;
  job_.stop_after_file = &stop_after_file_;
  job_.catalog_record_id = "5f3a9c01";
  // As in a job: a file takes the record the scan listed, not a second look at the disk.
  job_.find_scan_item = [](const unistr& path, file_info& info) { return find_scan_item(path, info); };
  job_.scanned_item = [](const unistr& path) { return scanned_item(path); };
  bind_item_job(&job_);
  _QR_PLUGINS list{};
  // Nothing creates the no-plugins folder, so the table gets just the internal bundles.
  plugins_init(table_, root_.path() + "/no-plugins", internal_bundles(), list);
  std::lock_guard guard(lock);
  collected_messages.clear();
  line_sink = &lines_;
}

void ScanTest::TearDown() {
  session_.close(false);
  bind_item_job(nullptr);
  unbind_all(table_);
  {
    std::lock_guard guard(lock);
    line_sink = nullptr;
  }
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
}

void ScanTest::write_script(const std::string& inclusions_tree, const std::string& exclusions_tree,
                            const std::string& abstractions) {
  // The trees go in as raw XML, so callers pass markup. The stream is a temporary, closed at the
  // end of this statement, so the file is complete on return.
  std::ofstream(c_host() + "/job.xml")
      << "<?xml version=\"1.0\"?>\n<job>\n<inclusions><path>" << inclusions_tree
      << "</path></inclusions>\n<exclusions><path>" << exclusions_tree
      << "</path></exclusions>\n"
      << (abstractions.empty() ? "" : "<abstractionlist>" + abstractions + "</abstractionlist>\n")
      << "</job>\n";
}

// Backup and import both build their job here and so agree on url, job key and cipher key; an
// empty key_ means no encryption.
bundle::stream_job ScanTest::set_job(const std::string& activity) const {
  bundle::stream_job j;
  j.url = "disk://D:\\sets\\tree";
  j.windir = "C:\\WINDOWS";
  j.job_key = job_.catalog_record_id;
  j.activity = activity;
  j.encrypt = !key_.empty();
  j.key = key_;
  return j;
}

void ScanTest::backup() {
  // Each backup starts an empty set, while the collected lines, rows and messages add up over
  // several backups in one test.
  device_.bytes.clear();
  transport_ = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *transport_ = {};
  transport_->op = bundle::op_backup;
  bundle::stream_job j = set_job("backup");
  // Lets an item being backed up start another one through the same plug-in table.
  j.hooks.nested_backup_item = [this](bundle::BUNDLE_TRANSPORT_S& t) { dispatch_backup(table_, t); };
  ASSERT_EQ(session_.open(device_, *transport_, j), 0);
  transport_->message = bundle::register_callback(&record_message);
  transport_->index_line = bundle::register_callback(&record_line);
  job_.add_file_record = [this](const catalog_file_row& r) { backup_rows_.push_back(file_row_text(r)); };
  job_.add_dir_record = [this](const catalog_dir_row& r) { backup_rows_.push_back(dir_row_text(r)); };
  bundle::set_field(transport_->path, "tree://C:\\job.xml");
  // This single dispatch of the job script drives the whole backup.
  ASSERT_TRUE(dispatch_backup(table_, *transport_));
  ASSERT_EQ(session_.close(false), 0);
}

void ScanTest::import_set() {
  job_params import_params;
  import_params.operation_text = unistr("rebuild");
  item_job importer;
  importer.params = &import_params;
  // The same record id as the backup's, because the id is part of each row's text.
  importer.catalog_record_id = job_.catalog_record_id;
  importer.add_file_record = [this](const catalog_file_row& r) { import_rows_.push_back(file_row_text(r)); };
  importer.add_dir_record = [this](const catalog_dir_row& r) { import_rows_.push_back(dir_row_text(r)); };
  bind_item_job(&importer);
  transport_ = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *transport_ = {};
  transport_->op = bundle::op_import;
  bundle::stream_job j = set_job("rebuild");
  j.feed = [&importer](const char* line) { catalog_index_line(importer, line); };
  // Rewinds the device to the first byte of the set that backup wrote.
  device_.read_at = 0;
  ASSERT_EQ(session_.open(device_, *transport_, j), 0);
  while (session_.next_item(*transport_) == 0) dispatch_restore(table_, *transport_);
  session_.close(false);
  // The importer is local to this method, so the fixture's own job is bound again before it goes
  // away.
  bind_item_job(&job_);
}

bool ScanTest::saw_message(const std::string& part) const {
  std::lock_guard guard(lock);
  for (const std::string& m : collected_messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace qr::engine::testing
