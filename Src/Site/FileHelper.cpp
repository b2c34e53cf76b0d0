/*
 * Builds paths by joining a folder and a name, and wraps a single value in a one-key dictionary
 * for storage in a property list.
 */
#include "Src/Site/FileHelper.h"

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"

using foundation::Value;

std::string FileHelper::getDocumentDataFilePath(const std::string& name) {
  return foundation::folders::documents() + "/" + name;
}

std::string FileHelper::getCachePath(const std::string& name) { return foundation::folders::caches() + "/" + name; }

bool FileHelper::saveNowObject(const Value& object, const std::string& toFile, const std::string& forKey) {
  // Refusing nil here leaves the earlier file untouched; saving nil is not a way to clear it.
  if (object.isNil() || toFile.empty()) return false;
  Value archive;
  archive.set(forKey, object);
  return foundation::plist::writeFile(toFile, archive);
}

Value FileHelper::loadNowObjectFromFile(const std::string& path, const std::string& forKey) {
  // An empty path, a missing file and an unreadable one all end as nil.
  if (path.empty() || !foundation::fileExists(path)) return {};
  std::optional<Value> archive = foundation::plist::readStoredDictionary(path);
  if (!archive) return {};
  return archive->get(forKey);
}

bool FileHelper::DeleteFile(const std::string& path) { return !path.empty() && foundation::removeFile(path); }
