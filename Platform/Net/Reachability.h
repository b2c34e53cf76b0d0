#pragma once
#include <string>

// Network reachability from the machine's interfaces: a wireless or wired link
// that is up counts as WiFi, a mobile broadband link (wwan*, ppp*, usb*
// modems) as cellular. The setting "reachabilityOverride" ("wifi",
// "cellular", "none") replaces what the interfaces say. Every call reads the
// interfaces anew; any thread may call.

namespace net {

struct Reachability {
  static bool isReachableViaWiFi();
  static bool isReachableViaCellular();
  static bool isReachable();

  // Where the interfaces are read ("/sys/class/net" unless a test points it
  // at a folder of its own; "" restores the default).
  static void setInterfacesRoot(const std::string& path);
};

}  // namespace net
