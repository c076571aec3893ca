// The restore view's selection totals, counted on their own thread from the catalogue over the
// restore table of a set made by qrjob: full recounts with exclusions, ticks and clears of
// single files and folders, a cancel, and a new count that replaces a running one.

#include <future>
#include <mutex>
#include <thread>

#include "desktop/backup/selection_totals.h"
#include "desktop/backup/tests/totals_click.h"
#include "desktop/backup/tree_rows.h"
#include "desktop/restore/catalog_explorer.h"
#include "desktop/restore/tests/restore_fixture.h"

namespace qr::desktop::testing {
namespace {

using namespace std::chrono_literals;

constexpr int restore_table = 1;

// D:\src of the set: six files of 0, 1, 1024, 8 ("odd name"), 6 (sub\inner.txt) and 9
// (subway\train.txt) bytes.
constexpr totals_figures whole_src{6, 1048};

// Holds the count numbered `held` in its `slow` signal until it is asked to stop, so that a
// test can stop it at a known point; records the counts that finished.
struct held_count {
  uint64_t held = 1;
  std::promise<void> entered;
  std::mutex mutex;
  std::vector<uint64_t> finished;
  std::unique_ptr<selection_totals> totals =
      std::make_unique<selection_totals>(notify(), restore_table);

  selection_totals::notify_fn notify() {
    return [this](selection_totals::signal s, uint64_t n) {
      if (s == selection_totals::signal::finished) {
        std::lock_guard lock(mutex);
        finished.push_back(n);
        return;
      }
      if (n != held) return;
      entered.set_value();
      while (!totals->progress().cancelled) std::this_thread::sleep_for(1ms);
    };
  }
};

class RestoreTotals : public restore_set_fixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(explorer_.open_set(uint32_t(std::stoul(set_key_, nullptr, 16)), data_folder_), 0);
    uint32_t id = 100;
    for (const explorer_item& item : explorer_.top_level_folders())
      if (item.top_level) explorer_.record_top_level(item, ++id, item.not_selectable ? 5 : 1);
    // As the tree and the list record what they show.
    for (const auto& [path, folder] :
         {std::pair{"D:\\src", true}, std::pair{"D:\\src\\sub", true},
          std::pair{"D:\\src\\subway", true}, std::pair{"D:\\src\\one.bin", false},
          std::pair{"D:\\src\\kilo.bin", false}}) {
      item_record r;
      r.path = path;
      r.tree_item = ++id;
      r.folder = folder ? 1 : 0;
      ASSERT_GE(record_item(r, restore_table, {}), 0) << path;
    }
  }

  static int state_of(const std::string& path) {
    int state = 0;
    selection::GetCheckboxState(path.c_str(), state, restore_table);
    return state;
  }
  // A click on the item in the list; its request for the totals, as the view makes it.
  static totals_request click(const std::string& path) {
    toggle_request t;
    t.path = path;
    t.shown = state_of(path);
    t.from_list = true;
    t.table = restore_table;
    totals_request q = totals_click(t);
    q.set_key = set_key_;
    return q;
  }
  static totals_request full() {
    totals_request q;
    q.set_key = set_key_;
    return q;
  }
  static totals_figures stored(const std::string& path) {
    totals_figures f;
    selection::GetFileStatistics(path.c_str(), f.files, f.bytes, true, restore_table);
    return f;
  }
  // Starts a full recount, held at its start; its number.
  uint64_t start_held(held_count& held) {
    const uint64_t number = held.totals->start(full(), {});
    held.entered.get_future().wait();
    return number;
  }
  // Runs one count to its end.
  static totals_figures count(selection_totals& totals, const totals_request& request) {
    totals.start(request, {});
    EXPECT_TRUE(totals.wait(30s));
    return totals.published();
  }

  catalog_explorer explorer_{profile_visibility{true, {}}};
};

TEST_F(RestoreTotals, FullRecountsAndAdjustmentsFollowTheTicks) {
  selection_totals totals({}, restore_table);
  // Nothing ticked.
  EXPECT_EQ(count(totals, full()), (totals_figures{}));

  struct step {
    const char* path;
    totals_figures expected;
  };
  // Single files count as themselves; a folder as what the set holds below it.
  for (const step& s : {step{"D:\\src\\kilo.bin", {1, 1024}}, step{"D:\\src\\one.bin", {2, 1025}},
                        step{"D:\\src\\kilo.bin", {1, 1}}, step{"D:\\src\\one.bin", {}},
                        step{"D:\\src", whole_src}, step{"D:\\src\\sub", {5, 1042}},
                        step{"D:\\src\\sub", whole_src}})
    EXPECT_EQ(count(totals, click(s.path)), s.expected) << s.path;
  EXPECT_EQ(stored("D:\\src"), whole_src);
  EXPECT_EQ(stored("D:\\src\\sub"), (totals_figures{1, 6}));

  // A full recount takes the excluded folder off what the ticked one holds.
  click("D:\\src\\subway");
  ASSERT_EQ(state_of("D:\\src"), 3);
  EXPECT_EQ(count(totals, full()), (totals_figures{5, 1039}));
  // Clearing the partly ticked folder cannot be told by the folder alone: counted whole.
  const totals_request clear = click("D:\\src");
  EXPECT_FALSE(clear.incremental);
  EXPECT_EQ(count(totals, clear), (totals_figures{}));
  EXPECT_TRUE(totals.progress().full);
}

TEST_F(RestoreTotals, CancelPublishesNothingAndTheNextCountRecounts) {
  held_count held;
  held.held = 2;
  selection_totals& totals = *held.totals;
  click("D:\\src");
  ASSERT_EQ(count(totals, full()), whole_src);
  start_held(held);
  totals.cancel();
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_EQ(totals.published(), (totals_figures{}));
  EXPECT_FALSE(totals.progress().complete);
  EXPECT_EQ(held.finished, (std::vector<uint64_t>{1}));
  // The totals missed that count: the next toggle is a full recount, which the catalogue,
  // told to stop the last one, counts whole.
  const totals_request clear = click("D:\\src\\sub");
  ASSERT_FALSE(clear.added);
  EXPECT_EQ(count(totals, clear), (totals_figures{5, 1042}));
  EXPECT_TRUE(totals.progress().full);
}

TEST_F(RestoreTotals, ANewCountStopsAndJoinsTheRunningOne) {
  held_count held;
  selection_totals& totals = *held.totals;
  click("D:\\src");
  const uint64_t first = start_held(held);
  // The second start returns once the first has stopped; only the second publishes.
  const uint64_t second = totals.start(full(), {});
  EXPECT_GT(second, first);
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_EQ(totals.published(), whole_src);
  std::lock_guard lock(held.mutex);
  EXPECT_EQ(held.finished, (std::vector<uint64_t>{second}));
}

}  // namespace
}  // namespace qr::desktop::testing
