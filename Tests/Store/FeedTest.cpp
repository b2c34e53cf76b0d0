// The announcement feed through the utility object's request queue, from the
// demo site and from a loopback server of the test's own.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tests/Store/RawServer.h"
#include "Tests/Support/Notifications.h"
#include "Tools/DemoSite/DemoSite.h"

using foundation::Value;

namespace {

// Asks for the feed at feedUrl and waits for "NOTIFICATION_QQ".
Value fetchFeed(const std::string& feedUrl) {
  // getQQKeys takes no address: it reads "feedUrl" from the defaults, so the address must be
  // stored before the call. The reply comes back as a notification, and this function turns the
  // main run loop until the handler has it.
  foundation::UserDefaults::standard().setString("feedUrl", feedUrl);
  std::mutex mutex;
  bool arrived = false;
  Value items;
  static int token;
  // Registered before the request, so that a quick reply is not missed. The handler refers to
  // locals of this function, which is why it is removed again before the return, on the timeout
  // path too; the address of the static token is the observer's identity for that.
  foundation::NotificationCenter::defaultCenter().addObserver(
      &token, "NOTIFICATION_QQ", [&](const foundation::Notification& n) {
        std::lock_guard<std::mutex> lock(mutex);
        items = n.object;
        arrived = true;
      });
  ABC::sharedABC()->getQQKeys();
  bool done = foundation::RunLoop::main().runUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return arrived;
      },
      10);
  foundation::NotificationCenter::defaultCenter().removeObserver(&token);
  // An EXPECT, because a fatal assertion cannot be used in a function that returns a value. After
  // a timeout the caller gets a nil Value.
  EXPECT_TRUE(done) << "no reply for " << feedUrl;
  // The registration for the feed address went with the reply.
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(feedUrl), 0u);
  std::lock_guard<std::mutex> lock(mutex);
  return items;
}

Value item(const std::string& title, const char* description = nullptr) {
  Value v = Value::dict({{"title", title}});
  if (description) v.set("description", Value(description));
  return v;
}

TEST(Feed, ReadsTheDemoSiteFeed) {
  demosite::Server site;
  ASSERT_TRUE(site.start());
  site.setFeedItems({{"公告", "第一行\n第二行"}, {"AdmobId", "ios66=abc&lt;x"}, {"无描述", ""}});
  Value items = fetchFeed(site.feedUrl());
  // Line breaks go; the escaped "&lt;" the site sends ends as "<".
  EXPECT_EQ(items, Value::array({item("公告", "第一行第二行"), item("AdmobId", "ios66=abc<x"), item("无描述")}));
  site.stop();
}

TEST(Feed, ReadsXmlWithCdataAndHtmlPages) {
  // Entities are undone twice in plain text: "x &amp;lt; y" leaves the XML parser as "x &lt; y"
  // and ends as "x < y". Inside CDATA the parser changes nothing, so "&quot;" is decoded in the
  // second step only; "\r\n" is dropped from descriptions.
  struct Case {
    const char* what;
    std::string body;
    Value items;
  } cases[] = {
      {"XML with CDATA sections",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss><channel><title>t</title>"
       "<item><title><![CDATA[AdmobId]]></title><description><![CDATA[ios66=&quot;a\r\nb&quot; &lt;]]>"
       "</description></item>"
       "<item><title>二</title><description>x &amp;lt; y</description></item>"
       "<item><title>三</title></item></channel></rss>",
       Value::array({item("AdmobId", "ios66=\"ab\" <"), item("二", "x < y"), item("三")})},
      {"an HTML page with the same elements",
       "<html><body><rss><channel><item><title>AdmobId</title><description>ios66=z</description></item>"
       "<item><title>b</title></item></channel></rss></body></html>",
       Value::array({item("AdmobId", "ios66=z"), item("b")})},
      {"an item without a title shifts the pairing",
       "<?xml version=\"1.0\"?><rss><channel><item><description>d1</description></item>"
       "<item><title>t2</title><description>d2</description></item></channel></rss>",
       Value::array({item("t2", "d1")})},
      {"no feed at all", "not a feed", Value(foundation::Array{})},
  };
  // In the pairing case titles are counted on their own: "t2" is the first title and takes "d1"
  // from the first item, while "d2" finds no second title and is dropped.
  for (const Case& c : cases) {
    RawServer server([&](const httplib::Request&, httplib::Response& res) {
      res.set_content(c.body, "application/rss+xml");
    });
    EXPECT_EQ(fetchFeed(server.url("/rss.xml")), c.items) << c.what;
  }
}

TEST(Feed, PassesTheWaitingRequests) {
  RawServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content("<?xml version=\"1.0\"?><rss><item><title>t</title></item></rss>", "text/xml");
  });
  auto abc = ABC::sharedABC();
  std::mutex mutex;
  std::vector<std::string> order;
  static int token;
  // Plain requests are announced under their own address and the feed under its fixed name, so the
  // names alone give the order of completion.
  auto note = [&](const foundation::Notification& n) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(n.name);
  };
  const std::string running = server.url("/running");
  const std::string waiting = server.url("/waiting");
  const std::string feed = server.url("/rss.xml");
  auto& center = foundation::NotificationCenter::defaultCenter();
  for (const std::string& name : {running, waiting, std::string("NOTIFICATION_QQ")}) center.addObserver(&token, name, note);
  // The first request still counts as running while its reply is held.
  testsupport::WorkerHold hold;
  hold.holdAt(running);

  for (const std::string& url : {running, waiting}) {
    auto request = std::make_shared<ABC::LoadRequest>();
    request->request.url = url;
    abc->willLoadDataWithRequest(request, 0);
  }
  // The feed may only be asked for once the first request is surely under way; queued too early it
  // could overtake that one as well.
  ASSERT_TRUE(hold.waitUntilHeld());
  foundation::UserDefaults::standard().setString("feedUrl", feed);
  abc->getQQKeys();
  // The two that were there went down by 4; the feed came in at 8.
  EXPECT_EQ(abc->loadDataPriorities(), (std::vector<int>{-4, -4, 8}));
  hold.release();
  ASSERT_TRUE(foundation::RunLoop::main().runUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 3;
      },
      10));
  center.removeObserver(&token);
  // The feed's 8 beats the -4 of the waiting request (0 lowered by 4) but does not displace the
  // request already running.
  EXPECT_EQ(order, (std::vector<std::string>{running, "NOTIFICATION_QQ", waiting}));
}

TEST(Feed, AFailedFetchPostsAnEmptyList) {
  std::string url;
  {
    RawServer gone([](const httplib::Request&, httplib::Response&) {});
    url = gone.url("/rss.xml");
  }
  Value items = fetchFeed(url);
  // An empty array, not nil: nil is what fetchFeed returns when no notification came at all.
  EXPECT_TRUE(items.isArray());
  EXPECT_EQ(items.count(), 0u);
}

// A description goes with the title of the same number: the first one, in
// document order, among the items that are that number's item of their own
// parent, whatever the nesting.
TEST(Feed, DescriptionsPairByTheItemsPlaceAmongItsSiblings) {
  // In the first case the titles a, b, c have the numbers 1, 2, 3. "in", "out" and "y1" all lie in
  // items that are first among their siblings, so they compete for number 1 and "in" comes first
  // in the document. No second item has a description and no parent has a third item, so b and c
  // get none.
  struct Case {
    const char* what;
    std::string body;
    Value items;
  } cases[] = {
      {"an inner first item comes before its outer one's description",
       "<?xml version=\"1.0\"?><r><item><title>a</title><x><item><description>in</description></item></x>"
       "<description>out</description></item><item><title>b</title></item>"
       "<y><item><title>c</title><description>y1</description></item></y></r>",
       Value::array({item("a", "in"), item("b"), item("c")})},
      {"elements in a namespace are not items, titles or descriptions",
       "<?xml version=\"1.0\"?><r xmlns:q=\"u\"><q:item><title>q</title><description>qd</description></q:item>"
       "<item><title>a</title><q:description>no</q:description><description/><description>yes</description></item>"
       "</r>",
       Value::array({item("a", "yes")})},
      {"the second item of one parent takes the second title",
       "<html><body><div><item><title>1</title></item></div>"
       "<div><p>x</p><item>-</item><p>y</p><item><title>2</title><description>d</description></item></div></body></html>",
       Value::array({item("1"), item("2", "d")})},
  };
  for (const Case& c : cases) {
    // Called directly on the bytes, without queue or server. In the namespace case the empty
    // description counts for nothing, so "yes" is taken.
    EXPECT_EQ(ABC::feedItems(foundation::Bytes(c.body.begin(), c.body.end())), Value(c.items)) << c.what;
  }
  // A long feed reads whole, every pair in place.
  std::string feed = "<?xml version=\"1.0\"?><rss><channel>";
  const int count = 40000;
  for (int i = 1; i <= count; ++i) {
    feed += "<item><title>t" + std::to_string(i) + "</title><description>d" + std::to_string(i) + "</description></item>";
  }
  feed += "</channel></rss>";
  const Value items(ABC::feedItems(foundation::Bytes(feed.begin(), feed.end())));
  ASSERT_EQ(items.count(), static_cast<std::size_t>(count));
  EXPECT_EQ(items[0], item("t1", "d1"));
  // Pairs are numbered from 1 and the array from 0, so t40000 is at index 39999.
  EXPECT_EQ(items[count - 1], item("t40000", "d40000"));
}

}  // namespace
