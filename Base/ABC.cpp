// The utility object itself: creation, the synchronous GET behind every page
// and image of the site, the WiFi test, the request queues and small helpers.

#include "Base/ABC.h"

#include <cctype>

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Threads.h"
#include "Platform/Net/Reachability.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Font.h"

using foundation::RunLoop;

std::shared_ptr<ABC> ABC::sharedABC() { return foundation::sharedInstance<ABC>(); }

ABC::ABC() {
  // The image loader's tick lives on the run loop of the thread that makes
  // the object; the launch sequence makes it on the main thread. A first use
  // from elsewhere still gets its timer, handed over to the main thread.
  auto schedule = [this] {
    _loadImageTimer = RunLoop::main().scheduleTimer(0.1, true, [this] { timerLoadImage(); });
  };
  if (RunLoop::isMainThread()) {
    schedule();
  } else {
    RunLoop::main().performOnMain(schedule, false);
  }
}

ABC::~ABC() {
  // Only a test makes and drops an ABC of its own; the shared one lives on.
  // The queued work refers to this object, so it must end first.
  for (auto* q : {&_loadDataQueue, &_loadDataInBackQueue, &_loadImageDataQueue}) {
    q->cancelAllOperations();
    q->waitUntilAllOperationsAreFinished();
  }
  foundation::TimerId id = _loadImageTimer.load();
  if (id != 0 && RunLoop::isMainThread()) RunLoop::main().invalidateTimer(id);
}

std::optional<net::HttpResponse> ABC::fetchSucceeded(const std::optional<std::string>& url, net::Fetch fetch) {
  if (!url) return std::nullopt;
  // The client here shows no activity indicator of its own, so the first
  // fetch has nothing to switch off; the flag is kept for the record.
  if (!isNOFirstLoad.load()) isNOFirstLoad = true;
  net::HttpResponse response = net::HttpClient::shared().get(*url, fetch);
  // An error page is no page of the site: read as one, whatever it holds
  // that matches the tables would become data.
  if (!response.succeeded()) return std::nullopt;
  return response;
}

std::optional<foundation::Bytes> ABC::getDataWithUrl(const std::optional<std::string>& url) {
  std::optional<net::HttpResponse> response = fetchSucceeded(url, net::Fetch::File);
  if (!response) return std::nullopt;
  return std::move(response->body);
}

std::optional<ABC::Page> ABC::getPageWithUrl(const std::optional<std::string>& url) {
  std::optional<net::HttpResponse> response = fetchSucceeded(url, net::Fetch::Page);
  if (!response) return std::nullopt;
  return Page{std::move(response->body), response->charset()};
}

bool ABC::IsEnableWIFI() {
  bool wifi = net::Reachability::isReachableViaWiFi() && !net::Reachability::isReachableViaCellular();
  foundation::log(wifi ? "使用wifi连接 (^_^)" : "未使用wifi (>_<)");
  return wifi;
}

void ABC::willLoadDataWithRequest(std::shared_ptr<LoadRequest> request, int Priority) {
  if (!request) return;
  _loadDataQueue.addOperation([this, request] { loadDataWithRequest(request); }, Priority);
}

void ABC::willLoadDataInBackWithRequest(std::shared_ptr<LoadRequest> request, int Priority) {
  if (!request) return;
  std::string label = request->request.url;
  if (!request->request.body.empty()) {
    label += "::" + std::string(request->request.body.begin(), request->request.body.end());
  }
  if (label.empty()) {
    foundation::log("url为空");
    return;
  }
  _loadDataInBackQueue.addOperation([this, request] { loadDataWithRequest(request); }, Priority);
}

void ABC::loadDataWithRequest(const std::shared_ptr<LoadRequest>& request) {
  if (!request) return;
  const foundation::Value& given = request->request.userInfo.get("name");
  std::string name = given.isString() ? given.string() : request->absoluteUrl();
  request->response = net::HttpClient::shared().sendSynchronous(request->request);
  request->performed = true;
  if (!request->response.ok()) {
    std::lock_guard<std::mutex> lock(_tempRequestMutex);
    _tempRequest = request;
    _tempAlert = alertDescriptionForError(request->response.error);
  }
  foundation::NotificationCenter::defaultCenter().post(name, {}, {}, request);
}

void ABC::downAllLoadData() { _loadDataQueue.lowerPriorities(4); }
void ABC::downAllLoadImageData() { _loadImageDataQueue.lowerPriorities(4); }
void ABC::cancelAllLoadData() { _loadDataQueue.cancelAllOperations(); }
void ABC::cancelAllLoadImageData() { _loadImageDataQueue.cancelAllOperations(); }

float ABC::getTextWidth(const std::string& text, float fontSize) {
  ui::TextSize size = ui::measureText(text, ui::Font::systemFont(fontSize), 2000, 20000,
                                      ui::LineBreak::TruncateTail);
  return static_cast<float>(size.width);
}

void ABC::alertView(ui::AlertView& alert, int clickedButtonAtIndex) {
  if (clickedButtonAtIndex != 1) return;
  if (alert.tag() == 0) foundation::log("新版本");
  if (alert.tag() == 1) foundation::log("重试");
}

ABC::AlertDescription ABC::alertDescriptionForError(net::ErrorKind error) {
  AlertDescription d;
  d.title = "网络提示";
  switch (error) {
    case net::ErrorKind::ConnectionFailed:
      d.message = "网络连接失败,似乎已断开与互联网的连接";
      break;
    case net::ErrorKind::TimedOut:
      d.message = "网络连接超时,网速不给力哦";
      break;
    default:
      d.message = "网络连接异常";
      break;
  }
  d.cancelButtonTitle = "取消";
  d.otherButtonTitles = {"重试"};
  d.tag = 1;
  return d;
}

std::shared_ptr<ABC::LoadRequest> ABC::tempRequest() const {
  std::lock_guard<std::mutex> lock(_tempRequestMutex);
  return _tempRequest;
}

ABC::AlertDescription ABC::tempAlert() const {
  std::lock_guard<std::mutex> lock(_tempRequestMutex);
  return _tempAlert;
}

std::string ABC::dateWithTimeInterval(double secondsSince2001, const std::string& Format) {
  return foundation::formatDate(foundation::Date{secondsSince2001}, Format);
}

namespace {
// Reads leading hexadecimal digits the way a hex scanner does: stops at the
// first character that is not one.
int hexPair(char a, char b) {
  int value = 0;
  for (char c : {a, b}) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = value * 16 + d;
  }
  return value;
}

std::string mailtoEncode(const std::string& text) { return net::percentEncode(text); }
}  // namespace

ui::Color ABC::getUIColor(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return ui::Color::blackColor();
  return ui::Color::rgba(hexPair(text[1], text[2]) / 255.0, hexPair(text[3], text[4]) / 255.0,
                         hexPair(text[5], text[6]) / 255.0, 1);
}

void ABC::sendMail(const std::shared_ptr<void>& presenter, const std::string& Subject,
                   const std::string& Body, const std::string& AttachPath) {
  std::string url = "mailto:feedback@example.com?cc=support@example.com&subject=" +
                    mailtoEncode(Subject.empty() ? "意见反馈" : Subject) +
                    "&body=" + mailtoEncode(Body);
  bool opened = RunLoop::isMainThread() && ui::Application::shared().openURL(url);
  foundation::logf("sendMail: %s %s", opened ? "opened" : "cannot open", url.c_str());
}
