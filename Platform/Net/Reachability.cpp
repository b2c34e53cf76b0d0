#include "Platform/Net/Reachability.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "Platform/Foundation/UserDefaults.h"

namespace net {
namespace {

std::mutex g_rootMutex;
std::string g_root = "/sys/class/net";

std::string root() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  return g_root;
}

std::string firstWord(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  if (in) in >> word;
  return word;
}

enum class Link { None, WiFi, Cellular };

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the interfaces offer: cellular only when a mobile link is up and no
// wireless or wired one is.
struct Links {
  bool wifi = false;
  bool cellular = false;
};

Links readLinks() {
  Links links;
  std::error_code ec;
  std::filesystem::directory_iterator it(root(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path dir = it->path();
    const std::string name = dir.filename().string();
    if (name == "lo" || firstWord(dir / "type") == "772") continue;  // loopback
    std::string state = firstWord(dir / "operstate");
    // Some drivers (tun, ppp) never say "up" and report only a carrier.
    bool up = state == "up" || (state == "unknown" && firstWord(dir / "carrier") == "1");
    if (!up) continue;
    std::error_code e2;
    bool wireless = std::filesystem::exists(dir / "wireless", e2) || std::filesystem::exists(dir / "phy80211", e2);
    bool mobile = startsWith(name, "wwan") || startsWith(name, "ppp") || startsWith(name, "usb") ||
                  startsWith(name, "rmnet") || startsWith(name, "cellular");
    if (mobile && !wireless)
      links.cellular = true;
    else
      links.wifi = true;
  }
  return links;
}

// The setting, when it holds one of its three words.
bool overridden(Links& links) {
  std::string v = foundation::UserDefaults::standard().stringForKey("reachabilityOverride");
  if (v == "wifi") {
    links = {true, false};
  } else if (v == "cellular") {
    links = {false, true};
  } else if (v == "none") {
    links = {false, false};
  } else {
    return false;
  }
  return true;
}

Links current() {
  Links links;
  if (overridden(links)) return links;
  return readLinks();
}

}  // namespace

bool Reachability::isReachableViaWiFi() { return current().wifi; }

bool Reachability::isReachableViaCellular() {
  // A phone reports its mobile link as the route only while no WiFi is up.
  Links l = current();
  return l.cellular && !l.wifi;
}

bool Reachability::isReachable() {
  Links l = current();
  return l.wifi || l.cellular;
}

void Reachability::setInterfacesRoot(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_root = path.empty() ? "/sys/class/net" : path;
}

}  // namespace net
