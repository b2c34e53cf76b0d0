#include "Platform/Foundation/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "Platform/Foundation/FileRead.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListCodec.h"

namespace foundation {
namespace {

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// ---- whole files and damaged stored files ---------------------------------------

// Which file a read saw, so that the one set aside is the one found damaged
// and not a good file written in its place meanwhile.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

enum class ReadState { Read, Missing, Unreadable };

ReadState readWhole(const std::string& path, std::size_t maxBytes, Bytes& out, FileIdentity& identity) {
  const FileRead read = readWholeFile(path, maxBytes, out);
  identity = {read.device, read.inode};
  if (read.ok()) return ReadState::Read;
  return read.found() ? ReadState::Unreadable : ReadState::Missing;
}

// An atomic write's temporary file: the target's name, this mark and
// mkstemp's six letters or digits.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryLetters = 6;
// An atomic write takes well under a second; a temporary file left alone
// this long belongs to no write still running, in this process or in another
// one on the same folders.
constexpr auto kStaleAfter = std::chrono::minutes(1);

bool isTemporaryName(std::string_view name) {
  if (name.size() <= kTemporaryMark.size() + kTemporaryLetters) return false;
  const std::size_t mark = name.size() - kTemporaryLetters - kTemporaryMark.size();
  if (name.substr(mark, kTemporaryMark.size()) != kTemporaryMark) return false;
  for (char c : name.substr(mark + kTemporaryMark.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Moves a stored file that does not read out of the way of the next write, so
// the user's data survive in "<name>.damaged" (an older copy of that name is
// replaced). Nothing moves when the name meanwhile holds another file.
void setAside(const std::string& path, const FileIdentity& identity) {
  static std::mutex* const mutex = new std::mutex;
  std::lock_guard<std::mutex> lock(*mutex);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_dev != identity.device || st.st_ino != identity.inode) return;
  const std::string aside = path + ".damaged";
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    log("stored file " + path + " is not a property list of its kind; kept as " + aside);
  } else {
    log("stored file " + path + " is not a property list of its kind and could not be kept as " + aside + ": " +
        std::strerror(errno));
  }
}

// Whether bytes that do not parse were meant as a property list: the binary
// signature, or XML whose first element is (or, cut short, may be) a plist.
// A picture, or an XML file of another kind such as SVG, is not one.
bool meantAsPropertyList(const Bytes& bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (s.starts_with("bplist")) return true;
  if (s.starts_with("\xFF\xFE") || s.starts_with("\xFE\xFF")) {
    // Text in UTF-16 is judged as the same text in UTF-8, cut to whole units.
    const auto text = plist::asUtf8(s.substr(0, s.size() & ~std::size_t{1}));
    return text && meantAsPropertyList(Bytes(text->begin(), text->end()));
  }
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  // Whether s begins with what, or is cut short within it.
  auto opens = [&s](std::string_view what) { return s.starts_with(what) || what.starts_with(s); };
  bool markup = false;
  while (true) {
    s.remove_prefix(std::min(s.size(), s.find_first_not_of(" \t\r\n")));
    if (s.empty()) return markup;
    std::size_t end = std::string_view::npos;
    if (opens("<?xml")) {
      end = s.find("?>");
      if (end != std::string_view::npos) end += 2;
    } else if (s.starts_with("<!--")) {
      end = s.find("-->");
      if (end != std::string_view::npos) end += 3;
    } else {
      return opens("<!DOCTYPE plist") || opens("<plist");
    }
    if (end == std::string_view::npos) return true;  // cut within a declaration or a comment
    markup = true;
    s.remove_prefix(end);
  }
}

}  // namespace

namespace plist {

std::string toXml(const Value& v) { return encodeXml(v); }

std::optional<Value> fromData(const Bytes& data) {
  return decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<Value> fromData(const std::string& data) { return decode(data); }

bool writeFile(const std::string& path, const Value& v) {
  std::string xml = toXml(v);
  if (xml.empty()) {
    log("could not write " + path +
        ": the value holds a nil, a date outside the years 1 to 9999 or nesting past 512 levels");
    return false;
  }
  return writeFileAtomically(path, xml);
}

std::optional<Value> readFile(const std::string& path) {
  auto bytes = readFileBytes(path);
  if (!bytes) return std::nullopt;
  return fromData(*bytes);
}

Value readStoredObject(const std::string& path, Damaged whenDamaged) {
  Bytes bytes;
  FileIdentity identity;
  if (readWhole(path, kMaxFileBytes, bytes, identity) != ReadState::Read) return Value();
  auto v = fromData(bytes);
  if (v && (v->isArray() || v->isDictionary())) return *v;
  if (!v && meantAsPropertyList(bytes)) {
    if (whenDamaged == Damaged::SetAside) setAside(path, identity);
    return Value();
  }
  return Value(std::move(bytes));
}

std::optional<Value> readStored(const std::string& path, Value::Type kind) {
  Bytes bytes;
  FileIdentity identity;
  switch (readWhole(path, kMaxFileBytes, bytes, identity)) {
    case ReadState::Missing: return std::nullopt;
    case ReadState::Unreadable: break;
    case ReadState::Read: {
      auto v = fromData(bytes);
      if (v && v->type() == kind) return v;
      break;
    }
  }
  setAside(path, identity);
  return std::nullopt;
}

std::optional<Value> readStoredDictionary(const std::string& path) {
  return readStored(path, Value::Type::Dictionary);
}

}  // namespace plist

bool writeFileAtomically(const std::string& path, const Bytes& data) {
  if (path.empty() || path.back() == '/') {
    log("could not write \"" + path + "\": not a file name");
    return false;
  }
  // The temporary file sits beside the target, so the rename stays within
  // one file system and replaces the old file in one step.
  std::string tmpl = path + std::string(kTemporaryMark) + std::string(kTemporaryLetters, 'X');
  const char* step = "create";
  int fd = ::mkstemp(tmpl.data());
  bool ok = fd >= 0;
  if (ok) {
    step = "write";
    ok = writeAll(fd, data.data(), data.size());
    if (ok) step = "flush";
    ok = ok && ::fsync(fd) == 0;
    // mkstemp creates 0600; stored files get the usual permissions.
    if (ok) step = "set the permissions of";
    ok = ok && ::fchmod(fd, 0644) == 0;
    if (ok) step = "close";
    if (::close(fd) != 0 && ok) ok = false;
    if (ok) step = "rename into place";
    ok = ok && ::rename(tmpl.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    const int error = errno;
    if (fd >= 0) ::unlink(tmpl.c_str());
    log(std::string("could not write ") + path + " (" + step + "): " + std::strerror(error));
    return false;
  }
  // Makes the rename itself durable where the file system allows it.
  std::string dir = std::filesystem::path(path).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool writeFileAtomically(const std::string& path, const std::string& data) {
  return writeFileAtomically(path, Bytes(data.begin(), data.end()));
}

std::optional<Bytes> readFileBytes(const std::string& path, std::size_t maxBytes) {
  Bytes out;
  FileIdentity identity;
  if (readWhole(path, maxBytes, out, identity) != ReadState::Read) return std::nullopt;
  return out;
}

int removeStaleTemporaryFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  int removed = 0;
  const auto staleBefore = fs::file_time_type::clock::now() - kStaleAfter;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code entryError;
    // Only plain files: a link or a folder of that name is not one this
    // program made.
    if (!isTemporaryName(entry.path().filename().string()) || !entry.is_regular_file(entryError) ||
        entry.is_symlink(entryError))
      continue;
    const auto modified = entry.last_write_time(entryError);
    if (entryError || modified > staleBefore) continue;
    if (fs::remove(entry.path(), entryError)) ++removed;
  }
  if (removed > 0) logf("removed %d stale temporary file(s) of unfinished writes in %s", removed, folder.c_str());
  return removed;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::remove(path, ec) && !ec;
}

bool createDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec && std::filesystem::is_directory(path, ec);
}

}  // namespace foundation
