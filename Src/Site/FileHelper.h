#pragma once
// Small file helpers any part of the program may use: paths in the Documents
// and Caches folders, and one keyed value kept in a file of its own.
//
// Stateless; every call may come from any thread. The keyed file is a
// property list {key: object}, written atomically (temporary file, flush,
// rename), so a reader sees the old value or the new one.

#include <string>

#include "Platform/Foundation/Value.h"

class FileHelper {
 public:
  // The Documents folder followed by "/" and name.
  static std::string getDocumentDataFilePath(const std::string& name);
  // The Caches folder followed by "/" and name.
  static std::string getCachePath(const std::string& name);
  // Keeps object under key in the file at toFile, replacing the file.
  static bool saveNowObject(const foundation::Value& object, const std::string& toFile,
                            const std::string& forKey);
  // The object kept under key; nil when the file is missing, is not such a
  // file, or holds nothing under key.
  static foundation::Value loadNowObjectFromFile(const std::string& path, const std::string& forKey);
  // Deletes the file; false when it could not be deleted (or did not exist).
  static bool DeleteFile(const std::string& path);
};
