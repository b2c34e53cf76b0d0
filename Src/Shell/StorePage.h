#pragma once
// Addresses of the application store's pages: the store host (the setting
// "storeHost"), "/cn/app/", the page of one application, and the store's
// query. Main thread only (reads the settings).

#include <string>

// The page named page ("id100000001", or an identifier as the
// more-applications list publishes it).
std::string storePageAddress(const std::string& page);
// The sibling edition's page. Its number comes from a remote page, so it is
// percent-encoded: whatever the page holds stays one path segment and cannot
// add a query or climb out of "/cn/app/".
std::string siblingEditionStoreAddress(const std::string& storeNumber);
// Hands address to the desktop's opener; logs an address that was refused.
void openStorePage(const std::string& address);
