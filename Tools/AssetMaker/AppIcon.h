#pragma once
// The program's icon for the desktop (its launcher entry), drawn at any
// square size so that each icon-theme size is sharp.

#include <string>

namespace assets {

// Writes the icon as a SIZE x SIZE PNG; false with the reason in error.
bool writeAppIcon(int size, const std::string& path, std::string& error);

}  // namespace assets
