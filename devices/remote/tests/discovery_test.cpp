// Discovery by multicast. The tests that send and receive datagrams run in a private network
// namespace of their own (loopback up, the multicast range routed through it), so that
// nothing leaves this computer and parallel tests cannot hear each other: the outer test
// starts this program again there with only those tests selected.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/host_address.h"
#include "devices/remote/device_server_finder.h"
#include "devices/remote/netvals.h"
#include "devices/remote/scsi_discovery.h"
#include "devices/remote/tests/python_peer.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::dev {
namespace {

using testing::python_peer;

constexpr char inside_variable[] = "QR_PRIVATE_NETWORK";

bool inside() { return std::getenv(inside_variable) != nullptr; }

std::vector<std::string> lines_of(const unistr& text) {
  std::vector<std::string> out;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(Discovery, RunsInAPrivateNetwork) {
  if (inside()) GTEST_SKIP() << "already inside";
  if (std::system("unshare -rn true") != 0) {
    GTEST_SKIP() << "no private network namespace can be made here (unshare -rn refused)";
  }
  const std::string command =
      std::string("unshare -rn sh -c 'ip link set lo up && ip link set lo multicast on && "
                  "ip route add 224.0.0.0/4 dev lo && ") +
      inside_variable + "=1 exec \"$0\" --gtest_filter=PrivateNetwork*' \"" +
      std::filesystem::read_symlink("/proc/self/exe").string() + "\"";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

class PrivateNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inside()) GTEST_SKIP() << "runs inside the private network only";
  }
};

TEST_F(PrivateNetwork, FinderKeepsEachServerOnceAndNoMoreThanTheListHolds) {
  python_peer servers("multicast_peers.py", {"devices", "25"});
  ASSERT_EQ(servers.number(), 1);
  start_device_server_finder();
  // The listener joins the group on its own thread: probe until the answers come.
  EXPECT_TRUE(eventually([] {
    probe_device_servers();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return lines_of(list_device_servers()).size() == size_t(finder_list_size);
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> found = lines_of(list_device_servers());
  EXPECT_EQ(found.size(), size_t(finder_list_size));
  const std::set<std::string> unique(found.begin(), found.end());
  EXPECT_EQ(unique.size(), found.size());
  // The answer without '>' added nothing.
  EXPECT_EQ(unique.count("127.0.0.250"), 0u);
  for (const std::string& f : found) EXPECT_EQ(f.rfind("127.0.0.", 0), 0u) << f;
  stop_device_server_finder();
  EXPECT_EQ(probe_device_servers(), -1);
}

TEST_F(PrivateNetwork, StopMessageEndsTheFinder) {
  start_device_server_finder();
  // Sent until the listener has joined and taken it.
  EXPECT_TRUE(eventually([] {
    multicast_send(multicast_stop_text, multicast_group, finder_answer_port, 1);
    return probe_device_servers() == -1;
  }));
  stop_device_server_finder();
}

TEST_F(PrivateNetwork, ScsiServersByTheAddressTheirRepliesCameFrom) {
  rscsi::netvals settings;
  settings.server_port = 23401;
  settings.client_port = 23402;
  settings.wait_seconds = 1;
  python_peer servers("multicast_peers.py",
                      {"scsi", settings.server_group, "23401", "23402"});
  ASSERT_EQ(servers.number(), 1);
  const std::vector<rscsi::discovered_server> found = rscsi::remote_scsi_discover(settings);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "tapes");  // the second reply from one address took the place
  EXPECT_EQ(found[0].port, 4000);
  EXPECT_EQ(dotted(found[0].address), "127.0.0.5");
  EXPECT_EQ(dotted(found[0].reply_address), "10.1.2.3");
  EXPECT_EQ(found[1].name, "changer");
  EXPECT_EQ(dotted(found[1].address), "127.0.0.6");
}

// Stopping a finder wakes its listener from a receive that is waiting for nothing.
TEST_F(PrivateNetwork, FinderStopsWhileWaiting) {
  device_server_finder finder;
  ASSERT_TRUE(finder.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  finder.stop();
  EXPECT_FALSE(finder.running());
}

TEST(Finder, AnswersAreTakenOnlyFromConnectedNetworks) {
  const auto net = [](const char* address, const char* mask) {
    ipv4_network n{};
    inet_pton(AF_INET, address, &n.address);
    inet_pton(AF_INET, mask, &n.mask);
    return n;
  };
  const std::vector<ipv4_network> networks{net("127.0.0.1", "255.0.0.0"),
                                           net("192.168.7.20", "255.255.255.0")};
  for (const auto& [address, expected] : std::vector<std::pair<const char*, bool>>{
           {"127.3.4.5", true}, {"192.168.7.99", true}, {"192.168.8.1", false}, {"8.8.8.8", false}}) {
    in_addr a{};
    inet_pton(AF_INET, address, &a);
    EXPECT_EQ(on_connected_network(a, networks), expected) << address;
  }
}

TEST(ScsiDiscovery, SplitFields) {
  EXPECT_EQ(rscsi::split_fields(" \"my server\" , 4000 ,10.0.0.1  "),
            (std::vector<std::string>{"my server", "4000", "10.0.0.1"}));
  EXPECT_EQ(rscsi::split_fields("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(rscsi::split_fields(std::string(300, ',')).size(), size_t(rscsi::max_fields));
}

TEST(ScsiDiscovery, NetvalsKeysWithOrWithoutABlankBeforeTheEquals) {
  qr::testing::temp_folder folder;
  const std::string path = folder.path() + "/netvals.ini";
  std::ofstream(path) << "[server]\naddress = 239.1.1.1\nudp port= 4321\n"
                         "[client]\n  polls =3\nwait seconds = 5\nudp port = 99999\n"
                         "address = 239.255.255.255.255\n";
  const rscsi::netvals v = rscsi::load_netvals(path);
  EXPECT_EQ(v.server_group, "239.1.1.1");
  EXPECT_EQ(v.server_port, 4321);
  EXPECT_EQ(v.polls, 3);
  EXPECT_EQ(v.wait_seconds, 5);
  EXPECT_EQ(v.client_port, uint16_t(99999));  // kept in 16 bits
  EXPECT_EQ(v.client_group, "239.255.255.255");  // at most 15 characters
  const rscsi::netvals none = rscsi::load_netvals(folder.path() + "/missing.ini");
  EXPECT_EQ(none.server_group, "234.5.6.7");
  EXPECT_EQ(none.client_port, 1235);
  // A pipe is not waited on and a link is not followed: both read as no file.
  ASSERT_EQ(::mkfifo((folder.path() + "/pipe.ini").c_str(), 0666), 0);
  EXPECT_EQ(rscsi::load_netvals(folder.path() + "/pipe.ini").server_group, "234.5.6.7");
  ASSERT_EQ(::symlink(path.c_str(), (folder.path() + "/link.ini").c_str()), 0);
  EXPECT_EQ(rscsi::load_netvals(folder.path() + "/link.ini").server_group, "234.5.6.7");
}

}  // namespace
}  // namespace qr::dev
