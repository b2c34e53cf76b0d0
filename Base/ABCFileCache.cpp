// The file cache of the utility object: names to paths in the Caches folder,
// MD5 names, and whole-file reads and writes.

#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/evp.h>

#include "Base/ABC.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace {

using foundation::Value;

// File systems refuse names past 255 bytes, and an atomic write needs room
// for its temporary suffix beside that: a longer plain name goes under its
// MD5 name rather than failing every write.
constexpr std::size_t kMaxFileName = 200;
// Extensions taken from addresses: short alphanumeric runs only ("jpg",
// "jpeg", "plist"), so nothing from a host, a query or a directory leaks in.
constexpr std::size_t kMaxExtension = 5;

bool isShortAlphanumeric(const std::string& text) {
  if (text.empty() || text.size() > kMaxExtension) return false;
  for (unsigned char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// "scheme://..." with an RFC 3986 scheme: http, https, ftp and the like.
bool hasScheme(const std::string& name) {
  std::size_t colon = name.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  unsigned char first = static_cast<unsigned char>(name[0]);
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The extension of an address's last path segment (query and fragment
// left out), or "data" when it has none that is short and alphanumeric.
std::string addressExtension(const std::string& name) {
  std::size_t from = 0;
  std::size_t scheme = name.find("://");
  if (scheme != std::string::npos) {
    from = name.find('/', scheme + 3);
    if (from == std::string::npos) return "data";  // a bare host: no path at all
  }
  std::size_t to = name.find_first_of("?#", from);
  std::string path = name.substr(from, to == std::string::npos ? std::string::npos : to - from);
  std::size_t slash = path.rfind('/');
  std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = segment.rfind('.');
  if (dot == std::string::npos) return "data";
  std::string ext = segment.substr(dot + 1);
  return isShortAlphanumeric(ext) ? ext : "data";
}

// A plain name that can be used as it stands: one file right inside the
// Caches folder.
bool isSafePlainName(const std::string& name) {
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
  if (name == "." || name == "..") return false;
  std::size_t fileNameLength = name.find('.') == std::string::npos ? name.size() + 5 : name.size();
  return fileNameLength <= kMaxFileName;
}

struct PlainName {
  std::string base;
  std::string extension;
  std::string fileName() const { return base + "." + extension; }
};

PlainName plainName(const std::string& name) {
  if (hasScheme(name) || !isSafePlainName(name)) return {ABC::md5(name), addressExtension(name)};
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, "data"};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string inCaches(const std::string& fileName) {
  return foundation::folders::join(foundation::folders::caches(), fileName);
}

std::string imageFileName(const std::string& name, const std::string& defautlSuffix) {
  std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (!ABC::isNormalSuffix(ext)) ext = isShortAlphanumeric(defautlSuffix) ? defautlSuffix : "data";
  return ABC::md5(name) + "." + ext;
}

bool writeObject(const Value& object, const std::string& path) {
  if (object.isArray() || object.isDictionary()) return foundation::plist::writeFile(path, object);
  if (object.isBytes()) return foundation::writeFileAtomically(path, object.bytes());
  return false;
}

}  // namespace

std::string ABC::md5(const std::string& text) {
  const char* data = text.c_str();
  const std::size_t length = std::strlen(data);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // Fetched once: an implicit fetch on every call makes the library's
  // method cache change under threads that name files at the same time.
  static EVP_MD* const kMd5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = kMd5 && ctx && EVP_DigestInit_ex(ctx, kMd5, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, data, length) == 1 && EVP_DigestFinal_ex(ctx, digest, &digestLength) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok || digestLength != 16) {
    foundation::log("md5: the digest is not available");
    return {};
  }
  std::string out;
  out.reserve(32);
  char hex[3];
  for (unsigned int i = 0; i < digestLength; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", digest[i]);
    out += hex;
  }
  return out;
}

// ---- plain rule --------------------------------------------------------------

std::string ABC::getFilePathWithUrl(const std::string& name) {
  if (name.empty()) return {};
  return inCaches(plainName(name).fileName());
}

Value ABC::readFromFileWithName(const std::string& name) {
  if (name.empty()) return {};
  const std::string fileName = plainName(name).fileName();
  const std::string path = inCaches(fileName);
  if (foundation::fileExists(path)) return foundation::plist::readStoredObject(path);
  // The shipped resources are only read, never moved, even when damaged.
  return foundation::plist::readStoredObject(foundation::folders::join(foundation::folders::resources(), fileName),
                                             foundation::plist::Damaged::Leave);
}

Value ABC::readFromFileWithName(const std::string& name, Value::Type kind) {
  if (name.empty()) return {};
  const std::string fileName = plainName(name).fileName();
  const std::string path = inCaches(fileName);
  if (foundation::fileExists(path)) return foundation::plist::readStored(path, kind).value_or(Value());
  Value shipped = foundation::plist::readStoredObject(
      foundation::folders::join(foundation::folders::resources(), fileName), foundation::plist::Damaged::Leave);
  return shipped.type() == kind ? shipped : Value();
}

bool ABC::fileExistsWithName(const std::string& name) {
  if (name.empty()) return false;
  const std::string fileName = plainName(name).fileName();
  return foundation::fileExists(inCaches(fileName)) ||
         foundation::fileExists(foundation::folders::join(foundation::folders::resources(), fileName));
}

bool ABC::writeToFile(const Value& object, const std::string& name) {
  if (name.empty()) return false;
  return writeObject(object, getFilePathWithUrl(name));
}

bool ABC::removeFileWithName(const std::string& name) {
  if (name.empty()) return false;
  const std::string path = getFilePathWithUrl(name);
  if (!foundation::fileExists(path)) return false;
  return foundation::removeFile(path);
}

// ---- image rule ----------------------------------------------------------------

bool ABC::isNormalSuffix(const std::string& suffix) {
  return suffix == "jpg" || suffix == "png" || suffix == "JPG" || suffix == "PNG";
}

std::string ABC::s_getFilePathWithName(const std::string& name, const std::string& defautlSuffix) {
  if (name.empty()) return {};
  return inCaches(imageFileName(name, defautlSuffix));
}

std::string ABC::s_getFilePathWithUrl(const std::string& name, const std::string& defautlSuffix) {
  return s_getFilePathWithName(name, defautlSuffix);
}

bool ABC::s_fileExistsWithName(const std::string& name, const std::string& defautlSuffix) {
  if (name.empty()) return false;
  return foundation::fileExists(s_getFilePathWithName(name, defautlSuffix));
}

bool ABC::s_writeToFile(const foundation::Bytes& data, const std::string& name, const std::string& defautlSuffix) {
  // An empty body is no picture: stored, it would pass for a page already on
  // disk and never be fetched again.
  if (name.empty() || data.empty()) return false;
  return foundation::writeFileAtomically(s_getFilePathWithName(name, defautlSuffix), data);
}

bool ABC::s_removeFileWithName(const std::string& name, const std::string& defautlSuffix) {
  if (name.empty()) return false;
  const std::string path = s_getFilePathWithName(name, defautlSuffix);
  if (!foundation::fileExists(path)) return false;
  return foundation::removeFile(path);
}

Value ABC::s_readFromFileWithName(const std::string& name, const std::string& defautlSuffix) {
  if (name.empty()) return {};
  return foundation::plist::readStoredObject(s_getFilePathWithName(name, defautlSuffix));
}
