// The media changer object against the emulated changer and its variants.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "devices/scsi/scsi_bytes.h"
#include "devices/scsi/scsi_changer.h"
#include "devices/scsi/tests/scsi_fixture.h"

namespace qr::test {
namespace {

class ChangerObject : public ScsiDevices {
 protected:
  // Changer at target 0 (transport 0, drive 1, slots from 2, port after them), its drive at
  // target 1; slots 0 and 2 hold "VOL000" and "VOL002".
  void make_library(std::vector<std::string> settings, int slots = 4) {
    drive_ = tape_folder();
    settings.insert(settings.begin(), {"type=changer", "slots=" + std::to_string(slots),
                                       "ports=1", "drive0=" + drive_});
    changer_ = device("changer", settings);
    for (int slot : {0, 2}) {
      std::ofstream(changer_ + "/slot" + std::to_string(slot) + ".tap");
      std::ofstream(changer_ + "/slot" + std::to_string(slot) + ".tag") << "VOL00" << slot;
    }
    configure({changer_, drive_});
    entry_.address = int32_t(make_scsi_address(0, 0, 0));
    entry_.drive_addresses[0] = int32_t(make_scsi_address(0, 1, 0));
  }
  std::string tape_folder() {
    const std::string folder = device("drive", {"type=tape"});
    return folder;
  }
  bool has(const std::string& file) const {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0;
  }
  bool drive_full() const { return has(drive_ + "/medium.tap"); }
  bool slot_full(int i) const { return has(changer_ + "/slot" + std::to_string(i) + ".tap"); }
  std::unique_ptr<scsi_changer> attached() {
    auto c = std::make_unique<scsi_changer>();
    c->set_timing(5, 0);
    EXPECT_EQ(c->attach(&entry_), 0);
    return c;
  }

  std::string changer_, drive_;
  media_changer_entry entry_;
};

TEST(FindModePage, WalksOnlyWhatWasReturned) {
  // Header (mode data length 15), one page 1Dh of 4 bytes, then a page claiming 200 bytes.
  const uint8_t reply[16] = {15, 0, 0, 0, 0x1D, 2, 0, 0, 0x1F, 200, 0, 0, 0, 0, 0, 0};
  uint32_t size = 0;
  EXPECT_EQ(find_mode_page(reply, 16, 0x1D, &size), reply + 4);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(find_mode_page(reply, 16, 0x1F), nullptr);   // runs past the reply
  EXPECT_EQ(find_mode_page(reply, 6, 0x1D), nullptr);    // fewer bytes came back
  const uint8_t zero[12] = {11, 0, 0, 0, 0x10, 0, 0x10, 0, 0x1D, 0, 0, 0};
  EXPECT_EQ(find_mode_page(zero, 12, 0x1D), zero + 8);   // zero lengths still step on
}

TEST_F(ChangerObject, AttachReadsPagesAndElements) {
  make_library({});
  entry_.options = changer_barcode;
  auto c = attached();
  ASSERT_EQ(c->element_list(element_storage).size(), 4u);
  EXPECT_EQ(c->element_list(element_storage)[0].address, 2);
  EXPECT_EQ(c->element_state(element_storage, 0), element_full);
  EXPECT_EQ(c->element_state(element_storage, 1), element_empty);
  EXPECT_EQ(c->element_list(element_storage)[2].primary_tag, "VOL002");
  EXPECT_EQ(c->element_state(element_drive, 0), element_empty);
  EXPECT_EQ(c->element_state(element_storage, 9), element_missing);
}

TEST_F(ChangerObject, NoInitSendsNoInitializeElementStatus) {
  const std::string trace = root_.path() + "/trace.txt";
  set_trace(trace.c_str());
  make_library({});
  entry_.options = changer_noinit;
  attached();
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("CDB = 07"), std::string::npos);
  EXPECT_NE(text.str().find("CDB = B8"), std::string::npos);
}

TEST_F(ChangerObject, StatusRejectedWithTagsIsReadWithout) {
  make_library({"voltags=0"});
  entry_.options = changer_barcode;
  auto c = attached();
  EXPECT_EQ(c->element_state(element_storage, 0), element_full);
  EXPECT_TRUE(c->element_list(element_storage)[0].primary_tag.empty());
}

TEST_F(ChangerObject, UnitAttentionOnTheStatusReadInitialisesAndReadsAgain) {
  make_library({"sense_at=4:6/28/00"});  // mode sense, init, read status, then this one
  auto c = attached();
  EXPECT_EQ(c->read_element_status(), 0);
  EXPECT_EQ(c->element_state(element_storage, 2), element_full);
}

TEST_F(ChangerObject, MovesBetweenSlotAndDriveWithTheirRefusals) {
  make_library({});
  auto c = attached();
  EXPECT_EQ(c->move_drive_to_slot(0, 1, false), move_source_empty);
  ASSERT_EQ(c->move_slot_to_drive(0, 2, false), move_done);
  EXPECT_TRUE(drive_full());
  EXPECT_EQ(c->move_slot_to_drive(0, 1, false), move_source_empty);
  EXPECT_EQ(c->move_drive_to_slot(0, 0, false), move_slot_full);
  ASSERT_EQ(c->move_drive_to_slot(0, 1, false), move_done);
  EXPECT_TRUE(slot_full(1));
  EXPECT_FALSE(drive_full());
}

TEST_F(ChangerObject, DriveMediumGoesBackToItsSourceFirst) {
  make_library({});
  auto c = attached();
  ASSERT_EQ(c->move_slot_to_drive(0, 2, false), move_done);
  ASSERT_EQ(c->move_slot_to_drive(0, 0, false), move_done);
  EXPECT_TRUE(slot_full(2));   // the first tape went home
  EXPECT_FALSE(slot_full(0));  // the second is in the drive
  EXPECT_TRUE(drive_full());
}

TEST_F(ChangerObject, NeededUnloadIsLearnt) {
  make_library({"needs_unload=1"});
  auto c = attached();
  ASSERT_EQ(c->move_slot_to_drive(0, 0, false), move_done);
  EXPECT_EQ(entry_.options & changer_unload, 0u);
  ASSERT_EQ(c->move_drive_to_slot(0, 1, false), move_done);  // refused, unloaded, retried
  EXPECT_EQ(entry_.options & changer_unload, changer_unload);
  EXPECT_TRUE(slot_full(1));
}

TEST_F(ChangerObject, WithoutDirectPathsTheFirstFreeTransportIsUsed) {
  make_library({"direct=0", "transports=2"});
  std::ofstream(changer_ + "/transport0.tap");  // the first transport holds a tape
  auto c = attached();
  ASSERT_EQ(c->move_slot_to_drive(0, 0, false), move_done);
  EXPECT_TRUE(drive_full());
  EXPECT_TRUE(has(changer_ + "/transport0.tap"));
  ASSERT_EQ(c->move_drive_to_slot(0, 3, false), move_done);
  EXPECT_TRUE(slot_full(3));
}

TEST_F(ChangerObject, HpUniqueMovesByLoadUnload) {
  make_library({"hp_unique=1"});
  entry_.type = changer_hp_unique;
  auto c = attached();
  // Slot index 3 is element address 5: LOAD/UNLOAD with byte 3 = 4 and byte 4 = 1.
  std::ofstream(changer_ + "/slot3.tap");
  ASSERT_EQ(c->move_slot_to_drive(0, 3, false), move_done);
  EXPECT_TRUE(drive_full());
  EXPECT_FALSE(slot_full(3));
}

TEST_F(ChangerObject, PortsTellOperatorFromChangerPlacement) {
  make_library({});
  std::ofstream(changer_ + "/port0.tap");
  auto c = attached();
  EXPECT_EQ(c->element_state(element_port, 0), port_full_by_operator);
}

}  // namespace
}  // namespace qr::test

namespace qr::test {
namespace {

// A report with one storage page whose descriptor length is 0: the page is passed over and
// the walk ends, instead of standing on the same descriptor for ever.
TEST(ElementStatusWalk, ZeroLengthDescriptorEndsThePage) {
  uint8_t report[8 + 8 + 12 + 8 + 12] = {};
  put_be(report + 5, 3, sizeof report - 8);
  uint8_t* page = report + 8;
  page[0] = 2;  // storage
  put_be(page + 2, 2, 0);
  put_be(page + 5, 3, 12);
  uint8_t* second = page + 8 + 12;
  second[0] = 4;  // data transfer, a proper page after it
  put_be(second + 2, 2, 12);
  put_be(second + 5, 3, 12);
  put_be(second + 8, 2, 7);
  second[8 + 2] = 1;  // full
  std::vector<changer_element> lists[4];
  take_element_status(report, sizeof report, lists);
  EXPECT_TRUE(lists[element_storage].empty());
  ASSERT_EQ(lists[element_drive].size(), 1u);
  EXPECT_EQ(lists[element_drive][0].address, 7);
  EXPECT_TRUE(lists[element_drive][0].full);
  // A report claiming more than came back is read only as far as it came.
  std::vector<changer_element> cut[4];
  take_element_status(report, 8 + 8 + 12 + 8 + 6, cut);
  EXPECT_TRUE(cut[element_drive].empty());
}

}  // namespace
}  // namespace qr::test
