// Each user's disc status is her own: what her write left (its losses included) stays hers to
// read through another user's write and through a job's, until she writes again or erases;
// nobody else reads it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disc/disc_codes.h"
#include "service/disc_write_account.h"

namespace qr::host {
namespace {

constexpr uint32_t alice = 1001, bob = 1002, carol = 1003;

disc::_QRCD_STATUS record_of(const char* text, int32_t last_write) {
  disc::_QRCD_STATUS record{};
  std::snprintf(record.status, sizeof record.status, "%s", text);
  record.LastWriteStatus = last_write;
  return record;
}

std::string read_as(const disc_write_account& account, uint32_t uid,
                    const disc::_QRCD_STATUS& live) {
  disc::_QRCD_STATUS shown = live;
  account.show(uid, shown);
  return shown.status;
}

TEST(DiscWriteAccount, WhatAWriteLeftStaysItsWritersUntilSheWritesOrErasesAgain) {
  disc_write_account account;
  const disc::_QRCD_STATUS done = record_of("Write complete. Please wait...", 4);
  const std::string alices =
      "Write complete; 1 item is not on the disc as added. Track File Error: C:\\gone.txt";
  account.begin(alice);
  EXPECT_TRUE(account.add({disc::disc_message_kind::left_out, "Track File Error: C:\\gone.txt"}));
  // While it runs, she follows it as it goes.
  const disc::_QRCD_STATUS writing = record_of("Writing disc: 40% complete", 0);
  EXPECT_EQ(read_as(account, alice, writing), "Writing disc: 40% complete");
  account.ended(done);

  struct step {
    const char* what;
    void (*happen)(disc_write_account&);
    std::string alice_reads;  // with the library's record reading "Erase complete"
  };
  const step steps[] = {
      {"nothing since", [](disc_write_account&) {}, alices},
      {"a job's write and its messages",
       [](disc_write_account& a) {
         EXPECT_FALSE(a.add({disc::disc_message_kind::left_out, "Track File Error: job's"}));
         a.ended(record_of("Write error", 5));
       },
       alices},
      {"another user's write",
       [](disc_write_account& a) {
         a.begin(bob);
         a.ended(record_of("Write complete. Please wait...", 4));
       },
       alices},
      {"another user's erase", [](disc_write_account& a) { a.forget(carol); }, alices},
      {"her own erase", [](disc_write_account& a) { a.forget(alice); }, "Erase complete"},
  };
  const disc::_QRCD_STATUS live = record_of("Erase complete", 0);
  for (const step& s : steps) {
    SCOPED_TRACE(s.what);
    s.happen(account);
    EXPECT_EQ(read_as(account, alice, live), s.alice_reads);
  }
  // Another user reads her own write's record, and one who wrote nothing the library's.
  EXPECT_EQ(read_as(account, bob, live), "Write complete. Please wait...");
  EXPECT_EQ(read_as(account, carol, live), "Erase complete");
}

// The kept record says an item was lost; it keeps its codes with its text.
TEST(DiscWriteAccount, AKeptRecordSaysWhatWasLost) {
  disc_write_account account;
  account.begin(alice);
  account.add({disc::disc_message_kind::left_out, "Track File Error: C:\\gone.txt"});
  account.ended(record_of("Write complete. Please wait...", 4));
  disc::_QRCD_STATUS shown = record_of("Writing disc: 3% complete", 0);
  account.show(alice, shown);
  EXPECT_EQ(shown.LastWriteStatus, 4);
  EXPECT_EQ(shown.trackStatus, 2);
}

}  // namespace
}  // namespace qr::host
