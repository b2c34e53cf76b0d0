// The HTTP client against the demo site on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/Net/HttpClient.h"
#include "Tools/DemoSite/DemoSite.h"

namespace {

using net::ErrorKind;
using net::HttpClient;
using net::HttpRequest;

// steady_clock is not moved by changes to the system time, so the limits checked with it hold.
double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string text(const foundation::Bytes& b) { return std::string(b.begin(), b.end()); }

// One server serves the whole suite, and the client is a single shared object, so what a test
// changes in either would reach the next one. SetUp clears faults, log and cookies, and TearDown
// puts the limits back.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new demosite::Server();
    ASSERT_TRUE(site_->start());
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    site_->clearFaults();
    site_->clearLog();
    HttpClient::shared().clearCookies();
  }
  void TearDown() override {
    // Done here and not at the end of each test, because TearDown also runs after an ASSERT has
    // cut a test short.
    HttpClient::shared().setLimits(net::Fetch::Page, net::kPageLimits);
    HttpClient::shared().setLimits(net::Fetch::File, net::kFileLimits);
  }

  static std::string url(const std::string& path) { return site_->root() + path; }
  static const demosite::Chapter& someChapter() { return site_->catalog().comics[3].chapters[0]; }
  static std::string someImagePath() { return someChapter().imagePaths()[0]; }

  static demosite::Server* site_;
};
demosite::Server* HttpClientTest::site_ = nullptr;

TEST_F(HttpClientTest, ErrorStatusesKeepTheirBodies) {
  demosite::Fault broken;
  broken.status = 500;
  site_->setFault("top/", broken);
  struct Case {
    std::string path;
    long status;
  } cases[] = {{"no/such/page.html", 404}, {"top/", 500}, {"comicupdate/", 200}};
  for (const auto& c : cases) {
    auto res = HttpClient::shared().get(url(c.path));
    // ok() says that a complete answer arrived, whatever its status. Callers who care about 404 or
    // 500 have to look at status as well.
    EXPECT_TRUE(res.ok()) << c.path << ": " << res.errorMessage;
    EXPECT_EQ(res.status, c.status) << c.path;
    EXPECT_NE(res.bodyText().find("<html>"), std::string::npos) << c.path;
  }
}

TEST_F(HttpClientTest, SilenceEndsAsTimeOutWithinTheLimit) {
  demosite::Fault slow;
  // The three times are set well apart: the client gives up after 1 s, the check allows 4 s, and
  // the server would speak after 20 s. An end within the limit is therefore the client's own
  // doing.
  slow.delaySeconds = 20;
  site_->setFault("top/", slow);
  HttpRequest req;
  req.url = url("top/");
  req.timeoutSeconds = 1;
  auto started = std::chrono::steady_clock::now();
  auto res = HttpClient::shared().sendSynchronous(req);
  EXPECT_EQ(res.error, ErrorKind::TimedOut) << res.errorMessage;
  EXPECT_LT(secondsSince(started), 4.0);
}

TEST_F(HttpClientTest, SlowButMovingDownloadIsNotCutByTheTimeOut) {
  demosite::Fault trickle;
  // The transfer lasts longer than the 1 s time-out set below, so success shows that
  // timeoutSeconds measures silence between pieces and not the whole transfer.
  trickle.trickleSeconds = 1.6;
  site_->setFault("imgs/*", trickle);
  // Drawn beforehand, so the first piece leaves at once.
  std::string expected = site_->contentFor(someImagePath());
  HttpRequest req;
  req.url = url(someImagePath());
  req.timeoutSeconds = 1;
  auto res = HttpClient::shared().sendSynchronous(req);
  ASSERT_TRUE(res.ok()) << res.errorMessage;
  EXPECT_EQ(text(res.body), expected);

  // A streamed file is bounded by its progress alone, never by a total time.
  HttpClient::shared().setLimits(net::Fetch::File, {net::kFileLimits.maxBodyBytes, 0.5});
  std::string streamed;
  res = HttpClient::shared().sendStreaming(req, nullptr, [&](const std::uint8_t* d, std::size_t n) {
    streamed.append(reinterpret_cast<const char*>(d), n);
    return true;
  });
  ASSERT_TRUE(res.ok()) << res.errorMessage;
  EXPECT_EQ(streamed, expected);
}

TEST_F(HttpClientTest, ATricklingServerEndsAsATimeOutWithinTheTotalTime) {
  // A byte every 0.2 s keeps the progress limit quiet for hours; the total
  // time of each kind of fetch (short here) ends the request, and the same
  // thread's next request is answered.
  demosite::Fault drip;
  drip.dripSeconds = 0.2;
  site_->setFault("top/", drip);
  // Both kinds get a total of 1 s, while the size limits stay as they are. timeoutSeconds is left
  // alone, since the steady drip would not set it off.
  HttpClient::shared().setLimits(net::Fetch::Page, {net::kPageLimits.maxBodyBytes, 1});
  HttpClient::shared().setLimits(net::Fetch::File, {net::kFileLimits.maxBodyBytes, 1});
  struct Case {
    const char* what;
    net::Fetch fetch;
    // Streaming lifts the total time for files but not for pages, which is why the third case
    // expects a time-out too.
    bool streamed;
  } cases[] = {{"a page", net::Fetch::Page, false},
               {"a file", net::Fetch::File, false},
               {"a streamed page", net::Fetch::Page, true}};
  for (const Case& c : cases) {
    HttpRequest req;
    req.url = url("top/");
    req.fetch = c.fetch;
    auto started = std::chrono::steady_clock::now();
    // Both callbacks may be null, in which case just the outcome is reported.
    auto res = c.streamed ? HttpClient::shared().sendStreaming(req, nullptr, nullptr)
                          : HttpClient::shared().sendSynchronous(req);
    EXPECT_EQ(res.error, ErrorKind::TimedOut) << c.what << ": " << res.errorMessage;
    // Generous for a loaded machine; unbounded, the page would take an hour.
    EXPECT_LT(secondsSince(started), 10.0) << c.what;
    // The request given up was in the middle of its body. Comparing the whole next page shows that
    // none of the left-over bytes are taken for the new answer.
    auto next = HttpClient::shared().get(url("comicupdate/"), c.fetch);
    EXPECT_TRUE(next.succeeded()) << c.what << ": " << next.errorMessage;
    EXPECT_EQ(next.bodyText(), site_->contentFor("comicupdate/")) << c.what;
  }
}

TEST(HttpResponseTest, TheContentTypeNamesTheCharset) {
  struct Case {
    const char* type;
    const char* charset;
  } cases[] = {{"text/html; charset=gbk", "gbk"},
               {"text/html;CHARSET=\"GB2312\"", "GB2312"},
               {"text/html; q=1; charset = utf-8 ", "utf-8"},
               {"text/html", ""},
               {"text/html; charset=", ""},
               {"", ""}};
  for (const Case& c : cases) {
    net::HttpResponse res;
    // The key is in lower case, the spelling under which the response looks up its headers.
    if (*c.type) res.headers["content-type"] = c.type;
    EXPECT_EQ(res.charset(), c.charset) << c.type;
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowed) {
  demosite::Fault moved;
  moved.redirectTo = "/top/";
  site_->setFault("old-top/", moved);
  auto res = HttpClient::shared().get(url("old-top/"));
  ASSERT_TRUE(res.ok()) << res.errorMessage;
  EXPECT_EQ(res.status, 200);
  // effectiveUrl is the address that finally answered, complete with host and port, though the
  // redirect named just the path "/top/". Anything that resolves links of the page has to start
  // from it.
  EXPECT_EQ(res.effectiveUrl, url("top/"));
  EXPECT_EQ(res.bodyText(), site_->contentFor("top/"));
  auto log = site_->requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, "/old-top/");
  EXPECT_EQ(log[1].path, "/top/");
}

TEST_F(HttpClientTest, GzipAnswersArriveInflated) {
  demosite::Fault gz;
  gz.gzip = true;
  site_->setFault("imgs/*", gz);
  site_->setFault("top/", gz);
  for (const std::string& path : {someImagePath(), std::string("top/")}) {
    auto res = HttpClient::shared().get(url(path));
    ASSERT_TRUE(res.ok()) << path << ": " << res.errorMessage;
    // The header still says gzip although the body has been unpacked, so callers must not go by it
    // and unpack a second time.
    EXPECT_EQ(res.header("content-encoding"), "gzip") << path;
    EXPECT_EQ(text(res.body), site_->contentFor(path)) << path;
  }
  for (const auto& r : site_->requests()) EXPECT_NE(r.header("accept-encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, CookieStoreIsSharedByEveryThread) {
  demosite::Fault cookie;
  cookie.setCookie = "sid=demo42; Path=/";
  site_->setFault("top/", cookie);
  ASSERT_TRUE(HttpClient::shared().get(url("top/")).ok());
  ASSERT_TRUE(HttpClient::shared().get(url("comicupdate/")).ok());
  // The cookie was received on the main thread. A new thread brings a connection of its own, so it
  // can send the cookie only if the store belongs to the client and not to the connection.
  std::thread other([] { HttpClient::shared().get(url("ManhuaWanjie-1/")); });
  // Joining before the log is read makes the third entry certain to be there, and last.
  other.join();
  auto log = site_->requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].header("cookie"), "");
  // Just the name and value go back to the server; the Path attribute stays with the client.
  EXPECT_EQ(log[1].header("cookie"), "sid=demo42");
  EXPECT_EQ(log[2].header("cookie"), "sid=demo42");

  HttpClient::shared().clearCookies();
  site_->clearLog();
  ASSERT_TRUE(HttpClient::shared().get(url("comicupdate/")).ok());
  EXPECT_EQ(site_->requests().at(0).header("cookie"), "");
}

TEST_F(HttpClientTest, BodiesOverTheCapFailWithoutKeepingTheBytes) {
  // One answer with a length the server announces, one chunked answer of
  // unknown length.
  std::string announced = someChapter().imagePaths()[0];
  std::string chunked = someChapter().imagePaths()[1];
  demosite::Fault pieces;
  // Sending in pieces makes the server leave out the length, so the client can't know the size in
  // advance and has to count as the bytes come in.
  pieces.trickleSeconds = 0.05;
  site_->setFault(chunked, pieces);
  // The cap is kept separately for each kind of fetch, so both are lowered and both are tried
  // below. The time limits keep their normal values.
  HttpClient::shared().setLimits(net::Fetch::File, {1000, net::kFileLimits.totalSeconds});
  HttpClient::shared().setLimits(net::Fetch::Page, {1000, net::kPageLimits.totalSeconds});
  for (net::Fetch fetch : {net::Fetch::File, net::Fetch::Page}) {
    for (const std::string& p : {announced, chunked}) {
      auto res = HttpClient::shared().get(url(p), fetch);
      EXPECT_EQ(res.error, ErrorKind::TooLarge) << p;
      EXPECT_TRUE(res.body.empty()) << p;
    }
  }
  std::size_t size = site_->contentFor(announced).size();
  // The cap is inclusive: a body of exactly that many bytes still passes.
  HttpClient::shared().setLimits(net::Fetch::File, {size, net::kFileLimits.totalSeconds});
  EXPECT_TRUE(HttpClient::shared().get(url(announced)).ok());
}

TEST_F(HttpClientTest, AddressesOutsideHttpFailAtOnce) {
  const char* addresses[] = {"", "not an address", "ftp://127.0.0.1/top/", "file:///etc/passwd",
                             "http://", "javascript:alert(1)", "gopher://127.0.0.1:70/"};
  for (const char* a : addresses) {
    auto started = std::chrono::steady_clock::now();
    auto res = HttpClient::shared().get(a);
    EXPECT_EQ(res.error, ErrorKind::InvalidAddress) << a;
    // Half a second leaves no room for a connection attempt that has to time out: the address is
    // refused before anything is sent.
    EXPECT_LT(secondsSince(started), 0.5) << a;
  }
  // A redirect may not lead out of http either.
  demosite::Fault toFile;
  toFile.redirectTo = "file:///etc/passwd";
  site_->setFault("leak/", toFile);
  auto res = HttpClient::shared().get(url("leak/"));
  // The kind of error is left open here. What counts is that the fetch fails and that no line of
  // the local file reaches the body.
  EXPECT_FALSE(res.ok());
  EXPECT_EQ(res.bodyText().find("root:"), std::string::npos);
}

TEST_F(HttpClientTest, BrokenConnectionsAreConnectionFailures) {
  std::string image = someImagePath();
  demosite::Fault cut;
  // The answer starts normally and breaks off inside the body. The part received must not be
  // passed off as a complete picture.
  cut.cutBodyAt = 100;
  demosite::Fault dropped;
  dropped.dropAfterBytes = 10;
  site_->setFault("imgs/*", cut);
  site_->setFault("top/", dropped);
  for (const std::string& p : {image, std::string("top/")}) {
    auto res = HttpClient::shared().get(url(p));
    EXPECT_EQ(res.error, ErrorKind::ConnectionFailed) << p << ": " << res.errorMessage;
  }

  demosite::Server gone;
  ASSERT_TRUE(gone.start());
  // Read while the server is running, since stop() changes the ports. Afterwards nobody listens at
  // this address and the connection is refused.
  std::string deadRoot = gone.root();
  gone.stop();
  auto res = HttpClient::shared().get(deadRoot + "top/");
  EXPECT_EQ(res.error, ErrorKind::ConnectionFailed) << res.errorMessage;
}

TEST_F(HttpClientTest, OneThreadKeepsOneConnection) {
  const auto& ch = someChapter();
  for (const auto& p : ch.imagePaths()) ASSERT_TRUE(HttpClient::shared().get(url(p)).ok());
  ASSERT_TRUE(HttpClient::shared().get(url("top/")).ok());
  // There is one more request than there are images, the last being for a page, and all of them
  // travel over the same connection. Pages and files therefore don't open connections of their
  // own.
  EXPECT_EQ(site_->requests().size(), ch.imageNames.size() + 1);
  EXPECT_EQ(site_->connectionCount(), 1);
}

TEST_F(HttpClientTest, UserAgentNamesProgramMachineSystemAndLocale) {
  HttpClient::shared().setUserAgentParts("漫画演示", "2.1 rv:7");
  std::string ua = HttpClient::shared().userAgent();
  // "name version (model; system version; locale)"
  const std::string head = "漫画演示 2.1 rv:7 (";
  ASSERT_EQ(ua.rfind(head, 0), 0u) << ua;
  ASSERT_EQ(ua.back(), ')') << ua;
  // Takes what lies between the brackets: the length is reduced by the head and by 1 for the
  // closing bracket.
  std::string inner = ua.substr(head.size(), ua.size() - head.size() - 1);
  // Searching from both ends finds the two separators around the system field. If there were a
  // single one, both searches would give the same place and the ASSERT below would fail.
  std::size_t first = inner.find("; "), second = inner.rfind("; ");
  ASSERT_NE(first, std::string::npos) << ua;
  ASSERT_NE(first, second) << ua;
  EXPECT_GT(first, 0u) << ua;
  EXPECT_EQ(inner.substr(first + 2, 6), "Linux ") << ua;
  std::string locale = inner.substr(second + 2);
  EXPECT_FALSE(locale.empty()) << ua;
  // Letters and underscore only, so "zh_CN" passes, while "zh_CN.UTF-8" with its encoding suffix
  // would not.
  EXPECT_EQ(locale.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos) << ua;
  ASSERT_TRUE(HttpClient::shared().get(url("top/")).ok());
  EXPECT_EQ(site_->requests().at(0).header("user-agent"), ua);
}

TEST_F(HttpClientTest, PostSendsTheFormBody) {
  const auto& comic = site_->catalog().comics[5];
  // Just the value is encoded. Encoding the whole line would turn the "=" after the field name
  // into %3D and the site would find no field.
  std::string body = "tbSTxt=" + net::formEncode(comic.title);
  HttpRequest req;
  req.url = url("comic/s.aspx");
  req.method = "POST";
  req.body.assign(body.begin(), body.end());
  auto res = HttpClient::shared().sendSynchronous(req);
  ASSERT_TRUE(res.ok()) << res.errorMessage;
  // The comic's path in the answer shows that the site got the title back intact from its encoded
  // form.
  EXPECT_NE(res.bodyText().find(comic.detailPath), std::string::npos);
  auto log = site_->requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, body);
}

TEST_F(HttpClientTest, StreamingDeliversRangesAndStopsWhenAsked) {
  std::string path = someImagePath();
  std::string whole = site_->contentFor(path);
  HttpRequest req;
  req.url = url(path);
  // A start without an end asks for everything from byte 1000 on, counted from 0, so the part
  // received equals substr(1000). The site answers 206, not 200, for a part.
  req.rangeStart = 1000;
  std::string got;
  long statusSeen = 0;
  auto res = HttpClient::shared().sendStreaming(
      req, [&](const net::HttpResponse& head) { statusSeen = head.status; },
      [&](const std::uint8_t* d, std::size_t n) {
        got.append(reinterpret_cast<const char*>(d), n);
        return true;
      });
  ASSERT_TRUE(res.ok()) << res.errorMessage;
  EXPECT_EQ(statusSeen, 206);
  EXPECT_EQ(site_->requests().at(0).header("range"), "bytes=1000-");
  EXPECT_EQ(got, whole.substr(1000));
  // Streamed bytes go to the callback alone and are not collected in the response as well.
  EXPECT_TRUE(res.body.empty());

  req.rangeStart = -1;
  int chunks = 0;
  res = HttpClient::shared().sendStreaming(req, nullptr, [&](const std::uint8_t*, std::size_t) {
    ++chunks;
    // Returning false ends the transfer after this piece. The result is Cancelled, which sets a
    // wanted stop apart from a broken connection, and the callback isn't called again.
    return false;
  });
  EXPECT_EQ(res.error, ErrorKind::Cancelled);
  EXPECT_EQ(chunks, 1);
}

// Many threads at once, each with its own connection, some of them hitting
// faults: every request gets its answer and the site keeps serving.
TEST_F(HttpClientTest, ManyThreadsAtOnceAllGetTheirAnswers) {
  demosite::Fault broken;
  broken.status = 500;
  site_->setFault("ManhuaClass-Qita-*", broken);
  demosite::Fault cut;
  cut.cutBodyAt = 50;
  site_->setFault("ManhuaClass-Kongbu-1/", cut);
  const auto& comic = site_->catalog().comics[9];
  std::vector<std::string> paths = {"top/", "comicupdate/", "ManhuaClass-Qita-1/", "ManhuaClass-Kongbu-1/",
                                    comic.detailPath, comic.chapters[0].path, comic.chapters[0].imagePaths()[0],
                                    comic.coverPath, "no/such/page"};
  // Matches paths entry by entry, so both lists must be changed together. -1 stands for a fetch
  // that brought no complete answer, here the page cut off after 50 bytes.
  std::vector<long> expected = {200, 200, 500, -1, 200, 200, 200, 200, 404};
  constexpr int kThreads = 8, kRounds = 5;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run. The other variables are
    // shared by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
          // Each thread starts at a different path, so faulty and good pages are asked for at the
          // same time. Thread 3 at i = 7 takes (7 + 3) % 9 = 1, "comicupdate/".
          std::size_t k = (i + static_cast<std::size_t>(t)) % paths.size();
          auto res = HttpClient::shared().get(url(paths[k]));
          long got = res.ok() ? res.status : -1;
          // Counted in an atomic and checked once after the joins, so the threads share nothing
          // else that they write.
          if (got != expected[k]) ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // 8 threads × 5 rounds × 9 paths make 360 requests. A hidden retry after the cut answers would
  // push the number higher.
  EXPECT_EQ(site_->requests().size(), static_cast<std::size_t>(kThreads * kRounds) * paths.size());
  EXPECT_EQ(HttpClient::shared().get(url("top/")).status, 200);
}

TEST(FormEncoding, EncodesAFormValueAndDecodesEscapes) {
  struct Case {
    // Text is encoded byte by byte: each of the two Chinese characters has three bytes in UTF-8
    // and becomes three escapes. Letters, digits and "-_.*" stay as they are, and a space becomes
    // "+".
    std::string plain, encoded;
  } cases[] = {{"abc-XYZ_09.*", "abc-XYZ_09.*"},
               {"a b&c=d+e%f", "a+b%26c%3Dd%2Be%25f"},
               {"漫画", "%E6%BC%AB%E7%94%BB"},
               {"/?#", "%2F%3F%23"},
               {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(net::formEncode(c.plain), c.encoded) << c.plain;
    // Values with a space don't survive the round trip, because percentDecode leaves "+" alone, as
    // the "a+b" case below shows.
    if (c.plain.find(' ') == std::string::npos) {
      EXPECT_EQ(net::percentDecode(c.encoded), c.plain) << c.encoded;
    }
  }
  struct Decode {
    std::string in, out;
  } decodes[] = {{"%41%42", "AB"}, {"a+b", "a+b"}, {"100%", "100%"}, {"%zz%4", "%zz%4"}, {"%e6%bc%ab", "漫"}};
  for (const auto& d : decodes) EXPECT_EQ(net::percentDecode(d.in), d.out) << d.in;
}

}  // namespace
