// The device location service: one position fix, the reverse-geocoding
// request to the service address, and the result record it announces.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "Base/MyLocation.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tests/App/AppTestSupport.h"

using apptest::pumpUntil;
using apptest::site;
using foundation::UserDefaults;
using foundation::Value;

namespace {

// What "NOTIFICATION_LOCATE" brought, collected on whichever thread posted.
struct Announcements {
  // Guards records: the handler may run on a posting thread while the test reads from the main
  // one.
  std::mutex mutex;
  std::vector<Value> records;
  // Serves only as the identity under which the observer is added and later removed; its value is
  // not used.
  std::shared_ptr<int> token = std::make_shared<int>(0);

  // The handler captures this, so the object must stay where it is and be unregistered before its
  // members go, which the destructor does.
  Announcements() {
    foundation::NotificationCenter::defaultCenter().addObserver(
        token, "NOTIFICATION_LOCATE", [this](const foundation::Notification& n) {
          std::lock_guard<std::mutex> lock(mutex);
          records.push_back(n.object);
        });
  }
  ~Announcements() { foundation::NotificationCenter::defaultCenter().removeObserver(token.get()); }
  // Returns a copy made under the lock, so the caller can look through it while further records
  // arrive.
  std::vector<Value> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
  }
};

std::vector<demosite::LoggedRequest> geocodeRequests() {
  std::vector<demosite::LoggedRequest> out;
  for (auto& r : site().requests())
    if (r.path == "/maps/api/geocode/json") out.push_back(r);
  return out;
}

// The demo site stands in for the geocoding service: its address is the
// site root without the closing "/", and the answer is a fixed body.
void serveGeocodeAnswer(const std::string& body) {
  // The service appends a path that begins with "/", so keeping the closing one would give
  // "//maps" and miss the served page.
  std::string root = site().root();
  root.pop_back();
  UserDefaults::standard().setString("geocodeServiceUrl", root);
  // Only the body is filled in: the fault mechanism is used here to serve a fixed answer, not an
  // error.
  demosite::Fault answer;
  answer.body = body;
  site().setFault("maps/api/geocode/json", answer);
}

// The first component is skipped because its types begin with "sublocality". The second begins
// with "locality" and gives 北京; the third would match too, with 京, but comes too late. The address
// is that of the first result.
const char* const kBeijing = R"({"status": "OK", "results": [
  {"formatted_address": "中国北京市东城区", "address_components": [
    {"long_name": "东城区", "short_name": "东城区", "types": ["sublocality", "political"]},
    {"long_name": "北京市", "short_name": "北京", "types": ["locality", "political"]},
    {"long_name": "北京", "short_name": "京", "types": ["locality"]}]},
  {"formatted_address": "中国", "address_components": []}]})";

}  // namespace

TEST(Location, OneFixIsGeocodedAndAnnounced) {
  apptest::resetWorld();
  Announcements heard;
  UserDefaults::standard().setString("fakeLocation", "39.9042,116.4074");
  serveGeocodeAnswer(kBeijing);
  auto location = MyLocation::sharedMyLocation();
  EXPECT_EQ(MyLocation::sharedMyLocation(), location) << "one service";
  location->startLocate();
  ASSERT_TRUE(pumpUntil([&] { return !heard.taken().empty(); }));
  // Later turns bring no second fix and no second request.
  UserDefaults::standard().setString("fakeLocation", "31.2304,121.4737");
  pumpUntil([] { return false; }, 1.0);

  const auto records = heard.taken();
  ASSERT_EQ(records.size(), 1u);
  // The coordinates are texts with six decimals and a closing comma, which belongs to the record's
  // format. The request's query has a comma only between the two numbers.
  EXPECT_EQ(records[0], Value::dict({{"locationResult", 1},
                                     {"latitude", "39.904200,"},
                                     {"longitude", "116.407400,"},
                                     {"formatted_address", "中国北京市东城区"},
                                     {"locality", "北京"}}));
  EXPECT_DOUBLE_EQ(location->latitude(), 39.9042);
  EXPECT_DOUBLE_EQ(location->longitude(), 116.4074);
  const auto requests = geocodeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "latlng=39.904200,116.407400&sensor=true&language=zh-cn");
  // The reply is awaited under the full request address as the notification name, so the count has
  // to be asked with exactly that text.
  EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observerCount(
                UserDefaults::standard().stringForKey("geocodeServiceUrl") +
                "/maps/api/geocode/json?latlng=39.904200,116.407400&sensor=true&language=zh-cn"),
            0u)
      << "the reply's registration is gone";
}

// A good answer is served all the same, so an empty request log shows that the service stopped
// before asking. The code -2 means no position, while -1 means a position without an address.
TEST(Location, DeviceThatCannotBeLocatedAnnouncesTheFailure) {
  apptest::resetWorld();
  Announcements heard;
  serveGeocodeAnswer(kBeijing);
  MyLocation::sharedMyLocation()->startLocate();  // no position setting
  ASSERT_TRUE(pumpUntil([&] { return !heard.taken().empty(); }));
  EXPECT_EQ(heard.taken().at(0), Value::dict({{"locationResult", -2}}));
  EXPECT_TRUE(geocodeRequests().empty());
}

TEST(Location, ServiceWithoutResultsGivesTheCoordinatesOnly) {
  apptest::resetWorld();
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"empty results", R"({"status": "ZERO_RESULTS", "results": []})"},
      {"no results key", R"({"status": "REQUEST_DENIED"})"},
      {"results not a list", R"({"results": {"formatted_address": "x"}})"},
      {"not JSON", "<html>busy</html>"},
      {"empty answer", ""},
  };
  // resultForReply() is called directly, without network or position. Comparing whole records also
  // shows that the address and town keys are absent, not just empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MyLocation::resultForReply(c.body, -33.5, 151.25),
              Value::dict({{"locationResult", -1}, {"latitude", "-33.500000,"}, {"longitude", "151.250000,"}}));
  }

  // Through the service: the answer of the site, read on the request queue.
  Announcements heard;
  serveGeocodeAnswer(cases[0].body);
  // The coordinates are set by hand and getLocation() is called directly, so this part needs no
  // fix. The service is one shared object and may still hold the values of an earlier test.
  auto location = MyLocation::sharedMyLocation();
  location->setLatitude(-33.5);
  location->setLongitude(151.25);
  location->getLocation();
  ASSERT_TRUE(pumpUntil([&] { return !heard.taken().empty(); }));
  EXPECT_EQ(heard.taken().at(0).get("locationResult"), Value(-1));
}

TEST(Location, AddressAndTownAreReadDefensively) {
  struct Case {
    const char* name;
    std::string firstResult;
    const char* address;
    const char* locality;
  };
  // The town comes from the first component whose first type is "locality". That component settles
  // it even when its name is null or missing: the result is then "" and "B" is not tried. Numbers
  // become text, so 12 gives "12".
  const Case cases[] = {
      {"town name null", R"({"formatted_address": "A", "address_components": [
          {"short_name": null, "types": ["locality"]}, {"short_name": "B", "types": ["locality"]}]})",
       "A", ""},
      {"town name missing", R"({"formatted_address": "A", "address_components": [{"types": ["locality"]}]})", "A", ""},
      {"locality not first in types", R"({"formatted_address": "A", "address_components": [
          {"short_name": "X", "types": ["political", "locality"]}, {"short_name": "Y", "types": ["locality"]}]})",
       "A", "Y"},
      {"empty types skipped", R"({"address_components": [{"short_name": "X", "types": []},
          {"short_name": "Y", "types": ["locality"]}]})",
       "", "Y"},
      {"address null", R"({"formatted_address": null, "address_components": "none"})", "", ""},
      {"number as name", R"({"formatted_address": 12, "address_components": [{"short_name": 7, "types": ["locality"]}]})",
       "12", "7"},
      {"result not an object", "42", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is wrapped as the only entry of the results list. There is no status key, and a
    // list with one entry is enough for the code 1, even when the entry is just 42.
    const Value record = MyLocation::resultForReply(R"({"results": [)" + c.firstResult + "]}", 1, 2);
    EXPECT_EQ(record.get("locationResult"), Value(1));
    EXPECT_EQ(record.get("formatted_address"), Value(c.address));
    EXPECT_EQ(record.get("locality"), Value(c.locality));
    EXPECT_EQ(record.get("latitude"), Value("1.000000,"));
  }
}

TEST(Location, HeadingIsKeptAsTheTrueHeading) {
  auto location = MyLocation::sharedMyLocation();
  location->startHead();  // this desktop has no compass: nothing arrives
  ui::Heading heading;
  heading.trueHeading = 271.5;
  // Differs from the true heading on purpose, so that taking the wrong field would fail the check.
  heading.magneticHeading = 268;
  // Called by hand in place of the location manager, since no heading arrives by itself.
  location->didUpdateHeading(*location->locationManager(), heading);
  EXPECT_DOUBLE_EQ(location->direction(), 271.5);
}
