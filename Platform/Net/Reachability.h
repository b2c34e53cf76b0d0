#pragma once
// Network reachability from the machine's interfaces: a wireless or wired link
// that is up counts as WiFi, a mobile broadband link (wwan*, ppp*, usb*
// modems) as cellular. The setting "reachabilityOverride" ("wifi",
// "cellular", "none") replaces what the interfaces say.

namespace net {

struct Reachability {
  static bool isReachableViaWiFi();
  static bool isReachableViaCellular();
  static bool isReachable();
};

}  // namespace net
