#include "Platform/Foundation/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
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

namespace foundation {
namespace {

struct PlistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Nested deeper than this, a stored file is taken as damaged rather than
// walked recursively until the stack runs out.
constexpr int kMaxDepth = 512;

// Builds the libplist tree of a value; nullptr when the value holds a nil
// (a property list has no nil) or nests too deeply.
plist_t toNode(const Value& v, int depth) {
  if (depth > kMaxDepth) return nullptr;
  switch (v.type()) {
    case Value::Type::Nil: return nullptr;
    case Value::Type::Bool: return plist_new_bool(v.boolean() ? 1 : 0);
    case Value::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(v.intValue()));
    case Value::Type::Real: return plist_new_real(v.doubleValue());
    case Value::Type::String: return plist_new_string(v.string().c_str());
    case Value::Type::Bytes: {
      const Bytes& b = v.bytes();
      return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case Value::Type::Date: {
      double s = v.date().secondsSince2001;
      if (!std::isfinite(s) || std::fabs(s) > 2e9) return nullptr;
      double whole = std::floor(s);
      return plist_new_date(static_cast<std::int32_t>(whole),
                            static_cast<std::int32_t>(std::lround((s - whole) * 1e6)));
    }
    case Value::Type::Array: {
      PlistPtr node(plist_new_array());
      for (const auto& e : v.array()) {
        plist_t child = toNode(e, depth + 1);
        if (!child) return nullptr;
        plist_array_append_item(node.get(), child);
      }
      return node.release();
    }
    case Value::Type::Dictionary: {
      PlistPtr node(plist_new_dict());
      for (const auto& [k, e] : v.dictionary()) {
        plist_t child = toNode(e, depth + 1);
        if (!child) return nullptr;
        plist_dict_set_item(node.get(), k.c_str(), child);
      }
      return node.release();
    }
  }
  return nullptr;
}

std::optional<Value> fromNode(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // libplist keeps every integer as 64 bits; negative ones come back in
      // two's complement.
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      // Read by pointer and length: the copying read aborts the process
      // on a text whose length disagrees with its first NUL.
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      if (!s || std::strlen(s) != length) return std::nullopt;
      return Value(std::string(s, length));
    }
    case PLIST_KEY: {
      char* s = nullptr;
      plist_get_key_val(node, &s);
      std::string out = s ? s : "";
      std::free(s);
      return Value(std::move(out));
    }
    case PLIST_DATA: {
      char* d = nullptr;
      std::uint64_t len = 0;
      plist_get_data_val(node, &d, &len);
      Bytes out(reinterpret_cast<std::uint8_t*>(d), reinterpret_cast<std::uint8_t*>(d) + (d ? len : 0));
      std::free(d);
      return Value(std::move(out));
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date{static_cast<double>(sec) + static_cast<double>(usec) / 1e6});
    }
    case PLIST_UID: {
      std::uint64_t u = 0;
      plist_get_uid_val(node, &u);
      return Value(static_cast<long long>(u));
    }
    case PLIST_ARRAY: {
      Array out;
      std::uint32_t n = plist_array_get_size(node);
      out.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        auto e = fromNode(plist_array_get_item(node, i), depth + 1);
        if (!e) return std::nullopt;
        out.push_back(std::move(*e));
      }
      return Value(std::move(out));
    }
    case PLIST_DICT: {
      Dictionary out;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return std::nullopt;
      bool ok = true;
      while (true) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        if (!child) {
          std::free(key);
          break;
        }
        auto e = fromNode(child, depth + 1);
        if (e && key) out[key] = std::move(*e);
        std::free(key);
        if (!e) {
          ok = false;
          break;
        }
      }
      std::free(it);
      if (!ok) return std::nullopt;
      return Value(std::move(out));
    }
    default: return std::nullopt;
  }
}

// libplist trusts what it reads in two ways a stored file cannot be trusted:
// it asserts that no text holds a NUL byte, and it recurses once per level of
// nesting while parsing and again while freeing the tree. Data are checked
// for both before they are handed over, so that any bytes at all read as a
// value or as damaged.

// XML holds no NUL anywhere. Nesting is counted over the elements; comments,
// CDATA sections, declarations and quoted attribute values hold no elements.
bool xmlIsSafe(std::string_view xml) {
  if (xml.find('\0') != std::string_view::npos) return false;
  int depth = 0;
  std::size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    std::size_t e = xml.find(end, i);
    i = e == std::string_view::npos ? xml.size() : e + end.size();
  };
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      skipPast(">");
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      std::size_t j = i + 1;
      char quote = 0;
      for (; j < xml.size(); ++j) {
        char c = xml[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= xml.size()) return true;  // an open tag: libplist refuses it
      // The plist element and a leaf's own element lie around every value.
      if (xml[j - 1] != '/' && ++depth > kMaxDepth + 2) return false;
      i = j + 1;
    }
  }
  return true;
}

std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v;
}

// A binary property list is walked from its top object through the offset
// table, the way libplist will build its tree: texts must hold no NUL (an
// ASCII one would come back cut short, a UTF-16 one makes libplist abort),
// no path may nest deeper than a stored file is read, and the whole tree,
// shared objects counted at every place they are used, stays within a few
// nodes per byte of the file.
bool binaryIsSafe(const std::uint8_t* p, std::size_t size) {
  constexpr std::size_t kTrailer = 32;
  if (size < 8 + kTrailer) return false;
  const std::uint8_t* trailer = p + size - kTrailer;
  const std::size_t offsetSize = trailer[6];
  const std::size_t refSize = trailer[7];
  const std::uint64_t count = bigEndian(trailer + 8, 8);
  const std::uint64_t top = bigEndian(trailer + 16, 8);
  const std::uint64_t table = bigEndian(trailer + 24, 8);
  const std::size_t end = size - kTrailer;  // objects and the table lie before the trailer
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
  if (count == 0 || top >= count || table < 8 || table > end || count > (end - table) / offsetSize) return false;

  std::uint64_t budget = 4 * static_cast<std::uint64_t>(size) + 1024;
  std::vector<std::pair<std::uint64_t, int>> pending{{top, 0}};
  while (!pending.empty()) {
    auto [index, depth] = pending.back();
    pending.pop_back();
    if (depth > kMaxDepth || budget-- == 0) return false;
    const std::uint64_t at = bigEndian(p + table + index * offsetSize, offsetSize);
    if (at < 8 || at >= end) return false;
    const std::uint8_t marker = p[at];
    const unsigned type = marker >> 4;
    std::uint64_t length = marker & 0x0F;
    std::uint64_t body = at + 1;
    // Lengths of 15 and more follow the marker as an integer object.
    if (length == 0x0F && (type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD)) {
      if (body >= end || (p[body] >> 4) != 0x1 || (p[body] & 0x0F) > 3) return false;
      const std::size_t bytes = std::size_t{1} << (p[body] & 0x0F);
      if (bytes > end - body - 1) return false;
      length = bigEndian(p + body + 1, bytes);
      body += 1 + bytes;
    }
    const std::uint64_t room = end - body;
    switch (type) {
      case 0x5:  // ASCII text
        if (length > room || std::memchr(p + body, 0, length)) return false;
        break;
      case 0x6:  // UTF-16 text
        if (length > room / 2) return false;
        for (std::uint64_t k = 0; k < length; ++k) {
          if (p[body + 2 * k] == 0 && p[body + 2 * k + 1] == 0) return false;
        }
        break;
      case 0xA:  // array
      case 0xC:  // set
      case 0xD: {  // dictionary: the keys' references, then the values'
        if (length > room / refSize) return false;
        const std::uint64_t refs = type == 0xD ? 2 * length : length;
        if (refs > room / refSize) return false;
        for (std::uint64_t k = 0; k < refs; ++k) {
          const std::uint64_t child = bigEndian(p + body + k * refSize, refSize);
          if (child >= count) return false;
          pending.emplace_back(child, depth + 1);
        }
        break;
      }
      default: break;  // numbers, dates, data, booleans: libplist checks their sizes
    }
  }
  return true;
}

std::optional<Value> parse(const char* data, std::size_t size) {
  if (size == 0 || size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(size);
  const bool safe = plist_is_binary(data, length) ? binaryIsSafe(reinterpret_cast<const std::uint8_t*>(data), size)
                                                  : xmlIsSafe(std::string_view(data, size));
  if (!safe) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(data, length, &root);
  if (!root) return std::nullopt;
  PlistPtr holder(root);
  return fromNode(root, 0);
}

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
    log("stored file " + path + " does not read; kept as " + aside);
  } else {
    log("stored file " + path + " does not read and could not be kept as " + aside + ": " + std::strerror(errno));
  }
}

// Whether bytes that do not parse were meant as a property list: the binary
// signature, or XML whose first element is (or, cut short, may be) a plist.
// A picture, or an XML file of another kind such as SVG, is not one.
bool meantAsPropertyList(const Bytes& bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (s.starts_with("bplist")) return true;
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

std::string toXml(const Value& v) {
  PlistPtr node(toNode(v, 0));
  if (!node) return "";
  char* xml = nullptr;
  std::uint32_t len = 0;
  plist_to_xml(node.get(), &xml, &len);
  std::string out = xml ? std::string(xml, len) : std::string();
  if (xml) plist_to_xml_free(xml);
  return out;
}

std::optional<Value> fromData(const Bytes& data) {
  return parse(reinterpret_cast<const char*>(data.data()), data.size());
}

std::optional<Value> fromData(const std::string& data) { return parse(data.data(), data.size()); }

bool writeFile(const std::string& path, const Value& v) {
  std::string xml = toXml(v);
  if (xml.empty()) return false;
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

std::optional<Value> readStoredDictionary(const std::string& path) {
  Bytes bytes;
  FileIdentity identity;
  switch (readWhole(path, kMaxFileBytes, bytes, identity)) {
    case ReadState::Missing: return std::nullopt;
    case ReadState::Unreadable: break;
    case ReadState::Read: {
      auto v = fromData(bytes);
      if (v && v->isDictionary()) return v;
      break;
    }
  }
  setAside(path, identity);
  return std::nullopt;
}

}  // namespace plist

bool writeFileAtomically(const std::string& path, const Bytes& data) {
  if (path.empty() || path.back() == '/') return false;
  // The temporary file sits beside the target, so the rename stays within
  // one file system and replaces the old file in one step.
  std::string tmpl = path + std::string(kTemporaryMark) + std::string(kTemporaryLetters, 'X');
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  // mkstemp creates 0600; stored files get the usual permissions.
  ok = ok && ::fchmod(fd, 0644) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmpl.c_str());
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
