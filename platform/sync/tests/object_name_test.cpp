#include "platform/sync/object_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qr::sync {
namespace {

TEST(ObjectName, MapsNamesToFileNames) {
  unsetenv("QR_OBJECT_NAMESPACE");
  struct Case {
    std::string name;
    std::string file;
  };
  const Case cases[] = {
      {"QrJobComplete", "qr--QrJobComplete"},
      {"Global\\QrJobComplete", "qr--QrJobComplete"},  // Global and Local are one namespace
      {"Local\\QrJobComplete", "qr--QrJobComplete"},
      {"qrjobcomplete", "qr--qrjobcomplete"},  // names are case-sensitive
      {"QuorConnect.ConMtx", "qr--QuorConnect.ConMtx"},
      {"a/b-c d", "qr--a%2Fb%2Dc%20d"},  // one-to-one: '-' is escaped too
      {"Other\\x", "qr--Other%5Cx"},
      {"\xC3\xA9t\xC3\xA9", "qr--%C3%A9t%C3%A9"},
  };
  for (const Case& c : cases) EXPECT_EQ(object_file_name(c.name), c.file) << c.name;
}

TEST(ObjectName, NamespaceKeepsRunsApart) {
  setenv("QR_OBJECT_NAMESPACE", "run-7", 1);
  EXPECT_EQ(object_file_name("X"), "qr-run%2D7-X");
  unsetenv("QR_OBJECT_NAMESPACE");
  EXPECT_EQ(object_file_name("X"), "qr--X");
}

TEST(ObjectName, LongNamesStayWithinAFileName) {
  unsetenv("QR_OBJECT_NAMESPACE");
  const std::string a(max_object_name, '/');
  std::string b = a;
  b.back() = '-';
  const std::string sa = object_file_name(a);
  EXPECT_FALSE(sa.empty());
  EXPECT_LT(sa.size(), 255u);
  EXPECT_NE(sa, object_file_name(b));
  EXPECT_EQ(object_file_name(std::string(max_object_name + 1, 'x')), "");
  EXPECT_EQ(object_file_name("Global\\" + std::string(max_object_name, 'x')).size(),
            object_file_name(std::string(max_object_name, 'x')).size());
}

}  // namespace
}  // namespace qr::sync
