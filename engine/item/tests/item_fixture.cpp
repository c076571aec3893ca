/*
 * Runs a whole backup or restore job against a set held in memory, with C: and D: mapped to
 * folders of the test. A set is opened, items pass through the transport, and closing it ends the
 * session; a later open for reading starts again at the first byte of the same device. Messages
 * arrive through a plain callback, so they gather in lists shared by the whole process, which each
 * set-up empties.
 */
#include "engine/item/tests/item_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "engine/bundle/transport_callbacks.h"
#include "engine/item/acl_stream.h"
#include "engine/item/file_items.h"
#include "engine/item/item_text.h"
#include "engine/item/item_texts.h"
#include "engine/item/restore_pool.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::engine::testing {

namespace {

std::mutex message_lock;
std::vector<std::string> collected;
std::vector<std::string> collected_complaints;  // warnings and errors

void collect_message(int level, bundle::BUNDLE_TRANSPORT_S*, const char* text) {
  std::lock_guard lock(message_lock);
  collected.emplace_back(text);
  if (level >= level_warning)
    collected_complaints.push_back((level == level_warning ? "WARNING: " : "ERROR: ") + std::string(text));
}

}  // namespace

void ItemTest::SetUp() {
  std::filesystem::create_directories(c_host());
  std::filesystem::create_directories(d_host());
  std::filesystem::create_directories(outside_host());
  ::setenv("QR_DRIVES", ("C=" + c_host() + ";D=" + d_host()).c_str(), 1);
  // The map is reloaded after each change of the variable, here and in tear-down, so one test's
  // folders don't carry over into the next.
  fs::reload_drive_map();
  params_.inclusions = {"C:\\"};
  params_.operation_text = unistr("restore");
  job_.params = &params_;
  job_.stop_immed = &stop_immed_;
  job_.stop_after_file = &stop_after_file_;
  job_.catalog_record_id = "5f3a9c01";
  bind_item_job(&job_);
  std::lock_guard lock(message_lock);
  collected.clear();
  collected_complaints.clear();
}

void ItemTest::TearDown() {
  // The session closes and the deferred ACLs are applied while the job is still bound; unbinding
  // comes after both.
  session_.close(false);
  acl_apply_deferred();
  bind_item_job(nullptr);
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
}

// `key` must not be null: its first character decides whether the set is encrypted, so "" means a
// plain one. The device isn't emptied here; whoever starts a new set clears it first.
bool ItemTest::open_set(int32_t op, const char* key) {
  transport_ = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *transport_ = {};
  transport_->op = op;
  bundle::set_field(transport_->tag, "$raw$file://");
  bundle::stream_job j;
  j.url = "disk://D:\\sets\\base";
  j.encrypt = *key != 0;
  j.key = key;
  j.windir = "C:\\WINDOWS";
  j.job_key = "5f3a9c01";
  j.activity = op == bundle::op_backup ? "backup" : "restore";
  if (op != bundle::op_backup) device_.read_at = 0;
  j.hooks.nested_backup_item = [this](bundle::BUNDLE_TRANSPORT_S& t) { nested_.emplace_back(t.path); };
  if (session_.open(device_, *transport_, j) != 0) return false;
  transport_->message = bundle::register_callback(&collect_message);
  return true;
}

int ItemTest::close_set() {
  // Read before the session closes. Without a transport this counts as no backup, and the archive
  // bits are left alone.
  const bool backing_up = transport_ && transport_->op == bundle::op_backup;
  const int result = session_.close(false);
  if (backing_up) {
    if (result == 0)
      job_.archive_bits.apply();
    else
      job_.archive_bits.discard();
  }
  return result;
}

// A failed ASSERT returns from this function only, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void ItemTest::backup(const std::vector<std::string>& paths, const char* key) {
  device_.bytes.clear();
  ASSERT_TRUE(open_set(bundle::op_backup, key));
  for (const std::string& p : paths) {
    bundle::set_field(transport_->path, ("file://" + p).c_str());
    backup_file(transport_.get(), "bndplain", false);
  }
  ASSERT_EQ(close_set(), 0);
}

void ItemTest::read_back(int32_t op, const char* key) {
  ASSERT_TRUE(open_set(op, key));
  std::optional<restore_pool> pool;
  if (op == bundle::op_restore && restore_workers_ > 0)
    pool.emplace(*transport_, job_, restore_workers_);
  while (session_.next_item(*transport_) == 0) restore_file(transport_.get(), "bndplain");
  settle_verifies(transport_.get(), true);
  // The pool was given the transport and the job, so it is destroyed before the set closes.
  pool.reset();
  close_set();
}

bool ItemTest::saw_message(const std::string& part) const {
  for (const std::string& m : messages())
    if (m.find(part) != std::string::npos) return true;
  return false;
}

void ItemTest::clear_messages() {
  std::lock_guard lock(message_lock);
  collected.clear();
  collected_complaints.clear();
}

std::vector<std::string> ItemTest::complaints() const {
  std::lock_guard lock(message_lock);
  return collected_complaints;
}

std::vector<std::string> ItemTest::messages() const {
  std::lock_guard lock(message_lock);
  return collected;
}

// Bypasses backup_file, so the path, declared sizes and descriptor may contradict each other. With
// `acl_size` 0 no ACL part is written, even if a descriptor is given.
void ItemTest::write_raw_item(const std::string& item_path, const std::vector<uint8_t>& body,
                              uint32_t acl_size, const std::vector<uint8_t>& descriptor,
                              const std::string& declared_size) {
  bundle::BUNDLE_TRANSPORT_S& t = *transport_;
  bundle::set_field(t.path, ("file://" + item_path).c_str());
  bundle::call_begin_item(t);
  const std::vector<uint8_t> path_block = utf16le_block(unistr(item_path.c_str()));
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: "C:x" is its own name,
  // while "~x\..\x" gives "x".
  const std::string name = item_path.substr(item_path.find_last_of("\\/") + 1);
  const std::string properties =
      "<?xml version=\"1.0\"?>\n<properties>\n<name>" + name + "</name>\n<attributes size=\"" +
      (declared_size.empty() ? std::to_string(body.size()) : declared_size) + "\" aclsize=\"" + std::to_string(acl_size) +
      "\"\n archive=\"1\"></attributes>\n";
  const std::vector<uint8_t> properties_block = utf16le_block(unistr(properties.c_str()));
  bundle::call_write_data(t, path_block.data(), int(path_block.size()));
  bundle::call_write_data(t, properties_block.data(), int(properties_block.size()));
  if (acl_size > 0) {
    // The length 5 takes in the closing NUL, as does the 3 for "--" below.
    bundle::call_write_data(t, "ACLs", 5);
    // The descriptor's real length, low byte first, whatever `acl_size` claims: 300 bytes give 44,
    // 1, 0, 0.
    const uint8_t size_bytes[4] = {uint8_t(descriptor.size()), uint8_t(descriptor.size() >> 8),
                                   uint8_t(descriptor.size() >> 16), uint8_t(descriptor.size() >> 24)};
    bundle::call_write_data(t, size_bytes, 4);
    if (!descriptor.empty()) bundle::call_write_data(t, descriptor.data(), int(descriptor.size()));
  }
  bundle::call_write_data(t, "--", 3);
  if (!body.empty()) bundle::call_write_data(t, body.data(), int(body.size()));
  bundle::call_end_item(t);
}

void write_host_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_host_file(const std::string& path) {
  const std::string bytes = ::qr::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

// Repeatable bytes from a linear congruential generator that wraps at 32 bits. Bits 16 to 23 are
// taken because the low bits repeat after short periods. Seed 0 starts at x = 1, steps to
// 1103527590 and yields 0xC6 first.
std::vector<uint8_t> pattern_bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return bytes;
}

// `status` receives pclose's raw wait status, so on Linux exit code 1 arrives as 256. If the pipe
// can't be opened, it stays untouched and the output is empty.
std::string run_command(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int s = ::pclose(pipe);
  if (status) *status = s;
  return out;
}

// A single quote can't be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace qr::engine::testing
