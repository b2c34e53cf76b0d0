/*
 * Turns one position fix into a geocoding request and posts the outcome as a notification. A fix
 * stores the coordinates and calls getLocation, which observes the request's address as a
 * notification name and sends the request; the reply arrives under that name and is posted on as
 * the result. A failed fix skips the request and is posted directly.
 */
#include "Base/MyLocation.h"

#include <cstdio>
#include <mutex>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

using foundation::Dictionary;
using foundation::Notification;
using foundation::NotificationCenter;
using foundation::Value;

namespace {
constexpr const char* kLocateNotification = "NOTIFICATION_LOCATE";
}  // namespace

std::shared_ptr<MyLocation> MyLocation::sharedMyLocation() {
  // Never destroyed: a reply may still arrive on a worker while the process
  // ends.
  static std::mutex* lock = new std::mutex;
  static auto* shared = new std::shared_ptr<MyLocation>;
  // Covers both the creation and the delegate assignment, so no caller gets an instance whose
  // manager lacks its delegate. The delegate is set here because a constructor has no shared
  // pointer to itself yet.
  std::lock_guard<std::mutex> guard(*lock);
  if (!*shared) {
    *shared = std::shared_ptr<MyLocation>(new MyLocation);
    (*shared)->_locationManager->setDelegate(*shared);
  }
  return *shared;
}

MyLocation::MyLocation() : _locationManager(ui::LocationManager::create()) {}

MyLocation::~MyLocation() { NotificationCenter::defaultCenter().removeObserver(this); }

void MyLocation::startLocate() { _locationManager->startUpdatingLocation(); }

void MyLocation::startHead() { _locationManager->startUpdatingHeading(); }

void MyLocation::didUpdateToLocation(ui::LocationManager& manager, const ui::Location& newLocation,
                                     const std::optional<ui::Location>&) {
  // One fix is all the geocoding needs.
  manager.stopUpdatingLocation();
  // Both coordinates must be stored before getLocation, which builds its query from them.
  setLatitude(newLocation.latitude);
  setLongitude(newLocation.longitude);
  foundation::logf("newLocation:%s", newLocation.description().c_str());
  getLocation();
}

void MyLocation::didUpdateHeading(ui::LocationManager&, const ui::Heading& heading) {
  setDirection(heading.trueHeading);
}

void MyLocation::didFailWithError(ui::LocationManager&, const std::string&) {
  // This record has no coordinates, so listeners must check locationResult before reading them.
  NotificationCenter::defaultCenter().post(kLocateNotification, Value(Dictionary{{"locationResult", Value(-2)}}));
}

void MyLocation::getLocation() {
  char query[160];
  // %f writes six decimals: 39.9 and 116.4 become latlng=39.900000,116.400000.
  std::snprintf(query, sizeof query, "/maps/api/geocode/json?latlng=%f,%f&sensor=true&language=zh-cn", latitude(),
                longitude());
  const std::string address = foundation::UserDefaults::standard().stringForKey("geocodeServiceUrl") + query;

  std::weak_ptr<MyLocation> self = weak_from_this();
  // Registered before the request goes out, so that a quick reply finds its observer.
  NotificationCenter::defaultCenter().addObserver(shared_from_this(), address, [self](const Notification& n) {
    if (auto location = self.lock()) location->notification_getLocation(n);
  });
  auto request = std::make_shared<ABC::LoadRequest>();
  request->request.url = address;
  request->request.fetch = net::Fetch::Page;
  ABC::sharedABC()->willLoadDataWithRequest(request, 8);
}

void MyLocation::notification_getLocation(const Notification& notification) {
  // Each query registers its own observer; removing it first keeps a repeated query for the same
  // position from being answered twice.
  NotificationCenter::defaultCenter().removeObserver(this, notification.name);
  std::string text;
  // Without a sender the text stays empty, and a result is still posted.
  if (auto request = std::static_pointer_cast<ABC::LoadRequest>(notification.sender)) text = request->responseString();
  NotificationCenter::defaultCenter().post(kLocateNotification, resultForReply(text, latitude(), longitude()));
}
