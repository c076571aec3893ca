// The name order of a folder's children: removals are counted and dropped at the next read,
// each from the entry's oldest place, so that runs of edits read back as edits one by one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "disc/name_order.h"

namespace qr::disc {
namespace {

struct named {
  std::string name;
};

using order = name_order<named, &named::name>;

std::vector<std::string> names_of(const order& o) {
  std::vector<std::string> out;
  for (const named* n : o.sorted()) out.push_back(n->name);
  return out;
}

TEST(NameOrder, RemovalsBetweenReadsLeaveWhatEditsOneByOneWould) {
  named a{"a"}, b{"b"}, c{"c"};
  order o;
  o.add(&b, 2);
  o.add(&a, 1);
  ASSERT_EQ((std::vector<std::string>{"a", "b"}), names_of(o));
  // Out and in again under a new name, before any read: its old place goes, the new stays.
  o.remove(&a);
  a.name = "d";
  o.add(&a, 4);
  o.add(&c, 3);
  o.remove(&c);  // still waiting
  EXPECT_EQ(2u, o.size());
  EXPECT_EQ((std::vector<std::string>{"b", "d"}), names_of(o));
  EXPECT_EQ((std::vector<uint32_t>{2, 4}), o.weights());
  // An entry deleted after its removal and another made at its address: the removal is the
  // old one's, the new one stays.
  auto gone = std::make_unique<named>(named{"e"});
  named* address = gone.get();
  o.add(address, 5);
  ASSERT_EQ(3u, names_of(o).size());
  o.remove(address);
  gone->name = "0";  // as a new entry at the same address would be named
  o.add(address, 6);
  EXPECT_EQ((std::vector<std::string>{"0", "b", "d"}), names_of(o));
  EXPECT_EQ((std::vector<uint32_t>{6, 2, 4}), o.weights());
}

}  // namespace
}  // namespace qr::disc
