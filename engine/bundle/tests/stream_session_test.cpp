// A job's set from open to close through a session: the volume header and items of a backup,
// an enciphered set read back, a cancelled open, and a set whose device lost data.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/stream_session.h"
#include "engine/bundle/tests/memory_device.h"
#include "engine/bundle/transport_callbacks.h"

namespace qr::bundle {
namespace {

using testing::memory_device;

// Stores data like its base and merely reports failure through failed(). Opening therefore still
// succeeds, and the loss has to be noticed at the close.
class failing_close_device : public memory_device {
 public:
  bool failed() const override { return true; }
};

// The callback slots stay zero here. A session's open fills them, so the call_ helpers are used on
// the record only after a successful open.
std::unique_ptr<BUNDLE_TRANSPORT_S> transport(int32_t op) {
  auto t = std::make_unique<BUNDLE_TRANSPORT_S>();
  *t = {};
  t->op = op;
  set_field(t->tag, "$raw$file://");
  return t;
}

// An empty key gives a job without encryption. The key is dereferenced, so it must not be null.
stream_job job(const char* key = "") {
  stream_job j;
  j.url = "disk://D:\\sets\\base";
  j.span_mb = 1;
  j.encrypt = *key != 0;
  j.key = key;
  j.windir = "C:\\WINDOWS";
  j.job_key = "5f3a9c01";
  j.activity = "backup";
  return j;
}

// An ASSERT that fails leaves just this helper and not the calling test, which is why the caller
// checks the device's contents again before using them.
void backup_one_item(memory_device& device, const stream_job& j, const std::vector<uint8_t>& body) {
  auto t = transport(op_backup);
  stream_session s;
  ASSERT_EQ(s.open(device, *t, j), 0);
  EXPECT_EQ(device.last_open_text, "disk://D:\\sets\\base|w*1024");
  set_field(t->path, "file://C:\\data\\a.txt");
  call_begin_item(*t);
  call_write_data(*t, body.data(), int(body.size()));
  call_end_item(*t);
  EXPECT_EQ(s.close(false), 0);
  // The close also has to take the stream out of its global place, or callbacks could still reach
  // it after the session is gone.
  EXPECT_EQ(job_stream(), nullptr);
}

TEST(StreamSession, BackupThenRestoreOfAnEncipheredSet) {
  memory_device device;
  const std::vector<uint8_t> body(5000, 0x5A);
  backup_one_item(device, job("k3y"), body);
  // The text at byte 8 is read up to its NUL, so the size is asserted first.
  ASSERT_GE(device.bytes.size(), 1032u);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(device.bytes.data() + 8)).find(" ek="),
            std::string::npos);

  // Writes append and do not move read_at, so this second session reads the set from its start
  // without a rewind.
  auto t = transport(op_restore);
  stream_session s;
  ASSERT_EQ(s.open(device, *t, job("k3y")), 0);
  EXPECT_EQ(device.last_open_text, "disk://D:\\sets\\base|r*1024");
  ASSERT_EQ(s.next_item(*t), 0);
  EXPECT_STREQ(t->path, "$raw$file://C:\\data\\a.txt");
  // The buffer is larger than the item, so the 5000 returned below is the item's length and not
  // the size asked for.
  std::vector<uint8_t> back(8192);
  EXPECT_EQ(call_read_block(*t, back.data(), int(back.size())), 5000);
  back.resize(5000);
  EXPECT_EQ(back, body);
  EXPECT_EQ(call_read_block(*t, back.data(), 10), 0);  // the item's end
  EXPECT_EQ(s.next_item(*t), 1);
  EXPECT_EQ(s.close(false), 0);

  // A wrong key finds nothing.
  device.read_at = 0;
  stream_session wrong;
  // The open itself succeeds with a wrong key. The mismatch shows only in next_item, which gives
  // the same 1 as at the end of a set.
  ASSERT_EQ(wrong.open(device, *t, job("other")), 0);
  EXPECT_EQ(wrong.next_item(*t), 1);
}

TEST(StreamSession, CancelledOpenAndUnknownOperation) {
  memory_device device;
  device.status_text =
      "<?xml version=\"1.0\"?>\n<list>\n<k n=\"opened\"></k>\n<k n=\"lasterr\">Aborted by user</k>\n</list>\n";
  auto t = transport(op_backup);
  stream_session s;
  EXPECT_EQ(s.open(device, *t, job()), -1);
  EXPECT_TRUE(s.cancelled());
  EXPECT_EQ(t->begin_item, 0u);  // nothing filled

  // The device still answers "Aborted by user", so cancelled() staying false shows that the
  // unknown operation is turned down before that answer counts.
  auto other = transport('Q');
  stream_session q;
  EXPECT_EQ(q.open(device, *other, job()), -1);
  EXPECT_FALSE(q.cancelled());
}

TEST(StreamSession, LostDataMakesTheSetIncomplete) {
  failing_close_device device;
  auto t = transport(op_backup);
  stream_session s;
  ASSERT_EQ(s.open(device, *t, job()), 0);
  EXPECT_EQ(s.close(false), -1);

  memory_device full;
  // After 100 bytes in all, the device reports fewer bytes done than asked: with 90 held, a write
  // of 50 gets 10.
  full.room = 100;
  stream_session f;
  ASSERT_EQ(f.open(full, *t, job()), 0);
  EXPECT_EQ(f.close(false), -1);
}

}  // namespace
}  // namespace qr::bundle
