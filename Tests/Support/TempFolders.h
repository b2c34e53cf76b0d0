#pragma once
#include <string>

namespace testsupport {
// Points XDG_CACHE_HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh
// temporary folder (removed at exit) and returns it.
std::string useTemporaryXdgFolders();
// A new empty folder inside the temporary root.
std::string makeTempDir(const std::string& hint = "t");
}  // namespace testsupport
