// The geocoding service's answer read into the result record (see
// MyLocation.h). Pure; any thread.

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Base/MyLocation.h"

using foundation::Dictionary;
using foundation::Value;
using json = nlohmann::json;

namespace {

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
