#pragma once
// The settings store: typed values kept as one property list in the user's
// configuration folder ($XDG_CONFIG_HOME/comic-reader/settings.plist).
//
// Registered defaults (the defaults file shipped with the program) answer for
// keys never written; they are never saved. Thread-safety: every call may come
// from any thread; one mutex guards the values. Every change is saved at
// once, atomically (synchronize() saves again and reports the outcome).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace foundation {

class UserDefaults {
 public:
  static UserDefaults& standard();

  // Opens the store at path (tests point it into a temporary folder). The
  // standard store opens the default path on first use.
  void openAtPath(const std::string& path);
  const std::string& path() const;

  // Loads registered defaults from a property-list dictionary file; missing
  // file: false.
  bool registerDefaultsFromFile(const std::string& plistPath);
  void registerDefaults(const Dictionary& defaults);

  Value objectForKey(const std::string& key) const;  // nil when unset
  std::string stringForKey(const std::string& key) const;  // "" when unset; numbers as text
  std::int64_t integerForKey(const std::string& key) const;  // intValue rules
  double doubleForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  Dictionary dictionaryForKey(const std::string& key) const;

  void setObject(const std::string& key, Value v);  // nil removes
  void setString(const std::string& key, const std::string& s) { setObject(key, Value(s)); }
  void setInteger(const std::string& key, std::int64_t i) { setObject(key, Value(static_cast<long long>(i))); }
  void setDouble(const std::string& key, double d) { setObject(key, Value(d)); }
  void removeObject(const std::string& key);
  bool synchronize();
  // Forgets every stored value (not the registered defaults); tests.
  void resetForTesting();

 private:
  UserDefaults() = default;
  void ensureOpenLocked() const;
  bool saveLocked();
  mutable std::recursive_mutex mutex_;
  mutable std::string path_;
  mutable bool opened_ = false;
  Dictionary values_;
  Dictionary defaults_;
};

}  // namespace foundation
