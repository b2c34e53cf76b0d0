#pragma once
// Where the program keeps its files, following the XDG base directories, so a
// test or a run can put all state in a temporary folder by setting them:
//   Caches    $XDG_CACHE_HOME/comic-reader     (~/.cache/comic-reader)
//   Documents $XDG_DATA_HOME/comic-reader      (~/.local/share/comic-reader)
//   Config    $XDG_CONFIG_HOME/comic-reader    (~/.config/comic-reader)
//   Resources $COMIC_RESOURCE_DIR, else <executable>/../share/comic-reader
// The folders are created on first use.

#include <string>

namespace foundation::folders {

std::string caches();
std::string documents();
std::string config();
std::string resources();
// Joins a folder and a name with one "/".
std::string join(const std::string& folder, const std::string& name);
// Forgets the cached folder paths, so tests can change the variables.
void reset();
// The running program's own path.
std::string executablePath();

}  // namespace foundation::folders
