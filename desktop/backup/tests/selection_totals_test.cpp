#include "desktop/backup/selection_totals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "desktop/app/file_filters.h"
#include "desktop/app/filter_lists.h"
#include "desktop/app/options_record.h"
#include "desktop/backup/check_toggle.h"
#include "desktop/backup/tests/backup_fixture.h"
#include "desktop/backup/tests/totals_click.h"
#include "desktop/backup/tree_rows.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

using namespace std::chrono_literals;

// C:\data with two files (300 bytes) and the subfolder sub with two more (4,000 bytes), each
// recorded as the tree records them; ticks and clears go through toggle_check.
class selection_totals_test : public testing::backup_fixture {
 protected:
  void SetUp() override {
    backup_fixture::SetUp();
    make("c/data/sub");
    write(c_ + "/data/a.txt", std::string(100, 'a'));
    write(c_ + "/data/b.txt", std::string(200, 'b'));
    write(c_ + "/data/sub/c.txt", std::string(1000, 'c'));
    write(c_ + "/data/sub/d.txt", std::string(3000, 'd'));
    uint32_t id = 1;
    for (const std::string& p : entries_) {
      item_record r;
      r.path = p;
      r.tree_item = id++;
      ASSERT_GE(record_item(r, 0, {}), 0) << p;
    }
    filter_ = std::make_shared<file_filter>(options_, lists_);
  }

  int state_of(const std::string& path) const {
    int state = 0;
    selection::GetCheckboxState(path.c_str(), state, 0);
    return state;
  }
  // A click on the item; its request for the totals, as the controls make it.
  totals_request click(const std::string& path) {
    toggle_request t;
    t.path = path;
    t.shown = state_of(path);
    t.from_list = true;
    // As the list asks: whether another entry of the folder stays selected.
    for (const std::string& other : entries_)
      if (other != path && parent_path_of(other) == parent_path_of(path) &&
          state_of(other) >= 2 && state_of(other) <= 4)
        t.uncheck_other_content = 1;
    return testing::totals_click(t);
  }
  static totals_request full() { return {}; }
  totals_figures stored(const std::string& path) const {
    totals_figures f;
    selection::GetFileStatistics(path.c_str(), f.files, f.bytes, true, 0);
    return f;
  }
  // Runs one count to its end.
  totals_figures count(selection_totals& totals, const totals_request& request) {
    totals.start(request, file_system_counter(filter_));
    EXPECT_TRUE(totals.wait(30s));
    return totals.published();
  }

  const std::vector<std::string> entries_{"C:", "C:\\data", "C:\\data\\sub", "C:\\data\\a.txt",
                                          "C:\\data\\b.txt"};
  OptionsRecord options_;
  filter_lists lists_;
  std::shared_ptr<const file_filter> filter_;
};

// A counter that takes one file, then holds until it is cancelled: a walk that never ends.
struct held_counter {
  std::shared_ptr<std::promise<void>> entered = std::make_shared<std::promise<void>>();
  item_counter counter() const {
    auto e = entered;
    return [e](const std::string&, const file_size_sink& add, const std::atomic<bool>& cancel) {
      add(10);
      try {
        e->set_value();
      } catch (const std::future_error&) {
      }
      while (!cancel) std::this_thread::sleep_for(1ms);
    };
  }
};

// A counter held at a gate until the test opens it; then it adds the path's length as bytes.
struct gated_counter {
  std::promise<void> go;
  std::shared_ptr<std::shared_future<void>> gate =
      std::make_shared<std::shared_future<void>>(go.get_future().share());
  item_counter counter() const {
    auto g = gate;
    return [g](const std::string& p, const file_size_sink& add, const std::atomic<bool>&) {
      g->wait();
      add(p.size());
    };
  }
};

// The number of the first count that asked for the dialog.
struct first_slow {
  std::promise<uint64_t> number;
  std::atomic<bool> told{false};
  selection_totals::notify_fn notify() {
    return [this](selection_totals::signal s, uint64_t n) {
      if (s == selection_totals::signal::slow && !told.exchange(true)) number.set_value(n);
    };
  }
};

TEST_F(selection_totals_test, FullRecountTakesOffTheExcludedSubfolder) {
  click("C:\\data");
  click("C:\\data\\sub");
  ASSERT_EQ(state_of("C:\\data"), 3);
  std::vector<selection_totals::signal> told;
  std::mutex m;
  selection_totals totals([&](selection_totals::signal s, uint64_t) {
    std::lock_guard lock(m);
    told.push_back(s);
  });
  EXPECT_EQ(count(totals, full()), (totals_figures{2, 300}));
  // Each counted item keeps its own totals on its row.
  EXPECT_EQ(stored("C:\\data"), (totals_figures{4, 4300}));
  EXPECT_EQ(stored("C:\\data\\sub"), (totals_figures{2, 4000}));
  EXPECT_EQ(told, (std::vector{selection_totals::signal::slow, selection_totals::signal::finished}));
  // Nothing ticked: the totals are zero, with no dialog asked for.
  click("C:\\data");
  told.clear();
  EXPECT_EQ(count(totals, full()), (totals_figures{}));
  EXPECT_EQ(told, (std::vector{selection_totals::signal::finished}));
}

TEST_F(selection_totals_test, StoredTotalsAreAddedWithoutWalking) {
  click("C:\\data");
  selection_totals totals({});
  ASSERT_EQ(count(totals, full()), (totals_figures{4, 4300}));
  EXPECT_EQ(count(totals, click("C:\\data")), (totals_figures{}));
  // The folder's content goes; ticking it again still adds what its row keeps.
  std::filesystem::remove_all(c_ + "/data/sub");
  std::filesystem::remove(c_ + "/data/a.txt");
  EXPECT_EQ(count(totals, click("C:\\data")), (totals_figures{4, 4300}));
  EXPECT_EQ(stored("C:\\data"), (totals_figures{4, 4300}));
}

TEST_F(selection_totals_test, UncountedItemIsWalkedAndStored) {
  selection_totals totals({});
  ASSERT_EQ(count(totals, full()), (totals_figures{}));
  // Ticked with no stored totals: walked, kept on its row, and the selection summed.
  EXPECT_EQ(count(totals, click("C:\\data\\sub")), (totals_figures{2, 4000}));
  EXPECT_EQ(stored("C:\\data\\sub"), (totals_figures{2, 4000}));
  EXPECT_EQ(count(totals, click("C:\\data\\a.txt")), (totals_figures{3, 4100}));
  // Clearing an item that showed 4 sums the whole selection again instead of subtracting
  // what the folder's row keeps (nothing: it was never counted).
  ASSERT_EQ(state_of("C:\\data"), 4);
  const totals_request clear = click("C:\\data");
  EXPECT_FALSE(clear.incremental);
  EXPECT_EQ(count(totals, clear), (totals_figures{}));
}

TEST_F(selection_totals_test, CancelPublishesNothingAndTheNextCountRecounts) {
  click("C:\\data");
  selection_totals totals({});
  ASSERT_EQ(count(totals, full()), (totals_figures{4, 4300}));
  held_counter held;
  click("C:\\data");
  click("C:\\data\\sub");  // no stored totals: to be walked, by the held counter
  totals.start(click("C:\\data\\a.txt"), held.counter());
  held.entered->get_future().wait();
  EXPECT_FALSE(totals.wait(20ms));
  EXPECT_EQ(totals.progress().running, (totals_figures{1, 10}));
  totals.cancel();
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_EQ(totals.published(), (totals_figures{4, 4300}));  // as they were
  EXPECT_FALSE(totals.progress().complete);
  // The totals missed that count: the next toggle is counted as a full recount.
  totals.start(click("C:\\data\\a.txt"), file_system_counter(filter_));
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_TRUE(totals.progress().full);
  EXPECT_EQ(totals.published(), (totals_figures{2, 4000}));
  // And the one after it adjusts again.
  totals.start(click("C:\\data\\b.txt"), file_system_counter(filter_));
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_FALSE(totals.progress().full);
  EXPECT_EQ(totals.published(), (totals_figures{3, 4200}));
}

TEST_F(selection_totals_test, NewCountStopsTheRunningOne) {
  click("C:\\data");
  selection_totals totals({});
  held_counter held;
  const uint64_t first = totals.start(full(), held.counter());
  held.entered->get_future().wait();
  const uint64_t second = totals.start(full(), file_system_counter(filter_));
  EXPECT_NE(first, second);
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_EQ(totals.progress().count, second);
  EXPECT_EQ(totals.published(), (totals_figures{4, 4300}));
}

TEST_F(selection_totals_test, OpenDialogSeesTheEndBeforeThePublication) {
  click("C:\\data");
  first_slow slow;
  selection_totals waiting(slow.notify());
  gated_counter gated;
  waiting.start(full(), gated.counter());
  const uint64_t number = slow.number.get_future().get();
  waiting.dialog_shown(number);
  gated.go.set_value();
  while (!waiting.progress().complete) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(waiting.wait(50ms));
  EXPECT_EQ(waiting.published(), (totals_figures{}));
  waiting.acknowledge(number);
  ASSERT_TRUE(waiting.wait(30s));
  EXPECT_EQ(waiting.published(), (totals_figures{1, 7}));  // "C:\data"
}

TEST_F(selection_totals_test, NewCountWakesTheWaitForTheDialog) {
  click("C:\\data");
  first_slow slow;
  selection_totals totals(slow.notify());
  totals.set_acknowledge_limit(std::chrono::minutes(10));
  gated_counter gated;
  totals.start(full(), gated.counter());
  totals.dialog_shown(slow.number.get_future().get());
  gated.go.set_value();
  while (!totals.progress().complete) std::this_thread::sleep_for(1ms);
  // The waiting count is cancelled, so it publishes nothing; the new one takes the totals
  // the first stored on the folder's row.
  EXPECT_EQ(totals.published(), (totals_figures{}));
  totals.start(full(), file_system_counter(filter_));
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_EQ(totals.published(), (totals_figures{1, 7}));
}

TEST_F(selection_totals_test, UnacknowledgedWaitEndsAtItsLimit) {
  click("C:\\data");
  first_slow slow;
  selection_totals totals(slow.notify());
  totals.set_acknowledge_limit(50ms);
  gated_counter gated;
  totals.start(full(), gated.counter());
  totals.dialog_shown(slow.number.get_future().get());
  gated.go.set_value();
  ASSERT_TRUE(totals.wait(30s));
  EXPECT_EQ(totals.published(), (totals_figures{1, 7}));
}

// The owner goes while its count is held where no cancel reaches it (a listing that hangs):
// it goes at once, and the count, let go later, ends by itself and tells no one.
TEST_F(selection_totals_test, OwnerGoesWhileItsCountIsHeldOutOfReach) {
  click("C:\\data");
  std::atomic<int> told_after{0};
  auto gone = std::make_shared<std::atomic<bool>>(false);
  gated_counter gated;
  std::promise<void> entered;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> count_alive = alive;
  {
    selection_totals totals([gone, &told_after](selection_totals::signal, uint64_t) {
      if (*gone) ++told_after;
    });
    totals.start(full(), [&entered, alive = std::move(alive), inner = gated.counter()](
                             const std::string& p, const file_size_sink& add,
                             const std::atomic<bool>& cancel) {
      entered.set_value();
      inner(p, add, cancel);  // holds until the gate opens, whatever the cancel says
    });
    entered.get_future().wait();
  }
  *gone = true;
  gated.go.set_value();
  // The count's state goes with its thread's end.
  while (!count_alive.expired()) std::this_thread::yield();
  EXPECT_EQ(told_after, 0);
}

// Toggles one after another, each starting a count over the one running, while another
// thread reads the figures as the dialog does: the last count's totals are the selection's.
TEST_F(selection_totals_test, OverlappingTogglesEndWithTheSelectionsTotals) {
  selection_totals totals({});
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      (void)totals.progress();
      (void)totals.published();
      std::this_thread::yield();
    }
  });
  totals.start(full(), file_system_counter(filter_));
  for (int k = 0; k < 20; ++k) {
    const char* path = k % 3 == 0 ? "C:\\data" : k % 3 == 1 ? "C:\\data\\sub" : "C:\\data\\a.txt";
    totals.halt();  // as the controls do before a toggle changes the table
    totals.start(click(path), file_system_counter(filter_));
  }
  ASSERT_TRUE(totals.wait(30s));
  const totals_figures last = totals.published();
  stop = true;
  reader.join();
  EXPECT_EQ(count(totals, full()), last);
}

}  // namespace
}  // namespace qr::desktop
