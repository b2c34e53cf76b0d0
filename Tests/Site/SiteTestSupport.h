#pragma once
// Helpers of the scraping tests: a demo site on loopback with the settings
// pointed at it, and a recorder of replies that arrive on worker threads.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Tests/Support/Notifications.h"
#include "Tools/DemoSite/DemoSite.h"

namespace sitetest {

using testsupport::ReplyRecorder;
using testsupport::WorkerHold;

// Stops the site once the tests are done, before the process exits: its
// threads must not serve while the statics they read are destroyed.
class DemoSiteEnvironment : public ::testing::Environment {
 public:
  explicit DemoSiteEnvironment(demosite::Server* server) : server_(server) {}
  void TearDown() override { server_->stop(); }

 private:
  demosite::Server* server_;
};

// A demo site for the whole test program, started once, with the settings
// store's site and blog addresses pointed at it.
inline demosite::Server& demoSite() {
  static demosite::Server* server = [] {
    auto* s = new demosite::Server();
    if (!s->start()) ADD_FAILURE() << "the demo site did not start";
    ::testing::AddGlobalTestEnvironment(new DemoSiteEnvironment(s));
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString("siteRoot", s->root());
    defaults.setString("blogMoreAppUrl", s->moreAppUrl());
    defaults.setString("blogInfoUrl", s->infoUrl());
    defaults.setString("blogFlagUrl", s->flagUrl());
    defaults.setString("blogKeywordAreaId", s->keywordAreaId());
    return s;
  }();
  return *server;
}

// An address on loopback where nothing listens.
inline std::string unreachableAddress() { return "http://127.0.0.1:9/nothing/"; }

// While it lives, a page fetch may take a second in all, so that a test of a
// trickling server ends soon.
struct ShortPageTime {
  ShortPageTime() { net::HttpClient::shared().setLimits(net::Fetch::Page, {net::kPageLimits.maxBodyBytes, 1}); }
  ~ShortPageTime() { net::HttpClient::shared().setLimits(net::Fetch::Page, net::kPageLimits); }
  ShortPageTime(const ShortPageTime&) = delete;
  ShortPageTime& operator=(const ShortPageTime&) = delete;
};

}  // namespace sitetest
