/*
 * Checks who receives a posted notification, and what happens when observers are replaced,
 * released or removed, even in the middle of a post. The tests share the process-wide default
 * center, and their handlers capture local variables by reference. A registration must therefore
 * be gone before its test returns, or a later post of that name would reach dead variables.
 * Delivery is expected to be finished when post returns, so results are checked right after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::Value;

namespace {
NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
}  // namespace

TEST(NotificationCenter, DeliversObjectAndUserInfoToObserversOfTheName) {
  auto observer = std::make_shared<int>(0);
  std::vector<std::string> got;
  const std::string name = "getDataFromeUrl:http://127.0.0.1:18080/list/1.html";
  center().addObserver(observer, name, [&](const Notification& n) {
    got.push_back(n.name + "|" + n.object["ComicName"][0].string() + "|" + n.userInfo["page"].stringValue());
  });
  center().post(name, Value::dict({{"ComicName", Value::strings({"一拳超人"})}}), Value::dict({{"page", 2}}));
  // Same prefix but another page, so it must not arrive: names are compared whole.
  center().post("getDataFromeUrl:http://127.0.0.1:18080/list/2.html", Value("other"));
  // The page was posted as the number 2 and is read back as text.
  EXPECT_EQ(got, std::vector<std::string>{name + "|一拳超人|2"});
  center().removeObserver(observer.get(), name);
  center().post(name);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(center().observerCount(name), 0u);
}

TEST(NotificationCenter, RegisteringTwiceDeliversOnce) {
  auto observer = std::make_shared<int>(0);
  int first = 0, second = 0;
  center().addObserver(observer, "twice", [&](const Notification&) { ++first; });
  center().addObserver(observer, "twice", [&](const Notification&) { ++second; });
  EXPECT_EQ(center().observerCount("twice"), 1u);
  center().post("twice");
  // The sum rules out both handlers running; the next check tells which one did.
  EXPECT_EQ(first + second, 1);
  EXPECT_EQ(second, 1) << "the later registration replaces the earlier one";
  center().removeObserver(observer.get());
}

TEST(NotificationCenter, ReleasedObserverIsNeverCalled) {
  auto screen = std::make_shared<std::string>("detail screen");
  int calls = 0;
  center().addObserver(screen, "getChapterData:comic/1/", [&](const Notification&) { ++calls; });
  center().post("getChapterData:comic/1/");
  // Drops the last owner the test has. The registration can only disappear if the center does not
  // itself keep the observer alive.
  screen.reset();
  // Checked before the next post, so a dead registration must not be counted even when no delivery
  // has had a chance to clear it.
  EXPECT_EQ(center().observerCount("getChapterData:comic/1/"), 0u);
  center().post("getChapterData:comic/1/");
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemoveAllNamesOfOneObserverOnly) {
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  int aCalls = 0, bCalls = 0;
  for (const char* name : {"n1", "n2"}) {
    center().addObserver(a, name, [&](const Notification&) { ++aCalls; });
    center().addObserver(b, name, [&](const Notification&) { ++bCalls; });
  }
  // Without a name, the observer is removed from both names, while b stays registered under each.
  center().removeObserver(a.get());
  center().post("n1");
  center().post("n2");
  EXPECT_EQ(aCalls, 0);
  EXPECT_EQ(bCalls, 2);
  center().removeObserver(b.get());
}

TEST(NotificationCenter, RemovalDuringAPostStopsLaterHandlers) {
  // A requester removes itself when its reply arrives; here the first handler
  // also removes the second registration, which must then not fire.
  static int serviceKey;
  auto requester = std::make_shared<int>(0);
  std::vector<std::string> calls;
  center().addObserver(requester, "reply", [&](const Notification&) {
    calls.push_back("requester");
    center().removeObserver(requester.get(), "reply");
    center().removeObserver(&serviceKey, "reply");
  });
  // Registered second, so the test relies on handlers running in order of registration.
  center().addObserver(&serviceKey, "reply", [&](const Notification&) { calls.push_back("service"); });
  // The first post runs the requester, which removes both registrations; the second then finds
  // nobody, leaving one entry in calls.
  center().post("reply");
  center().post("reply");
  EXPECT_EQ(calls, std::vector<std::string>{"requester"});
}

TEST(NotificationCenter, HandlersMayPostAndRegisterWhileRunning) {
  auto observer = std::make_shared<int>(0);
  std::vector<std::string> calls;
  center().addObserver(observer, "getDataFromeUrl:x", [&](const Notification& n) {
    calls.push_back("engine reply");
    // The handler goes on using its captures after removing itself, so the center must keep the
    // running function alive until it returns.
    center().removeObserver(observer.get(), "getDataFromeUrl:x");
    center().addObserver(observer, "getComicData:0,0", [&](const Notification&) { calls.push_back("relayed"); });
    // The inner post is delivered before the outer one returns, to an observer registered only a
    // moment earlier.
    center().post("getComicData:0,0", n.object, n.userInfo);
  });
  center().post("getDataFromeUrl:x", Value::dict({{"k", "v"}}));
  EXPECT_EQ(calls, (std::vector<std::string>{"engine reply", "relayed"}));
  center().removeObserver(observer.get());
}

TEST(NotificationCenter, SenderTravelsWithTheNotification) {
  static int key;
  auto sender = std::make_shared<std::string>("request");
  std::shared_ptr<void> seen;
  center().addObserver(&key, "withSender", [&](const Notification& n) { seen = n.sender; });
  center().post("withSender", {}, {}, sender);
  // Compares addresses, so the handler must receive the very object that was posted, not an equal
  // copy.
  EXPECT_EQ(seen.get(), sender.get());
  // The static key outlives the test but the captured variable does not, so the registration has
  // to be removed here.
  center().removeObserver(&key);
}
