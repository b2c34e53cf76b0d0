/*
 * Works out the program's folders from environment variables and remembers each one under a shared
 * mutex. The first request fills a slot, trying to create the folder on disk for the three XDG
 * ones, and later requests return the stored path. A changed variable therefore has no effect
 * until reset empties the slots.
 */
#include "Platform/Foundation/Folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace foundation::folders {
namespace {

constexpr const char* kAppFolder = "comic-reader";

struct Cache {
  std::mutex mutex;
  std::optional<std::string> caches, documents, config, resources;
};

// Allocated once and never freed, so the paths stay usable while static objects are being
// destroyed at exit.
Cache& cache() {
  static auto* c = new Cache;
  return *c;
}

std::string home() {
  const char* h = std::getenv("HOME");
  return (h && *h) ? h : "/tmp";
}

// $VAR/comic-reader, or ~/fallback/comic-reader when the variable is unset or
// not absolute (the XDG rules ignore relative values).
std::string xdgFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  std::string base = (v && v[0] == '/') ? std::string(v) : join(home(), fallback);
  std::string dir = join(base, kAppFolder);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// The caller holds the cache mutex, which is not recursive, so make must not call caches(),
// reset() or another function that locks it.
const std::string& cached(std::optional<std::string>& slot, std::string (*make)()) {
  if (!slot) slot = make();
  return *slot;
}

}  // namespace

std::string caches() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cached(cache().caches, [] { return xdgFolder("XDG_CACHE_HOME", ".cache"); });
}

std::string documents() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cached(cache().documents, [] { return xdgFolder("XDG_DATA_HOME", ".local/share"); });
}

std::string config() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cached(cache().config, [] { return xdgFolder("XDG_CONFIG_HOME", ".config"); });
}

std::string resources() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  return cached(cache().resources, [] {
    const char* v = std::getenv("COMIC_RESOURCE_DIR");
    if (v && *v) return std::string(v);
    std::filesystem::path exe(executablePath());
    // Two levels up from the binary: /opt/app/bin/reader leads to /opt/app/share/comic-reader.
    std::filesystem::path dir = exe.parent_path().parent_path() / "share" / kAppFolder;
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist; on an error the plain path is
    // used.
    auto canonical = std::filesystem::weakly_canonical(dir, ec);
    return (ec ? dir : canonical).string();
  });
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  bool slashEnd = folder.back() == '/';
  bool slashStart = name.front() == '/';
  if (slashEnd && slashStart) return folder + name.substr(1);
  if (slashEnd || slashStart) return folder + name;
  return folder + "/" + name;
}

void reset() {
  std::lock_guard<std::mutex> lock(cache().mutex);
  cache().caches.reset();
  cache().documents.reset();
  cache().config.reset();
  cache().resources.reset();
}

std::string executablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return "";
  // readlink adds no terminator and returns the length, so the buffer is cut to it.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace foundation::folders
