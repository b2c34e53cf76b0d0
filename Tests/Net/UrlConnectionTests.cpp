// The asynchronous search connection: callbacks in order, on the main run
// loop, and none after a cancel or once the delegate is gone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Net/HttpClient.h"
#include "Tools/DemoSite/DemoSite.h"

namespace {

// Writes down what the delegate is told, for the tests to compare after turning the loop.
struct Recorder : net::UrlConnection::Delegate {
  std::vector<std::string> events;
  std::string body;
  long status = 0;
  bool offMain = false;
  net::ErrorKind error = net::ErrorKind::None;

  // Joins equal neighbours, because a body may arrive in any number of pieces: response, data,
  // data, finished is kept as response, data, finished. offMain stays set once a single callback
  // came on another thread.
  void note(const std::string& e) {
    if (!foundation::RunLoop::isMainThread()) offMain = true;
    if (events.empty() || events.back() != e) events.push_back(e);
  }
  void connectionDidReceiveResponse(net::UrlConnection&, const net::HttpResponse& r) override {
    status = r.status;
    note("response");
  }
  void connectionDidReceiveData(net::UrlConnection&, const foundation::Bytes& d) override {
    body.append(d.begin(), d.end());
    note("data");
  }
  void connectionDidFinishLoading(net::UrlConnection&) override { note("finished"); }
  void connectionDidFailWithError(net::UrlConnection&, const net::HttpResponse& r) override {
    error = r.error;
    note("failed");
  }
  // Either of the two closing events ends the wait, so a test that expects success does not sit
  // out the time limit on a failure.
  bool done() const { return !events.empty() && (events.back() == "finished" || events.back() == "failed"); }
};

// Reads the site's address at once, so the server must be running when this is called.
net::HttpRequest searchRequest(const demosite::Server& site, const std::string& text) {
  net::HttpRequest req;
  req.url = site.root() + "comic/s.aspx";
  req.method = "POST";
  std::string body = "tbSTxt=" + net::formEncode(text);
  req.body.assign(body.begin(), body.end());
  return req;
}

// Turns the main loop until the connection has let go of itself.
void waitUntilReleased(const std::shared_ptr<net::UrlConnection>& c) {
  // A count of 1 means that only the caller's pointer is left, so the connection's own work is
  // over. The wait gives up after 10 seconds.
  foundation::RunLoop::main().runUntil([&] { return c.use_count() == 1; }, 10);
  // Runs what is still queued, so that a late callback would show up in the recorder before the
  // test looks.
  foundation::RunLoop::main().drain();
}

class UrlConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site.start()); }
  demosite::Server site;
};

TEST_F(UrlConnectionTest, SearchReplyComesInOrderOnTheMainLoop) {
  const auto& comic = site.catalog().comics[7];
  auto rec = std::make_shared<Recorder>();
  auto c = net::UrlConnection::start(searchRequest(site, comic.title), rec);
  // Callbacks arrive only while this loop turns; false means that 10 seconds passed without a
  // closing event.
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return rec->done(); }, 10));
  EXPECT_EQ(rec->events, (std::vector<std::string>{"response", "data", "finished"}));
  EXPECT_FALSE(rec->offMain);
  EXPECT_EQ(rec->status, 200);
  EXPECT_NE(rec->body.find(comic.detailPath), std::string::npos);
  ASSERT_EQ(site.requests().size(), 1u);
  EXPECT_EQ(site.requests()[0].body, "tbSTxt=" + net::formEncode(comic.title));
  // Lets the connection finish before the fixture takes the server down.
  waitUntilReleased(c);
}

TEST_F(UrlConnectionTest, UnreachableSiteReportsOnlyTheFailure) {
  demosite::Server gone;
  ASSERT_TRUE(gone.start());
  // Built before stop(), while the address is still valid; afterwards nothing listens there.
  auto req = searchRequest(gone, "x");
  gone.stop();
  auto rec = std::make_shared<Recorder>();
  auto c = net::UrlConnection::start(req, rec);
  ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return rec->done(); }, 10));
  // No response or data may come before the failure.
  EXPECT_EQ(rec->events, std::vector<std::string>{"failed"});
  EXPECT_EQ(rec->error, net::ErrorKind::ConnectionFailed);
  waitUntilReleased(c);
}

TEST_F(UrlConnectionTest, NothingArrivesAfterCancelOrOnceTheDelegateIsGone) {
  demosite::Fault slow;
  // Keeps both requests unanswered while one is cancelled and the other loses its delegate.
  slow.delaySeconds = 0.2;
  site.setFault("comic/s.aspx", slow);

  auto cancelledRec = std::make_shared<Recorder>();
  auto cancelled = net::UrlConnection::start(searchRequest(site, "龙"), cancelledRec);
  cancelled->cancel();

  auto goneRec = std::make_shared<Recorder>();
  auto orphan = net::UrlConnection::start(searchRequest(site, "龙"), goneRec);
  // Watches without owning. If the connection held its delegate strongly, the recorder would
  // outlive the reset below and the last check could fail.
  std::weak_ptr<Recorder> watch = goneRec;
  goneRec.reset();

  // Both connections are given time to end, so an empty list means that nothing came, not that it
  // was read too early.
  waitUntilReleased(cancelled);
  waitUntilReleased(orphan);
  EXPECT_TRUE(cancelledRec->events.empty());
  EXPECT_TRUE(watch.expired());
}

}  // namespace
