#include "devices/tests/set_files_fixture.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "devices/device_codes.h"
#include "engine/bundle/stream_device.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::dev::testing {

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + (i >> 11));
  return v;
}

void SetFilesTest::SetUp() {
  CatalogTest::SetUp();
  std::filesystem::create_directories(d_host());
  insert_medium(media_.make("m1"));
  ASSERT_NO_FATAL_FAILURE(open_engine(key_, true));
  job_.job_key = key_;
  job_.activity = "backup";
  job_.media_label = "Weekly";
  job_.retry_pause_ms = 1;
  job_.spans.clear();
}

void SetFilesTest::TearDown() {
  if (limited_) setrlimit(RLIMIT_FSIZE, &saved_limit_);
  CatalogTest::TearDown();
}

void SetFilesTest::insert_medium(const std::string& folder, bool present) {
  const std::string drives = "C=" + drive_.path() + ";D=" + d_host() + ";E=" + folder +
                             ",type=removable,label=MEDIUM,medium=" + (present ? "1" : "0");
  ::setenv("QR_DRIVES", drives.c_str(), 1);
  fs::reload_drive_map();
}

void SetFilesTest::limit_file_size(rlim_t bytes) {
  if (!limited_) getrlimit(RLIMIT_FSIZE, &saved_limit_);
  limited_ = true;
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit comes up short instead
  rlimit limit = saved_limit_;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

written_set SetFilesTest::write_set(const std::string& url, int span_kb,
                                    const std::vector<uint8_t>& body, const prompt_sink& prompts,
                                    const char* close_text) {
  written_set out;
  device_handle handle;
  if (handle.attach(unistr(url.c_str()), job_) != 0) return out;
  unistr lasterr;
  unistr text = unistr(url.c_str());
  unistr::format(lasterr, "|w*%d", span_kb);
  text.append(lasterr);
  out.opened = bundle::open_and_check(*handle.device(), text, 0, unistr(), prompts, lasterr);
  if (out.opened != 0) return out;
  {
    bundle::bundle_stream stream(*handle.device(), true);
    stream.write_volume_header({0, "C:\\WINDOWS", key_});
    stream.index_line("<file name=\"body.bin\">");
    stream.begin_item("$raw$file://C:\\body.bin");
    stream.write_data(body.data(), body.size());
    stream.end_item();
    out.finish = stream.finish();
    out.write_failed = stream.write_failed();
    out.cancelled = stream.cancelled();
  }
  handle.close(unistr(close_text), 0, unistr(), prompts);
  out.device_failed = handle.device()->failed();
  return out;
}

bool SetFilesTest::read_set(const std::string& url, std::vector<uint8_t>& body,
                            const prompt_sink& prompts) {
  device_handle handle;
  if (handle.attach(unistr(url.c_str()), job_) != 0) return false;
  unistr lasterr;
  unistr text(unistr(url.c_str()), unistr("|r"));
  if (bundle::open_and_check(*handle.device(), text, 0, unistr(), prompts, lasterr) != 0)
    return false;
  bundle::bundle_stream stream(*handle.device(), false);
  unistr name;
  if (stream.next_item(name, false) != 0) return false;
  std::vector<uint8_t> buffer(bundle::max_payload);
  body.clear();
  for (int n; (n = stream.read_block(buffer.data(), buffer.size(), false)) > 0;)
    body.insert(body.end(), buffer.begin(), buffer.begin() + n);
  const bool item_ended = stream.current().tag == bundle::tag_item_end;
  // The rest of the set up to its end block.
  while (stream.next_item(name, false) == 0) {
  }
  handle.close(unistr(close_complete), 0, unistr(), prompts);
  return item_ended;
}

std::vector<uint8_t> SetFilesTest::read_host_file(const std::string& path) const {
  const std::string bytes = ::qr::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace qr::dev::testing
