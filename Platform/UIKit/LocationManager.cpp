#include "Platform/UIKit/LocationManager.h"

#include <cassert>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Foundation/UserDefaults.h"

namespace ui {
namespace {
const char* const kSettingKey = "fakeLocation";
const char* const kSelector = "deliverLocation";

// One number of the setting, with nothing but blanks around it.
std::optional<double> parseNumber(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  std::size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return std::nullopt;
  std::string s = text.substr(b, e - b + 1);
  // strtod reads by the C locale's decimal point, which the program never
  // changes; a stray locale would only make the setting unreadable.
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

std::string Location::description() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "<%+.8f,%+.8f>", latitude, longitude);
  return buf;
}

std::shared_ptr<LocationManager> LocationManager::create() {
  return std::shared_ptr<LocationManager>(new LocationManager);
}

LocationManager::~LocationManager() { foundation::RunLoop::main().cancelPerforms(this); }

std::optional<Location> LocationManager::configuredLocation() {
  std::string text = foundation::UserDefaults::standard().stringForKey(kSettingKey);
  std::size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
  auto lat = parseNumber(text.substr(0, comma));
  auto lon = parseNumber(text.substr(comma + 1));
  if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
  return Location{*lat, *lon};
}

void LocationManager::startUpdatingLocation() {
  COMIC_ASSERT_MAIN_THREAD();
  if (updating_) return;
  updating_ = true;
  // Delivered from the run loop, as a real fix would be: a delegate that
  // stops updates inside its callback must not be re-entered from start().
  std::weak_ptr<void> target = shared_from_this();
  foundation::RunLoop::main().performAfterDelay(0, target, kSelector, [this] { deliver(); });
}

void LocationManager::stopUpdatingLocation() {
  updating_ = false;
  foundation::RunLoop::main().cancelPerforms(this, kSelector);
}

void LocationManager::deliver() {
  if (!updating_) return;
  auto self = shared_from_this();
  auto d = delegate_.lock();
  auto fix = configuredLocation();
  if (!fix) {
    updating_ = false;
    if (d) d->didFailWithError(*this, "location unknown");
    return;
  }
  std::optional<Location> old = last_;
  last_ = fix;
  // One fix per start: without hardware the position cannot change.
  updating_ = false;
  if (d) d->didUpdateToLocation(*this, *fix, old);
}

}  // namespace ui
