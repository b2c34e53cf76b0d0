#pragma once
// The device position service. This desktop build has no positioning
// hardware: the position comes from the setting "fakeLocation", the text
// "latitude,longitude" in degrees. Without it (or with a text that is not two
// numbers in range) the device cannot be located and the delegate hears the
// failure. There is no compass: heading updates never arrive.
//
// Thread-safety: main thread only; the delegate is called on the main thread,
// from the run loop, never from inside startUpdatingLocation().

#include <memory>
#include <optional>
#include <string>

namespace ui {

struct Location {
  double latitude = 0;   // degrees, -90..90
  double longitude = 0;  // degrees, -180..180
  std::string description() const;
};

struct Heading {
  double trueHeading = 0;      // degrees from true north
  double magneticHeading = 0;  // degrees from magnetic north
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // oldLocation is empty for the first fix.
  virtual void didUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                   const std::optional<Location>& oldLocation) {}
  virtual void didUpdateHeading(LocationManager& manager, const Heading& heading) {}
  virtual void didFailWithError(LocationManager& manager, const std::string& error) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
 public:
  static std::shared_ptr<LocationManager> create();
  ~LocationManager();

  void setDelegate(std::weak_ptr<LocationManagerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

  // Delivers one fix (or the failure) on the next turn of the run loop, unless
  // stopped first. Each start reads the setting anew.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  void startUpdatingHeading() {}
  void stopUpdatingHeading() {}
  static bool headingAvailable() { return false; }

  // The last fix delivered, if any.
  std::optional<Location> location() const { return last_; }

  // The position the setting holds now, without starting anything.
  static std::optional<Location> configuredLocation();

 private:
  LocationManager() = default;
  void deliver();

  std::weak_ptr<LocationManagerDelegate> delegate_;
  std::optional<Location> last_;
  bool updating_ = false;
};

}  // namespace ui
