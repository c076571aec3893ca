// The emulated media changer: element pages, element status with and without volume tags,
// moves with their refusals, and tapes shared with the drives.
#include <sys/stat.h>

#include <fstream>

#include "platform/scsi/tests/emulated_fixture.h"

namespace qr::scsi::test {
namespace {

class Changer : public EmulatedBus {
 protected:
  // A changer (target 0) with `slots` slots and one drive (target 1); slots 0 and 2 hold
  // tapes labelled "VOL000" and "VOL002".
  void start_library(std::vector<std::string> settings, int slots = 4) {
    drive_ = device("drive", {"type=tape"});
    settings.insert(settings.begin(), {"type=changer", "slots=" + std::to_string(slots),
                                       "ports=1", "drive0=" + drive_});
    changer_ = device("changer", settings);
    for (int slot : {0, 2}) {
      std::ofstream(changer_ + "/slot" + std::to_string(slot) + ".tap");
      std::ofstream(changer_ + "/slot" + std::to_string(slot) + ".tag")
          << "VOL00" << slot << "\n";
    }
    start({changer_, drive_});
  }
  outcome move(int transport, int source, int destination, bool invert = false) {
    std::vector<uint8_t> cdb(12, 0);
    cdb[0] = op_move_medium;
    put_be(&cdb[2], 2, transport);
    put_be(&cdb[4], 2, source);
    put_be(&cdb[6], 2, destination);
    cdb[10] = invert ? 1 : 0;
    return send(0, cdb);
  }
  struct status_entry {
    uint8_t type;
    int address;
    bool full;
    uint8_t flags;
    int source;  // -1 when not valid
    std::string tag;
  };
  // READ ELEMENT STATUS of every element, walked page by page.
  std::vector<status_entry> status(bool tags, outcome* result = nullptr) {
    std::vector<uint8_t> cdb(12, 0), data(4096);
    cdb[0] = op_read_element_status;
    cdb[1] = tags ? 0x10 : 0;
    put_be(&cdb[4], 2, 100);
    put_be(&cdb[7], 3, data.size());
    const outcome o = send(0, cdb, direction::in, &data);
    if (result) *result = o;
    std::vector<status_entry> out;
    if (!good(o)) return out;
    const size_t end = 8 + get_ube(&data[5], 3);
    for (size_t page = 8; page + 8 <= end;) {
      const size_t size = get_ube(&data[page + 2], 2);
      const size_t bytes = get_ube(&data[page + 5], 3);
      for (size_t d = page + 8; d + size <= page + 8 + bytes; d += size) {
        status_entry e{data[page], int(get_ube(&data[d], 2)), bool(data[d + 2] & 1), data[d + 2],
                       data[d + 9] & 0x80 ? int(get_ube(&data[d + 10], 2)) : -1, ""};
        if (data[page + 1] & 0x80) {
          e.tag.assign(reinterpret_cast<char*>(&data[d + 12]), 32);
          e.tag = e.tag.substr(0, e.tag.find_last_not_of(std::string(" \0", 2)) + 1);
        }
        out.push_back(e);
      }
      page += 8 + bytes;
    }
    return out;
  }
  const status_entry* at(const std::vector<status_entry>& all, int address) {
    for (const auto& e : all)
      if (e.address == address) return &e;
    return nullptr;
  }
  bool drive_has_tape() const {
    struct stat st {};
    return ::stat((drive_ + "/medium.tap").c_str(), &st) == 0;
  }

  std::string changer_, drive_;
};

// Default addresses: transport 0, drive 1, slots 2-5, port 6.
TEST_F(Changer, ModePagesDescribeTheElementsAndCapabilities) {
  start_library({"direct=0"});
  std::vector<uint8_t> mode(254);
  ASSERT_TRUE(good(send(0, {op_mode_sense6, 0x08, 0x3F, 0, 254, 0}, direction::in, &mode)));
  EXPECT_EQ(mode[0], 3 + 20 + 4 + 20);
  ASSERT_EQ(mode[4], 0x1D);
  const int expected[8] = {0, 1, 2, 4, 6, 1, 1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(get_ube(&mode[6 + 2 * i], 2), unsigned(expected[i])) << i;
  ASSERT_EQ(mode[24], 0x1E);
  ASSERT_EQ(mode[28], 0x1F);
  EXPECT_EQ(mode[28 + 5], 0x07);  // storage reaches transport, storage, import/export
  EXPECT_EQ(mode[28 + 7], 0x01);  // a drive reaches only the transport
  EXPECT_EQ(sense_text(send(0, {op_mode_sense6, 0, 0x10, 0, 254, 0}, direction::in, &mode)),
            "5/24/00");
}

TEST_F(Changer, ElementStatusWithAndWithoutVolumeTags) {
  start_library({});
  EXPECT_TRUE(good(send(0, {op_initialize_element_status, 0, 0, 0, 0, 0})));
  auto all = status(true);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0].type, 1);
  EXPECT_EQ(all[1].type, 2);
  EXPECT_TRUE(at(all, 2)->full);
  EXPECT_EQ(at(all, 2)->tag, "VOL000");
  EXPECT_FALSE(at(all, 3)->full);
  EXPECT_EQ(at(all, 4)->tag, "VOL002");
  EXPECT_EQ(all[5].type, 3);
  EXPECT_EQ(all[6].type, 4);
  EXPECT_FALSE(at(all, 1)->full);
  all = status(false);
  ASSERT_EQ(all.size(), 7u);
  EXPECT_TRUE(at(all, 4)->tag.empty());
}

TEST_F(Changer, ChangerWithoutTagReaderRefusesTheTagBit) {
  start_library({"voltags=0"});
  outcome o;
  EXPECT_TRUE(status(true, &o).empty());
  EXPECT_EQ(sense_text(o), "5/24/00");
  EXPECT_EQ(status(false).size(), 7u);
}

TEST_F(Changer, DirectMovesShareTheTapeWithTheDrive) {
  start_library({"unit_attention_after_load=0"});
  ASSERT_TRUE(good(move(0, 4, 1)));  // slot 2 to the drive
  EXPECT_TRUE(drive_has_tape());
  EXPECT_TRUE(good(send(1, {op_test_unit_ready, 0, 0, 0, 0, 0})));  // autoloaded
  std::vector<uint8_t> data = {'d', 'a', 't', 'a'};
  EXPECT_TRUE(good(send(1, {op_write6, 0, 0, 0, 4, 0}, direction::out, &data)));
  auto all = status(true);
  EXPECT_TRUE(at(all, 1)->full);
  EXPECT_EQ(at(all, 1)->source, 4);
  EXPECT_EQ(at(all, 1)->tag, "VOL002");
  EXPECT_FALSE(at(all, 4)->full);
  ASSERT_TRUE(good(move(0, 1, 3)));  // back, into another slot
  EXPECT_FALSE(drive_has_tape());
  EXPECT_EQ(sense_text(send(1, {op_test_unit_ready, 0, 0, 0, 0, 0})), "2/3A/00");
  std::ifstream tape(changer_ + "/slot1.tap", std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(tape)), {});
  EXPECT_NE(image.find("data"), std::string::npos);  // what the drive wrote went along
}

TEST_F(Changer, MovesAreRefusedForEmptySourcesFullDestinationsAndBadAddresses) {
  start_library({});
  struct refusal {
    int transport, source, destination;
    const char* sense;
  };
  const refusal refusals[] = {
      {0, 3, 1, "5/3B/0E"},   // source slot empty
      {0, 2, 4, "5/3B/0D"},   // destination slot full
      {0, 40, 1, "5/21/01"},  // no such element
      {3, 2, 1, "5/21/01"},   // a slot is no transport
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.source);
    EXPECT_EQ(sense_text(move(r.transport, r.source, r.destination)), r.sense);
  }
}

TEST_F(Changer, DriveMustUnloadFirstWhenTheChangerNeedsIt) {
  start_library({"needs_unload=1"});
  ASSERT_TRUE(good(move(0, 2, 1)));
  EXPECT_EQ(sense_text(move(0, 1, 2)), "5/53/02");
  EXPECT_TRUE(good(send(1, {op_load_unload, 0, 0, 0, 0, 0})));
  EXPECT_TRUE(good(move(0, 1, 2)));
}

TEST_F(Changer, WithoutDirectPathsMediaTravelThroughTheTransport) {
  start_library({"direct=0"});
  EXPECT_EQ(sense_text(move(0, 2, 1)), "5/3B/00");
  ASSERT_TRUE(good(move(0, 2, 0)));  // slot to transport
  auto all = status(false);
  EXPECT_TRUE(at(all, 0)->full);
  EXPECT_EQ(at(all, 0)->source, 2);
  ASSERT_TRUE(good(move(0, 0, 1)));  // transport to drive
  all = status(false);
  EXPECT_EQ(at(all, 1)->source, 2);  // the storage element it came from
}

TEST_F(Changer, ImportExportTellsOperatorFromChangerPlacement) {
  start_library({});
  std::ofstream(changer_ + "/port0.tap");  // an operator put a tape in
  auto all = status(false);
  EXPECT_EQ(at(all, 6)->flags & 0x03, 0x03);  // full, placed by an operator
  ASSERT_TRUE(good(move(0, 6, 3)));
  ASSERT_TRUE(good(move(0, 2, 6)));
  all = status(false);
  EXPECT_EQ(at(all, 6)->flags & 0x03, 0x01);  // full, placed by the changer
}

TEST_F(Changer, HpUniqueLoadUnloadMovesBetweenSlotAndDrive) {
  start_library({"hp_unique=1", "first_slot=2"});
  // Slot at address 4 (the third slot, holding VOL002): byte 3 = address - 1.
  ASSERT_TRUE(good(send(0, {op_load_unload, 0, 0, 3, 1, 0})));
  EXPECT_TRUE(drive_has_tape());
  ASSERT_TRUE(good(send(0, {op_load_unload, 0, 0, 2, 0, 0})));  // unload into address 3
  EXPECT_FALSE(drive_has_tape());
  EXPECT_TRUE(at(status(false), 3)->full);
}

TEST_F(Changer, UnitAttentionIsInjectedOnTheStatusRead) {
  start_library({"sense_at=1:6/28/00"});
  outcome o;
  EXPECT_TRUE(status(true, &o).empty());
  EXPECT_EQ(sense_text(o), "6/28/00");
  EXPECT_EQ(status(true).size(), 7u);
}

}  // namespace
}  // namespace qr::scsi::test

namespace qr::scsi::test {
namespace {

TEST_F(Changer, AutoloadingDriveLoadsFromItsChangerByItself) {
  start_library({});
  // The drive names its changer; MOVE MEDIUM sent to the drive and the vendor load command.
  std::ofstream(drive_ + "/device.ini", std::ios::app) << "autoloader=" << changer_ << "\n";
  std::vector<uint8_t> cdb(12, 0);
  cdb[0] = op_move_medium;
  cdb[1] = 0x40;
  cdb[5] = 4;  // the slot at address 4
  ASSERT_TRUE(good(send(1, cdb)));
  EXPECT_TRUE(drive_has_tape());
  EXPECT_EQ(at(status(true), 1)->tag, "VOL002");
  EXPECT_EQ(sense_text(send(1, {op_request_block_address, 0, 0, 0, 2, 0})), "5/3B/0D");  // full
  ASSERT_TRUE(good(move(0, 1, 4)));
  EXPECT_TRUE(good(send(1, {op_request_block_address, 0, 0, 0, 2, 0})));
  EXPECT_EQ(at(status(false), 1)->source, 2);
  EXPECT_EQ(sense_text(send(1, {op_request_block_address, 0, 0, 0, 3, 0})), "5/3B/0E");  // empty
}

}  // namespace
}  // namespace qr::scsi::test
