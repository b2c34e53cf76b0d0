/*
 * Builds store addresses from the stored host and a page name, and passes addresses to the system
 * opener.
 */
#include "Src/Shell/StorePage.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/Application.h"

// page is inserted as given, so encoding is up to the caller.
std::string storePageAddress(const std::string& page) {
  return foundation::UserDefaults::standard().stringForKey("storeHost") + "/cn/app/" + page + "?l=en&mt=8";
}

std::string siblingEditionStoreAddress(const std::string& storeNumber) {
  // Only the number is encoded: "12/3" gives the page "id12%2F3".
  return storePageAddress("id" + net::percentEncode(storeNumber));
}

void openStorePage(const std::string& address) {
  if (!ui::Application::shared().openURL(address)) foundation::logf("store page not opened: %s", address.c_str());
}
