#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "Platform/Foundation/RunLoop.h"

namespace foundation {

struct NotificationCenter::Registration {
  const void* key = nullptr;
  bool weakObserver = false;
  std::weak_ptr<void> observer;
  Handler handler;
  // Cleared under the centre's mutex when the registration is removed. A post
  // looks at it right before each call, so a removal that has returned is
  // never followed by a call, whichever thread removed it.
  std::atomic<bool> active{true};

  bool expired() const { return weakObserver && observer.expired(); }
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static auto* center = new NotificationCenter;
  return *center;
}

// A second registration of one observer for one name replaces the first, so
// it is delivered once; the replaced one is switched off for posts under way.
void NotificationCenter::insert(const std::string& name, std::shared_ptr<Registration> reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& list = byName_[name];
  for (auto& r : list) {
    if (r->key == reg->key) {
      r->active = false;
      r = std::move(reg);
      return;
    }
  }
  list.push_back(std::move(reg));
}

void NotificationCenter::addObserver(const std::shared_ptr<void>& observer, const std::string& name,
                                     Handler handler) {
  if (!observer || !handler) return;
  auto reg = std::make_shared<Registration>();
  reg->key = observer.get();
  reg->weakObserver = true;
  reg->observer = observer;
  reg->handler = std::move(handler);
  insert(name, std::move(reg));
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler) {
  if (!observer || !handler) return;
  auto reg = std::make_shared<Registration>();
  reg->key = observer;
  reg->handler = std::move(handler);
  insert(name, std::move(reg));
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byName_.find(name);
  if (it == byName_.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::shared_ptr<Registration>& r) {
                              if (r->key != observer) return false;
                              r->active = false;
                              return true;
                            }),
             list.end());
  if (list.empty()) byName_.erase(it);
}

void NotificationCenter::removeObserver(const void* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = byName_.begin(); it != byName_.end();) {
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::shared_ptr<Registration>& r) {
                                if (r->key != observer) return false;
                                r->active = false;
                                return true;
                              }),
               list.end());
    it = list.empty() ? byName_.erase(it) : std::next(it);
  }
}

void NotificationCenter::post(const std::string& name, const Value& object, const Value& userInfo,
                              std::shared_ptr<void> sender) {
  post(Notification{name, object, userInfo, std::move(sender)});
}

void NotificationCenter::post(const Notification& n) {
  std::vector<std::shared_ptr<Registration>> snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byName_.find(n.name);
    if (it == byName_.end()) return;
    auto& list = it->second;
    // Released observers are dropped here rather than by a destructor hook.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::shared_ptr<Registration>& r) {
                                if (!r->expired()) return false;
                                r->active = false;
                                return true;
                              }),
               list.end());
    snapshot = list;
    if (list.empty()) byName_.erase(it);
  }
  for (const auto& reg : snapshot) {
    std::shared_ptr<void> keepAlive;
    {
      // The check and the start of the call are one step against removal:
      // removeObserver takes the same mutex to clear the flag.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!reg->active) continue;
      if (reg->weakObserver) {
        keepAlive = reg->observer.lock();
        if (!keepAlive) continue;
      }
    }
    reg->handler(n);
    // Posted on a worker, the call may have held the last reference to an
    // observer the main thread let go of meanwhile (a screen closed while
    // its reply was posted): it then ends on the main thread, which owns
    // every screen and view.
    if (keepAlive && !RunLoop::isMainThread()) RunLoop::main().performOnMain([last = std::move(keepAlive)] {}, false);
  }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byName_.find(name);
  if (it == byName_.end()) return 0;
  return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(),
                                                [](const auto& r) { return r->active && !r->expired(); }));
}

}  // namespace foundation
