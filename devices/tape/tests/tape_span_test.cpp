// Sets that span media: early warning on one tape, the next from the changer's slot list or
// from the user, and reading across the media again.
#include <algorithm>
#include <filesystem>

#include "devices/tape/tests/tape_fixture.h"
#include "platform/scsi/simh_tape.h"

namespace qr::test {
namespace {

// Small tapes: the early warning comes with the sixth data block.
const std::vector<std::string> small_tape = {"capacity=400000", "early_warning=220000"};
// Ten data blocks: six on the first tape, four on the next. Without a thread the ring holds
// eight, so the ninth block meets the early warning while writing.
constexpr size_t set_bytes = 10 * tape_block_bytes - 100;
constexpr size_t set_blocks = 10;

// The records and filemarks of a tape image: record lengths, 0 for a filemark.
struct tape_contents {
  std::vector<uint32_t> objects;
  std::vector<std::vector<uint8_t>> records;
};

tape_contents contents(const std::string& image) {
  tape_contents c;
  scsi::simh_tape t(image, true);
  uint64_t at = 0;
  for (;;) {
    std::vector<uint8_t> data;
    const scsi::tape_step s = t.forward(at, &data);
    if (s.kind == scsi::tape_object::record) {
      c.objects.push_back(s.length);
      c.records.push_back(data);
    } else if (s.kind == scsi::tape_object::filemark) {
      c.objects.push_back(0);
      c.records.emplace_back();
    } else {
      break;
    }
    at = s.next;
  }
  return c;
}

tape_set_header header_of(const tape_contents& c, size_t i) {
  return tape_set_header::from_block(c.records[i].data(), c.records[i].size());
}

class ChangerSpan : public TapeStreams, public ::testing::WithParamInterface<bool> {};

TEST_P(ChangerSpan, SetGoesOnOnTheNextSlotAndReadsBackAcrossIt) {
  drive_and_changer(4, small_tape);
  const auto data = pattern(set_bytes, 4);
  auto w = open("\t2-4", "w", GetParam());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(logged("Attempting to load slot 2"));
  const auto r = record(0xCAFE, "Spanning");
  ASSERT_EQ(w->write_set_header(r.data(), r.size()), stream_ok);
  const int written = write_all(*w, data);
  ASSERT_EQ(close(w), 0);
  // Unthreaded, the small ring fills and meets the early warning while writing; threaded,
  // the whole set is still queued and meets it while closing.
  EXPECT_EQ(written, GetParam() ? stream_ok : stream_media_changed);
  EXPECT_TRUE(logged("Attempting to load slot 3"));
  EXPECT_FALSE(logged("Attempting to load slot 4"));

  // Both tapes are back in their slots.
  const tape_contents first = contents(slot_tape(1));
  const tape_contents second = contents(slot_tape(2));
  ASSERT_GE(first.objects.size(), 5u);
  const size_t n = first.objects.size();
  EXPECT_EQ(first.objects[n - 1], 0u);
  EXPECT_EQ(first.objects[n - 3], 0u);
  EXPECT_EQ(header_of(first, 0).kind(), "Begin set");
  EXPECT_EQ(header_of(first, n - 2).kind(), "End media");
  const tape_set_header cont = header_of(second, 0);
  EXPECT_EQ(cont.kind(), "Cont media");
  EXPECT_EQ(cont.media_sequence(), 1);
  EXPECT_EQ(cont.set_id(), 0xCAFEu);
  EXPECT_EQ(cont.set_name(), "Spanning");
  EXPECT_EQ(cont.volume_name(), "Volume");
  EXPECT_EQ(header_of(second, second.objects.size() - 2).kind(), "End set");
  // Data blocks: every one whole, all of them over the two tapes.
  size_t blocks = 0;
  for (const auto* c : {&first, &second})
    for (uint32_t len : c->objects) blocks += len == tape_block_bytes;
  EXPECT_EQ(blocks, set_blocks);

  auto rd = open("\t2-4", "r", GetParam());
  ASSERT_NE(rd, nullptr);
  int last = 0;
  const auto back = read_all(*rd, &last);
  EXPECT_EQ(last, stream_end);
  ASSERT_EQ(back.size(), set_blocks * tape_block_bytes);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  ASSERT_EQ(close(rd), 0);
}

INSTANTIATE_TEST_SUITE_P(Threading, ChangerSpan, ::testing::Bool());

TEST_F(TapeStreams, ChangerSlotListsLoadTheirSlots) {
  const struct {
    const char* list;
    std::vector<int> loaded;  // 1-based, in order
    int result;
  } cases[] = {
      {"4-2", {4, 3}, stream_media_changed},
      {"3-1", {3}, stream_needs_medium},  // a range ending at slot 1 is slot 3 alone
      {"5", {5}, stream_needs_medium},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    drive_and_changer(5, small_tape);
    tape_log_lines().clear();
    auto w = open(std::string("\t") + c.list, "w", false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(write_all(*w, pattern(300000, 1)), c.result);
    std::vector<int> loaded;
    for (const auto& l : tape_log_lines())
      if (l.rfind("Attempting to load slot ", 0) == 0) loaded.push_back(std::stoi(l.substr(24)));
    EXPECT_EQ(loaded, c.loaded);
  }
}

TEST_F(TapeStreams, ChangerWithoutSlotListUsesItsFullSlots) {
  drive_and_changer(4, small_tape);
  std::filesystem::remove(slot_tape(0));
  std::filesystem::remove(slot_tape(3));
  auto w = open("", "w", false);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->request().slots.ranges().size(), 1u);
  EXPECT_EQ(w->request().slots.ranges()[0].first, 1);
  EXPECT_EQ(w->request().slots.ranges()[0].last, 2);
}

// The user changes the tapes in the one drive by hand.
class UserTapes : public TapeStreams {
 protected:
  // One drive with an empty small tape, and a set begun on it.
  std::unique_ptr<tape_stream> begin_set(bool threaded) {
    one_drive(small_tape);
    auto w = open("", "w", threaded);
    const auto r = record(77, "By hand");
    if (w && w->write_set_header(r.data(), r.size()) != stream_ok) w.reset();
    return w;
  }
  // The full tape is taken out (kept as first.tap) and an empty one put in; the set goes on
  // on it after its continuation header.
  void change_to_an_empty_tape(tape_stream& w) {
    std::filesystem::rename(drive_tape(), drive_ + "/first.tap");
    std::ofstream{drive_tape()};
    w.drive().load(false);
    ASSERT_EQ(w.next_media(), 0);
    ASSERT_EQ(w.write_set_header(nullptr, 0), stream_ok);
    EXPECT_EQ(w.written_header().kind(), "Cont media");
  }
  // Reads the set back from first.tap and the tape now in the drive: the first ends with
  // "End media"; offered the first tape again, the stream refuses it; the second continues
  // the data seamlessly.
  void expect_read_back(const std::vector<uint8_t>& data, bool offer_the_first_again) {
    std::filesystem::rename(drive_tape(), drive_ + "/second.tap");
    std::filesystem::copy_file(drive_ + "/first.tap", drive_tape());
    auto rd = open("", "r", false);
    ASSERT_NE(rd, nullptr);
    int last = 0;
    auto back = read_all(*rd, &last);
    ASSERT_EQ(last, stream_needs_medium);
    std::vector<const char*> offered = {"second.tap"};
    if (offer_the_first_again) offered.insert(offered.begin(), "first.tap");
    for (const char* tape : offered) {
      std::filesystem::remove(drive_tape());
      std::filesystem::copy_file(drive_ + "/" + tape, drive_tape());
      rd->drive().load(false);
      EXPECT_EQ(rd->next_media(), tape == std::string("first.tap") ? continue_wrong_medium : 0);
    }
    const auto more = read_all(*rd, &last);
    EXPECT_EQ(last, stream_end);
    back.insert(back.end(), more.begin(), more.end());
    ASSERT_EQ(back.size(), set_blocks * tape_block_bytes);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(close(rd), 0);
  }
};

TEST_F(UserTapes, UserLoadsTheNextMedium) {
  const auto data = pattern(set_bytes, 8);
  auto w = begin_set(false);
  ASSERT_NE(w, nullptr);
  uint32_t count = 0;
  ASSERT_EQ(w->write(data.data(), uint32_t(data.size()), &count), stream_needs_medium);
  EXPECT_TRUE(w->continuation_pending());
  EXPECT_LT(count, data.size());
  change_to_an_empty_tape(*w);
  uint32_t rest = 0;
  ASSERT_EQ(w->write(data.data() + count, uint32_t(data.size() - count), &rest), stream_ok);
  ASSERT_EQ(close(w), 0);
  expect_read_back(data, true);
}

// Threaded, the whole set is still queued when the set closes, and the tape fills while the
// ring drains: the close asks for the next tape as a write would. With it the set goes on
// there and reads back whole; closed again without it, the set is given up.
TEST_F(UserTapes, TapeFillingAtTheCloseAsksForTheNextMedium) {
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "next tape given" : "no next tape");
    const auto data = pattern(set_bytes, 9);
    auto w = begin_set(true);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(write_all(*w, data), stream_ok);
    ASSERT_EQ(w->close_by_mode(false), stream_needs_medium);
    EXPECT_TRUE(w->continuation_pending());
    if (!given) {
      EXPECT_EQ(close(w), 1);
      continue;
    }
    change_to_an_empty_tape(*w);
    ASSERT_EQ(close(w), 0);
    const tape_contents second = contents(drive_tape());
    ASSERT_GE(second.objects.size(), 3u);
    EXPECT_EQ(header_of(second, second.objects.size() - 2).kind(), "End set");
    expect_read_back(data, false);
  }
}

}  // namespace
}  // namespace qr::test
