#include "Base/MyLocation.h"

#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

using foundation::Dictionary;
using foundation::Notification;
using foundation::NotificationCenter;
using foundation::Value;
using json = nlohmann::json;

namespace {

constexpr const char* kLocateNotification = "NOTIFICATION_LOCATE";
// An answer about one coordinate is a few kilobytes; a far larger one is
// not a geocoding answer, and is not parsed.
constexpr std::size_t kMaxReplyBytes = 1u << 20;

std::string coordinateText(double degrees) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f,", degrees);
  return buf;
}

// The text a JSON value reads as: strings as they stand, numbers and
// booleans as their JSON text; null, missing and structured values name
// nothing, so they read as the empty text.
std::string textOf(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  return {};
}

std::string localityOf(const json& result) {
  if (!result.is_object()) return {};
  auto components = result.find("address_components");
  if (components == result.end() || !components->is_array()) return {};
  for (const json& component : *components) {
    if (!component.is_object()) continue;
    auto types = component.find("types");
    if (types == component.end() || !types->is_array() || types->empty()) continue;
    const json& first = types->front();
    if (first.is_string() && first.get<std::string>() == "locality") return textOf(component, "short_name");
  }
  return {};
}

}  // namespace

std::shared_ptr<MyLocation> MyLocation::sharedMyLocation() {
  // Never destroyed: a reply may still arrive on a worker while the process
  // ends.
  static std::mutex* lock = new std::mutex;
  static auto* shared = new std::shared_ptr<MyLocation>;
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
  setLatitude(newLocation.latitude);
  setLongitude(newLocation.longitude);
  foundation::logf("newLocation:%s", newLocation.description().c_str());
  getLocation();
}

void MyLocation::didUpdateHeading(ui::LocationManager&, const ui::Heading& heading) {
  setDirection(heading.trueHeading);
}

void MyLocation::didFailWithError(ui::LocationManager&, const std::string&) {
  NotificationCenter::defaultCenter().post(kLocateNotification, Value(Dictionary{{"locationResult", Value(-2)}}));
}

void MyLocation::getLocation() {
  char query[160];
  std::snprintf(query, sizeof query, "/maps/api/geocode/json?latlng=%f,%f&sensor=true&language=zh-cn", latitude(),
                longitude());
  const std::string address = foundation::UserDefaults::standard().stringForKey("geocodeServiceUrl") + query;

  std::weak_ptr<MyLocation> self = weak_from_this();
  NotificationCenter::defaultCenter().addObserver(shared_from_this(), address, [self](const Notification& n) {
    if (auto location = self.lock()) location->notification_getLocation(n);
  });
  auto request = std::make_shared<ABC::LoadRequest>();
  request->request.url = address;
  ABC::sharedABC()->willLoadDataWithRequest(request, 8);
}

void MyLocation::notification_getLocation(const Notification& notification) {
  NotificationCenter::defaultCenter().removeObserver(this, notification.name);
  std::string text;
  if (auto request = std::static_pointer_cast<ABC::LoadRequest>(notification.sender)) text = request->responseString();
  NotificationCenter::defaultCenter().post(kLocateNotification, resultForReply(text, latitude(), longitude()));
}

Value MyLocation::resultForReply(const std::string& responseText, double latitude, double longitude) {
  json reply;
  if (responseText.size() <= kMaxReplyBytes) reply = json::parse(responseText, nullptr, false);

  const json* results = nullptr;
  if (reply.is_object()) {
    auto it = reply.find("results");
    if (it != reply.end() && it->is_array() && !it->empty()) results = &*it;
  }

  Dictionary record{{"latitude", Value(coordinateText(latitude))}, {"longitude", Value(coordinateText(longitude))}};
  if (!results) {
    record["locationResult"] = Value(-1);
    return Value(std::move(record));
  }
  const json& first = results->front();
  record["locationResult"] = Value(1);
  record["formatted_address"] = Value(textOf(first, "formatted_address"));
  record["locality"] = Value(localityOf(first));
  return Value(std::move(record));
}
