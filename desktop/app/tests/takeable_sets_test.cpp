// Which sets a view offers: every disk set, and of the sets on tapes and discs those the
// service named as the user's to take back.

#include <gtest/gtest.h>

#include <cstdio>

#include "desktop/app/takeable_sets.h"

namespace qr::desktop {
namespace {

Backup set_of(const char* key, int32_t media_type) {
  Backup set{};
  std::snprintf(set.REC_ID, sizeof set.REC_ID, "%s", key);
  set.MED_TYPE = media_type;
  return set;
}

TEST(TakeableSets, DiskSetsAndTheSetsTheServiceNamedAreOffered) {
  const takeable_sets named({"6a3c0001"});
  struct offer_case {
    const char* key;
    int32_t media_type;
    bool offered;
  };
  for (const offer_case& c : {offer_case{"6a3c0001", 2, true},    // her tape set
                              offer_case{"6a3c0002", 2, false},   // another's tape set
                              offer_case{"6a3c0003", 3, false},   // a tape set in a changer
                              offer_case{"6a3c0004", 4, false},   // another's disc set
                              offer_case{"6a3c0005", 7, false},   // a DVD set
                              offer_case{"6a3c0006", 1, true},    // a disk set: its file decides
                              offer_case{"6a3c0007", 5, true}}) { // a set on a network share
    SCOPED_TRACE(c.key);
    EXPECT_EQ(named.offers(set_of(c.key, c.media_type)), c.offered);
  }
  EXPECT_TRUE(takeable_sets({}, true).offers(set_of("6a3c0002", 2)));
}

}  // namespace
}  // namespace qr::desktop
