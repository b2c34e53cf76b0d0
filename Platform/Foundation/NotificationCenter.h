#pragma once
// The notification centre: requests and replies travel as named notifications.
//
// Thread-safety: every call may come from any thread. post() runs the handlers
// synchronously on the posting thread, with no lock held, so a handler may
// perform on the main thread and wait, or add and remove registrations.
// A registration removed while a post is under way (on this thread or another)
// is not called afterwards: the post checks it, under the centre's mutex,
// right before each call. A call that has already begun is not waited for
// (waiting could deadlock a handler that performs on the main thread). Observers are held weakly: a released observer is
// never called and its registrations are dropped at the next post.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace foundation {

struct Notification {
  std::string name;
  Value object;    // the result; nil means "nothing found" or a failure
  Value userInfo;  // the requester's context
  // Set when the object is not a record (a posting service or screen).
  std::shared_ptr<void> sender;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Registers observer for name. A second registration of the same observer
  // for the same name replaces the first, so it is delivered once.
  void addObserver(const std::shared_ptr<void>& observer, const std::string& name, Handler handler);
  // For observers that live for the whole process (the shared services):
  // identified by the address alone, never expire.
  void addObserver(const void* observer, const std::string& name, Handler handler);
  void removeObserver(const void* observer, const std::string& name);
  void removeObserver(const void* observer);  // every name
  void post(const std::string& name, const Value& object = {}, const Value& userInfo = {},
            std::shared_ptr<void> sender = nullptr);
  void post(const Notification& n);

  // How many live registrations a name has (tests and leak checks).
  std::size_t observerCount(const std::string& name) const;

 private:
  struct Registration;
  void insert(const std::string& name, std::shared_ptr<Registration> reg);
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<Registration>>> byName_;
};

}  // namespace foundation
