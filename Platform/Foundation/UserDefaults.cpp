/*
 * Keeps settings in two layers in memory, stored values over registered defaults, and mirrors the
 * stored layer to one property list. The file is read lazily: reads and writes of stored values
 * first call ensureOpenLocked, which does nothing once openAtPath has chosen a file. The typed
 * readers convert what objectForKey finds. Writes change values_ and rewrite the whole file under
 * the same lock.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace foundation {

UserDefaults& UserDefaults::standard() {
  // Never destroyed: services still read settings while the process exits.
  static UserDefaults* store = [] {
    auto* s = new UserDefaults;
    // Registered inside the initialiser, so no caller of standard() sees the store without its
    // defaults. The user's own file is not read yet.
    s->registerDefaultsFromFile(folders::join(folders::resources(), "Defaults.plist"));
    return s;
  }();
  return *store;
}

void UserDefaults::openAtPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  path_ = path;
  opened_ = true;
  // Cleared before the read, so a file that cannot be read leaves no values of the previous path
  // behind.
  values_.clear();
  // A damaged settings file is set aside, and the store starts afresh from
  // the defaults.
  auto stored = plist::readStoredDictionary(path);
  if (stored) values_ = stored->dictionary();
}

const std::string& UserDefaults::path() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ensureOpenLocked();
  return path_;
}

// Call with mutex_ held. openAtPath locks it again on the same thread, which works only because
// the mutex is recursive.
void UserDefaults::ensureOpenLocked() const {
  if (opened_) return;
  const_cast<UserDefaults*>(this)->openAtPath(folders::join(folders::config(), "settings.plist"));
}

bool UserDefaults::registerDefaultsFromFile(const std::string& plistPath) {
  auto v = plist::readFile(plistPath);
  if (!v || !v->isDictionary()) return false;
  registerDefaults(v->dictionary());
  return true;
}

// Merges key by key: a later registration replaces an earlier default of the same name and leaves
// the others.
void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& [k, v] : defaults) defaults_[k] = v;
}

Value UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ensureOpenLocked();
  auto it = values_.find(key);
  if (it != values_.end()) return it->second;
  auto d = defaults_.find(key);
  if (d != defaults_.end()) return d->second;
  return Value();
}

std::string UserDefaults::stringForKey(const std::string& key) const { return objectForKey(key).stringValue(); }
std::int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).intValue(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolean(); }
Dictionary UserDefaults::dictionaryForKey(const std::string& key) const { return objectForKey(key).dictionary(); }

void UserDefaults::setObject(const std::string& key, Value v) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ensureOpenLocked();
  // Erasing uncovers the registered default: a key with default 3 and stored value 5 reads 3 again
  // after nil is set.
  if (v.isNil()) {
    values_.erase(key);
  } else {
    values_[key] = std::move(v);
  }
  saveLocked();
}

void UserDefaults::removeObject(const std::string& key) { setObject(key, Value()); }

bool UserDefaults::synchronize() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ensureOpenLocked();
  return saveLocked();
}

void UserDefaults::resetForTesting() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ensureOpenLocked();
  values_.clear();
  saveLocked();
}

// Settings change rarely (a menu choice, a guide count), so every change is
// written at once: nothing is lost when the process is killed afterwards.
bool UserDefaults::saveLocked() {
  // A slash at index 0 means the file sits in the root folder, and there is nothing to create.
  auto slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0) createDirectories(path_.substr(0, slash));
  bool ok = plist::writeFile(path_, Value(values_));
  if (!ok) log("could not save settings to " + path_);
  return ok;
}

}  // namespace foundation
