#pragma once
// Helpers of the scraping tests: a demo site on loopback with the settings
// pointed at it, and a recorder of replies that arrive on worker threads.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Tools/DemoSite/DemoSite.h"

namespace sitetest {

// Collects the notifications of the names it observes. Replies come on the
// engine's worker thread; the test thread reads them while it turns the main
// run loop (the engine hands its failure count to the main thread and waits).
class ReplyRecorder {
 public:
  ReplyRecorder() = default;
  ~ReplyRecorder() { foundation::NotificationCenter::defaultCenter().removeObserver(token_.get()); }

  void observe(const std::string& name) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        token_, name, [this](const foundation::Notification& n) {
          std::lock_guard<std::mutex> lock(mutex_);
          replies_.push_back(n);
        });
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_.size();
  }
  std::vector<foundation::Notification> replies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replies_;
  }
  foundation::Notification at(std::size_t i) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < replies_.size() ? replies_[i] : foundation::Notification{};
  }
  // Turns the main run loop until n replies are in (at most 20 s).
  bool waitFor(std::size_t n) {
    return foundation::RunLoop::main().runUntil([&] { return count() >= n; }, 20);
  }

 private:
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  mutable std::mutex mutex_;
  std::vector<foundation::Notification> replies_;
};

// Holds a queue's worker inside the post of one notification, so that a test
// can queue more work while that job still counts as running, without
// waiting on the clock.
class WorkerHold {
 public:
  WorkerHold() = default;
  ~WorkerHold() {
    release();
    foundation::NotificationCenter::defaultCenter().removeObserver(token_.get());
  }
  void holdAt(const std::string& name) {
    foundation::NotificationCenter::defaultCenter().addObserver(token_, name, [this](const foundation::Notification&) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (used_) return;
      used_ = true;
      held_ = true;
      released_.wait(lock, [this] { return free_; });
      held_ = false;
    });
  }
  // Turns the main run loop (the worker may need it first) until the worker
  // is held, at most 20 s.
  bool waitUntilHeld() {
    return foundation::RunLoop::main().runUntil(
        [this] {
          std::lock_guard<std::mutex> lock(mutex_);
          return held_;
        },
        20);
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    free_ = true;
    released_.notify_all();
  }

 private:
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  std::mutex mutex_;
  std::condition_variable released_;
  bool used_ = false;
  bool held_ = false;
  bool free_ = false;
};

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
