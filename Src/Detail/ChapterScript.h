#pragma once
// The chapter page's first head script names the chapter's pictures: its
// first quoted text is the picture names joined by "|", its second the
// folder they sit in. Pure and stateless, any thread.

#include <optional>
#include <string>
#include <vector>

// The image paths the script lists, or nullopt when the script is not of the
// expected shape (exactly four quotes).
std::optional<std::vector<std::string>> imageListFromScript(const std::string& script);
