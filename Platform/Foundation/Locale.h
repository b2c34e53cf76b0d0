#pragma once
// The user's locale as the environment gives it (LC_ALL, then LC_MESSAGES,
// then LANG), without encoding or modifier: "zh_CN.UTF-8" reads "zh_CN".
// The unset, "C" and "POSIX" locales name none.
//
// Thread-safety: reads the environment only; callable on any thread while
// nobody changes the environment.

#include <string>

namespace foundation {

// The locale identifier ("zh_CN"), or "" when the environment names none.
std::string environmentLocale();

}  // namespace foundation
