// The announcement feed of the utility object: fetched on the request queue
// ahead of the waiting work, read (ABCFeedItems.cpp) and posted as
// "NOTIFICATION_QQ".

#include <memory>
#include <string>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

using foundation::Value;

void ABC::getQQKeys() {
  foundation::log("发送获取id请求");
  downAllLoadData();
  downAllLoadImageData();
  const std::string feedUrl = foundation::UserDefaults::standard().stringForKey("feedUrl");
  foundation::NotificationCenter::defaultCenter().addObserver(
      static_cast<const void*>(this), feedUrl,
      [this](const foundation::Notification& n) { notification_getQQKeys(n); });
  auto request = std::make_shared<LoadRequest>();
  request->request.url = feedUrl;
  request->request.fetch = net::Fetch::Page;
  willLoadDataWithRequest(std::move(request), static_cast<int>(foundation::QueuePriority::VeryHigh));
}

void ABC::notification_getQQKeys(const foundation::Notification& notification) {
  // The registration was made for the feed address, so the name is that
  // address as it stood when the feed was asked for.
  const std::string& feedUrl = notification.name;
  foundation::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this), feedUrl);
  // The request queue's reports carry the finished request as their sender.
  auto request = std::static_pointer_cast<LoadRequest>(notification.sender);
  if (!request || request->request.url != feedUrl) return;
  foundation::NotificationCenter::defaultCenter().post("NOTIFICATION_QQ", Value(feedItems(request->response.body)));
}
