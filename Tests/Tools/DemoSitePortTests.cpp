// The demo site keeps its three ports to itself: it does not start when any of
// them is taken, naming that port, and a site restarted on the same ports
// takes them again at once.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Net/HttpClient.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Tools/FreePorts.h"
#include "Tools/DemoSite/DemoSite.h"

TEST(DemoSitePorts, ATakenPortStopsTheStartAndIsNamed) {
  for (int taken = 0; taken < 3; ++taken) {
    const int base = tooltest::freePortRun();
    ASSERT_GT(base, 0);
    tooltest::PortHolder holder(base + taken);
    ASSERT_GE(holder.fd, 0);
    const auto r = testsupport::runProgram(DEMO_SITE_COMMAND, {"--port", std::to_string(base)});
    EXPECT_EQ(r.status, 1) << "port " << taken;
    EXPECT_EQ(r.out, "") << "port " << taken;
    EXPECT_EQ(r.err, "demo-site: cannot listen on 127.0.0.1:" + std::to_string(base + taken) + ": the port is taken\n");
  }
}

TEST(DemoSitePorts, ASecondSiteOnTheSamePortsDoesNotStartAndARestartedOneDoes) {
  const int base = tooltest::freePortRun();
  ASSERT_GT(base, 0);
  demosite::Options options;
  options.port = base;
  {
    demosite::Server first(options);
    ASSERT_TRUE(first.start()) << first.startProblem();
    // Served connections that the site closes linger on its ports.
    for (int host = 0; host < 3; ++host)
      ASSERT_TRUE(net::HttpClient::shared().get(first.imageHosts()[host] + "demo-site/none").status == 404);

    demosite::Server second(options);
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.startProblem(), "cannot listen on 127.0.0.1:" + std::to_string(base) + ": the port is taken");
    EXPECT_EQ(net::HttpClient::shared().get(first.root() + "top/").status, 200) << "the first site still answers";
  }
  demosite::Server restarted(options);
  EXPECT_TRUE(restarted.start()) << restarted.startProblem();
}
