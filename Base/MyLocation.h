#pragma once
// The device location service: finds the device's position, turns it into a
// town name and an address through the reverse-geocoding web service (the
// "geocodeServiceUrl" setting) and announces the outcome as
// "NOTIFICATION_LOCATE", whose object is the result record:
//   {"locationResult": 1, "latitude", "longitude", "formatted_address", "locality"}
//   {"locationResult": -1, "latitude", "longitude"}   the service found nothing
//   {"locationResult": -2}                              the device was not located
// The coordinates travel as texts ("%f,"), the address and town as texts
// (empty when unknown).
//
// Nothing in the program starts it; it is a facility kept ready.
//
// Threading: sharedMyLocation() may be called from any thread (made once
// under a lock). The position manager and its delegate calls belong to the
// main thread: start it there. The geocoding reply is read and announced on
// the utility object's request-queue thread. The three coordinates are
// atomics, so that thread may read what the main thread wrote.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UIKit/LocationManager.h"

class MyLocation : public ui::LocationManagerDelegate, public std::enable_shared_from_this<MyLocation> {
 public:
  static std::shared_ptr<MyLocation> sharedMyLocation();
  ~MyLocation() override;

  void startLocate();
  void startHead();
  // Asks the geocoding service about the stored position.
  void getLocation();

  void didUpdateToLocation(ui::LocationManager& manager, const ui::Location& newLocation,
                           const std::optional<ui::Location>& oldLocation) override;
  void didUpdateHeading(ui::LocationManager& manager, const ui::Heading& heading) override;
  void didFailWithError(ui::LocationManager& manager, const std::string& error) override;

  // The geocoding reply (object-less; the sender is the finished request).
  void notification_getLocation(const foundation::Notification& notification);

  // The result record of a geocoding answer, as posted; exposed so the
  // reading rules can be checked on their own.
  static foundation::Value resultForReply(const std::string& responseText, double latitude, double longitude);

  double latitude() const { return latitude_.load(); }
  void setLatitude(double v) { latitude_.store(v); }
  double longitude() const { return longitude_.load(); }
  void setLongitude(double v) { longitude_.store(v); }
  double direction() const { return direction_.load(); }
  void setDirection(double v) { direction_.store(v); }

  std::shared_ptr<ui::LocationManager> locationManager() const { return _locationManager; }

 private:
  MyLocation();

  std::shared_ptr<ui::LocationManager> _locationManager;
  std::atomic<double> latitude_{0};
  std::atomic<double> longitude_{0};
  std::atomic<double> direction_{0};
};
