// scrape: runs one page request of the reader against a site and prints the
// reply as JSON (an object of string arrays, or null) on standard output.
//
//   scrape [--root URL] [--more-app URL] [--info URL] [--flag URL]
//          [--keyword-area ID] [--timeout SECONDS] KIND [ARGS]
//   KIND: top | update [PATH] | category N PAGE | detail PATH | chapter PATH |
//         search TEXT | flag | info | moreapp
//
// It goes through the real request tables, engine, queue and notifications.
// Addresses not given come from the defaults file (its blog pages moved to
// the --root site when they lie on the shipped one); the user's own settings
// are neither read nor written. Exit status: 0 with a reply, 1 when the site
// cannot be reached, 2 for a bad argument, 3 when no reply came in time.

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/ABC.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/HttpClient.h"
#include "Src/Site/GrabbleData.h"
#include "Tools/ToolArgs/ToolArgs.h"

namespace {

using foundation::Value;

// A settings store of the probe's own, in a folder removed at the end.
std::string g_settingsFolder;

// The shared services live to the end of the process with their worker
// threads; leave without tearing anything down under them.
[[noreturn]] void finish(int status) {
  std::error_code ec;
  if (!g_settingsFolder.empty()) std::filesystem::remove_all(g_settingsFolder, ec);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

// A site that cannot be reached, or a probe that cannot run.
constexpr int kFailed = 1;
constexpr int kBadArgument = 2;
constexpr int kNoReply = 3;

[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "scrape: %s\n", message.c_str());
  finish(status);
}

const char* kUsage =
    "usage: scrape [--root URL] [--more-app URL] [--info URL] [--flag URL] [--keyword-area ID] "
    "[--timeout SECONDS] top|update [PATH]|category N PAGE|detail PATH|chapter PATH|search TEXT|flag|info|moreapp";

bool parseInt(const std::string& text, int* out) {
  if (text.empty() || text.size() > 9) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  *out = std::stoi(text);
  return true;
}

bool isHttpAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

nlohmann::json toJson(const Value& v) {
  if (v.isDictionary()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : v.dictionary()) out[key] = toJson(value);
    return out;
  }
  if (v.isArray()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : v.array()) out.push_back(toJson(item));
    return out;
  }
  if (v.isNil()) return nullptr;
  return v.stringValue();
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  std::vector<std::string> args;
  const std::map<std::string, std::string> optionKeys = {
      {"--root", "siteRoot"},      {"--more-app", "blogMoreAppUrl"}, {"--info", "blogInfoUrl"},
      {"--flag", "blogFlagUrl"},   {"--keyword-area", "blogKeywordAreaId"}, {"--timeout", ""},
  };
  const toolargs::Tool me{"scrape", kUsage};
  toolargs::answerHelp(me, argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0 && args.empty()) {
      if (!optionKeys.count(a)) toolargs::refuse(me, "unknown option \"" + a + "\"");
      const char* value = toolargs::takeValue(argc, argv, i);
      if (!value) toolargs::refuse(me, a + " expects a value");
      options[a] = value;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) toolargs::refuse(me, "no KIND given; " + std::string(kUsage));
  const double timeout =
      options.count("--timeout") ? static_cast<double>(toolargs::wholeNumber(me, "--timeout", options["--timeout"].c_str(), 1, 3600))
                                 : 30;

  foundation::RunLoop::main().setMainThread();
  char folder[] = "/tmp/scrape-XXXXXX";
  if (!mkdtemp(folder)) fail(kFailed, "cannot make a temporary folder");
  g_settingsFolder = folder;
  auto& defaults = foundation::UserDefaults::standard();
  defaults.openAtPath(g_settingsFolder + "/settings.plist");
  // The shipped site root, before the options replace it.
  const std::string shippedRoot = defaults.stringForKey("siteRoot");
  foundation::Dictionary given;
  for (const auto& [option, value] : options) {
    if (!optionKeys.at(option).empty()) given[optionKeys.at(option)] = Value(value);
  }
  // Registered, not stored: nothing is written anywhere.
  defaults.registerDefaults(given);

  std::string root = defaults.stringForKey("siteRoot");
  if (!isHttpAddress(root)) fail(kBadArgument, "no http(s) site root: give --root URL");
  if (root.back() != '/') root += '/';
  defaults.registerDefaults({{"siteRoot", Value(root)}});
  // The shipped blog addresses lie on the shipped site; a site given on the
  // command line serves them in the same place unless they are given too.
  if (options.count("--root") && !shippedRoot.empty()) {
    for (const char* key : {"blogMoreAppUrl", "blogInfoUrl", "blogFlagUrl"}) {
      std::string address = defaults.stringForKey(key);
      if (!given.count(key) && address.rfind(shippedRoot, 0) == 0) {
        defaults.registerDefaults({{key, Value(root + address.substr(shippedRoot.size()))}});
      }
    }
  }
  auto address = [&](const std::string& path) { return isHttpAddress(path) ? path : root + path; };

  // The utility object first, on the main thread, as the program does.
  auto abc = ABC::sharedABC();
  GrabbleData& data = *GrabbleData::sharedGrabbleData();

  const std::string& kind = args[0];
  auto needArgs = [&](std::size_t n) {
    if (args.size() != n + 1) fail(kBadArgument, kind + " takes " + std::to_string(n) + " argument(s)");
  };
  std::string replyName;
  std::string fetched;  // the address whose reachability explains a nil reply
  std::function<void()> send;
  if (kind == "top") {
    needArgs(0);
    fetched = root + "top/";
    replyName = "getComicTopData:";
    send = [&] { data.getDataOfComicTop(); };
  } else if (kind == "update") {
    if (args.size() > 2) fail(kBadArgument, "update takes at most one argument");
    fetched = address(args.size() == 2 ? args[1] : "comicupdate/");
    std::string isNew = args.size() == 2 ? "0" : "1";
    replyName = "getComicUpdateData:" + fetched;
    send = [&, isNew] { data.getDataOfComicUpdate(fetched, isNew); };
  } else if (kind == "category") {
    needArgs(2);
    int category = 0, page = 0;
    if (!parseInt(args[1], &category) || !parseInt(args[2], &page)) fail(kBadArgument, "category takes two numbers");
    auto path = GrabbleData::categoryPath(category, page);
    if (!path) fail(kBadArgument, "category index outside 0 to 11");
    if (page < 0) fail(kBadArgument, "pages count from 0");
    fetched = root + *path;
    replyName = "getComicData:" + std::to_string(category) + "," + std::to_string(page);
    send = [&data, category, page] { data.getDataOfComicListForCategory(category, page); };
  } else if (kind == "detail" || kind == "chapter") {
    needArgs(1);
    fetched = address(args[1]);
    if (kind == "detail") {
      replyName = "getChapterData:" + fetched;
      send = [&] { data.getDataOfChapter(fetched); };
    } else {
      replyName = "getComicUrlsData:" + fetched;
      send = [&] { data.getDataOfComicUrls(fetched, "", "0"); };
    }
  } else if (kind == "search") {
    needArgs(1);
    net::HttpRequest request;
    request.url = root + "comic/s.aspx";
    request.method = "POST";
    std::string body = "tbSTxt=" + net::formEncode(args[1]);
    request.body.assign(body.begin(), body.end());
    net::HttpResponse response = net::HttpClient::shared().sendSynchronous(request);
    if (!response.ok()) fail(kFailed, "cannot reach " + request.url + ": " + response.errorMessage);
    replyName = "parseSearchData";
    foundation::Bytes page = response.body;
    send = [&data, page] { data.parseSerchData(page); };
  } else if (kind == "flag" || kind == "info" || kind == "moreapp") {
    needArgs(0);
    const char* key = kind == "flag" ? "blogFlagUrl" : kind == "info" ? "blogInfoUrl" : "blogMoreAppUrl";
    fetched = defaults.stringForKey(key);
    if (!isHttpAddress(fetched)) fail(kBadArgument, std::string("no http(s) address for ") + kind);
    if (defaults.stringForKey("blogKeywordAreaId").empty()) fail(kBadArgument, "no keyword-area id: give --keyword-area ID");
    replyName = kind == "flag" ? "getMyFlag" : kind == "info" ? "getMyInfo" : "getMoreApp";
    send = [&data, kind] {
      if (kind == "flag") data.getMyFlag();
      else if (kind == "info") data.getMyInfo();
      else data.getMoreApp();
    };
  } else {
    fail(kBadArgument, "unknown kind " + kind + "; " + kUsage);
  }

  // The reply comes on the engine's worker thread.
  std::mutex mutex;
  std::atomic<bool> arrived{false};
  Value reply;
  auto token = std::make_shared<int>(0);
  foundation::NotificationCenter::defaultCenter().addObserver(token, replyName, [&](const foundation::Notification& n) {
    std::lock_guard<std::mutex> lock(mutex);
    if (arrived) return;
    reply = n.object;
    arrived = true;
  });
  send();
  if (!foundation::RunLoop::main().runUntil([&] { return arrived.load(); }, timeout)) {
    fail(kNoReply, "no reply within " + std::to_string(static_cast<int>(timeout)) + " s");
  }
  foundation::NotificationCenter::defaultCenter().removeObserver(token.get());

  Value result;
  {
    std::lock_guard<std::mutex> lock(mutex);
    result = reply;
  }
  // An error page reached the site: only a failed connection is "cannot reach".
  if (result.isNil() && !fetched.empty() && !net::HttpClient::shared().get(fetched).ok()) {
    fail(kFailed, "cannot reach " + fetched);
  }
  std::cout << toJson(result).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::cout.flush();
  finish(0);
}
