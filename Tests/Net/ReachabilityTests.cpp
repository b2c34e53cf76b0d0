// Reachability from a made-up interface folder, and the setting that
// overrides it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/Reachability.h"
#include "Tests/Support/TempFolders.h"

namespace {

namespace fs = std::filesystem;

// Fields left out take the defaults, so {"eth0", "up"} is an interface without a wireless folder,
// with type 1 and a carrier.
struct Iface {
  std::string name;
  std::string operstate;
  bool wireless = false;
  std::string type = "1";
  std::string carrier = "1";
};

// Builds the layout Linux uses under /sys/class/net: a folder for each interface with small text
// files in it. Each stream is a temporary that closes at the end of its statement, so the files
// are complete before anything reads them.
void makeInterfaces(const std::string& root, const std::vector<Iface>& list) {
  for (const auto& i : list) {
    fs::create_directories(root + "/" + i.name);
    std::ofstream(root + "/" + i.name + "/operstate") << i.operstate << "\n";
    std::ofstream(root + "/" + i.name + "/type") << i.type << "\n";
    std::ofstream(root + "/" + i.name + "/carrier") << i.carrier << "\n";
    // Wireless is marked by the presence of this folder, not by a value in a file.
    if (i.wireless) fs::create_directories(root + "/" + i.name + "/wireless");
  }
}

class ReachabilityTest : public ::testing::Test {
 protected:
  // The folder and the stored setting belong to the process, not to the fixture, and would
  // otherwise affect later tests.
  void TearDown() override {
    net::Reachability::setInterfacesRoot("");
    foundation::UserDefaults::standard().removeObject("reachabilityOverride");
  }
};

TEST_F(ReachabilityTest, InterfacesDecideWhenNothingOverrides) {
  struct Case {
    const char* what;
    std::vector<Iface> ifaces;
    // A wired link counts as WiFi, and cellular is true only when no such link is usable. With the
    // state "unknown" the carrier decides: ppp0 with carrier 1 counts, eth0 with carrier 0 does
    // not, and the loopback is ignored in spite of its carrier.
    bool wifi, cellular;
  } cases[] = {
      {"wired link up", {{"eth0", "up"}}, true, false},
      {"wireless link up", {{"wlan0", "up", true}}, true, false},
      {"mobile broadband only", {{"wwan0", "up"}}, false, true},
      {"ppp link reporting only a carrier", {{"ppp0", "unknown", false, "512"}}, false, true},
      {"wifi and mobile: wifi wins", {{"wwan0", "up"}, {"wlan0", "up", true}}, true, false},
      {"links down", {{"eth0", "down"}, {"wlan0", "dormant", true}, {"wwan0", "down"}}, false, false},
      {"loopback alone", {{"lo", "unknown", false, "772"}}, false, false},
      {"no carrier", {{"eth0", "unknown", false, "1", "0"}}, false, false},
      {"no interfaces", {}, false, false},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so interfaces of the case before cannot linger.
    std::string root = testsupport::makeTempDir("net");
    makeInterfaces(root, c.ifaces);
    net::Reachability::setInterfacesRoot(root);
    EXPECT_EQ(net::Reachability::isReachableViaWiFi(), c.wifi) << c.what;
    EXPECT_EQ(net::Reachability::isReachableViaCellular(), c.cellular) << c.what;
    EXPECT_EQ(net::Reachability::isReachable(), c.wifi || c.cellular) << c.what;
  }
}

TEST_F(ReachabilityTest, SettingOverridesTheInterfaces) {
  std::string root = testsupport::makeTempDir("net");
  // This link alone would give WiFi, so "none" and "cellular" can only come out right through the
  // setting. "bogus" must fall back to the link's own answer.
  makeInterfaces(root, {{"eth0", "up"}});
  net::Reachability::setInterfacesRoot(root);
  struct Case {
    const char* value;
    bool wifi, cellular;
  } cases[] = {{"none", false, false}, {"cellular", false, true}, {"wifi", true, false}, {"bogus", true, false}};
  for (const auto& c : cases) {
    // Each value replaces the one before, and the answers must change at once without setting the
    // folder again.
    foundation::UserDefaults::standard().setString("reachabilityOverride", c.value);
    EXPECT_EQ(net::Reachability::isReachableViaWiFi(), c.wifi) << c.value;
    EXPECT_EQ(net::Reachability::isReachableViaCellular(), c.cellular) << c.value;
    EXPECT_EQ(net::Reachability::isReachable(), c.wifi || c.cellular) << c.value;
  }
}

}  // namespace
