// The restore view over a long day: a desktop left open for weeks reloads its set list after
// every job end, and 1,000 reloads of a catalogue of 500 sets keep no more rows than one does,
// in the list and in the control that shows it. The reloads walk the catalogue as the view
// does, which takes minutes in a sanitizer build: the test is a program of its own with a
// longer limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/qrcatalog.h"
#include "desktop/restore/backup_set_list.h"
#include "desktop/restore/window/tests/restore_view_fixture.h"

namespace qr::desktop::testing {
namespace {

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new qr::gui_test::wx_test_environment);

class RestoreViewLongDay : public RestoreView {
 protected:
  // A catalogue of its own, "C:\<name>", with `count` backup sets: ten to a medium, the media
  // in turn disk folders, CD/DVD discs and tapes, and every tenth set imported.
  void make_catalogue(const std::string& name, int count) {
    CloseTablesUI();
    fsys::remove_all(drives_ + "/" + name);
    fsys::create_directories(drives_ + "/" + name);
    const std::string db = "C:\\" + name;
    ASSERT_EQ(OpenTablesEngine(db.c_str(), "6a000000", true), 0);
    const int media_types[] = {1, 6, 2};
    for (int m = 0; m < (count + 9) / 10; ++m) {
      Media volume{};
      volume.VOL_ID = uint32_t(0x64000000 + m);
      std::snprintf(volume.FILE_PTH, sizeof volume.FILE_PTH, "C:\\media\\%03d", m);
      std::snprintf(volume.OWNER, sizeof volume.OWNER, "drive%d", m % 3);
      volume.TYPE = media_types[m % 3];
      volume.INIT_DATE = 1700000000 + m;
      ASSERT_EQ(AddMediaRecord(volume), 1) << m;
    }
    for (int n = 0; n < count; ++n) {
      Backup set{};
      std::snprintf(set.REC_ID, sizeof set.REC_ID, "%08x", 0x6a000000 + n);
      std::snprintf(set.SCRIPT, sizeof set.SCRIPT, "Set %d", n);
      std::snprintf(set.BKP_DATE, sizeof set.BKP_DATE, "2026%010d", n);
      std::snprintf(set.BKP_TYPE, sizeof set.BKP_TYPE, "D");
      std::snprintf(set.IDX_TYPE, sizeof set.IDX_TYPE, "XML");
      std::snprintf(set.BKPSET_PTH, sizeof set.BKPSET_PTH, "disk://C:\\sets\\%d.qk7", n);
      set.MAX_SEQ_NO = 1;
      set.STATUS_IND = 1;
      set.FILES = 10 + n;
      set.BYTES = 4096 * (n + 1);
      set.MED_TYPE = media_types[(n / 10) % 3];
      set.ACTIVITY = n % 10 == 9 ? 2 : 0;
      ASSERT_EQ(AddNewBackupRecordEngine(set), 0) << n;
      if (set.ACTIVITY != 0) continue;
      Medbkp link{};
      std::snprintf(link.REC_ID, sizeof link.REC_ID, "%s", set.REC_ID);
      link.VOL_ID = uint32_t(0x64000000 + n / 10);
      ASSERT_EQ(AddMedBkpRecord(link), 1) << n;
    }
    ASSERT_EQ(CloseTablesEngine(), 0);
    ASSERT_EQ(OpenTablesUI(db.c_str()), 0);
  }

  // The rows the set list shows, counted in the control.
  size_t shown_rows() const {
    const CColumnTreeCtrl* tree = view_->set_list()->tree;
    size_t rows = 0;
    std::vector<wxDataViewItem> level = tree->GetChildItems({});
    while (!level.empty()) {
      rows += level.size();
      std::vector<wxDataViewItem> below;
      for (const wxDataViewItem& item : level)
        for (const wxDataViewItem& child : tree->GetChildItems(item)) below.push_back(child);
      level = std::move(below);
    }
    return rows;
  }
};

// A desktop left open for weeks reloads its set list after every job: 1,000 reloads of 500 sets
// keep no more rows than one reload does.
TEST_F(RestoreViewLongDay, AThousandReloadsOfFiveHundredSetsKeepTheRowsOfOne) {
  ASSERT_NO_FATAL_FAILURE(make_catalogue("rv-long-day", 500));
  make_view();
  ASSERT_EQ(view_->sets().set_keys(view_->sets().ids_in_order()).size(), 500u);
  const size_t shown = shown_rows();
  EXPECT_EQ(shown, view_->sets().ids_in_order().size());
  const size_t stored = view_->stored_rows();
  EXPECT_LE(stored, 2 * shown) << "the list's rows and the items showing them";
  for (int reload = 0; reload < 1000; ++reload) view_->OnRefresh();
  EXPECT_EQ(view_->reloads(), 1000);
  EXPECT_EQ(shown_rows(), shown);
  EXPECT_EQ(view_->stored_rows(), stored);
  // The rows are numbered within the slots of one reload.
  const std::vector<int> ids = view_->sets().ids_in_order();
  EXPECT_LT(size_t(*std::max_element(ids.begin(), ids.end())), 2 * shown);
  EXPECT_LE(view_->sets().stored_rows(), shown + set_group_count);
}

}  // namespace
}  // namespace qr::desktop::testing
