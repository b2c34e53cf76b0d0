#pragma once
// The shared utility object: synchronous HTTP GET, the request queues, the
// file cache and MD5 names, the HTML cutter and HTML-to-text, the
// announcement feed and the lazy image loader.
//
// Each duty lives in a file of its own (ABC.cpp, ABCFileCache.cpp,
// ABCHtml.cpp, ABCFeed.cpp, ABCFeedItems.cpp, ABCImageLoader.cpp); this
// header gathers them.
// Threading is stated per section.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/UIKit/AlertView.h"
#include "Platform/UIKit/Color.h"
#include "Platform/UIKit/ImageView.h"

class ABC : public std::enable_shared_from_this<ABC>, public ui::AlertViewDelegate {
 public:
  static std::shared_ptr<ABC> sharedABC();

  // ---- HTTP fetch and request queues ---------------------------------------
  //
  // sharedABC() is first called on the main thread by the launch sequence:
  // creation schedules the 0.1 s image-loader timer on the main run loop.
  // getDataWithUrl() runs on the calling thread (any thread) and blocks it up
  // to the HTTP client's time-out. The request queues are serial (one request
  // at a time each) and independent of each other and of the scraping
  // engine's queue; each reports on its worker thread by a notification whose
  // sender is the LoadRequest itself (object and user info are nil), so an
  // observer reads the outcome from request->response. _tempRequest is
  // guarded by _tempRequestMutex; everything else here is set once at
  // creation or is thread-safe by itself.

  ABC();
  ~ABC() override;
  ABC(const ABC&) = delete;
  ABC& operator=(const ABC&) = delete;

  // A prepared request of the request queues: what to send and, once
  // performed, what came back. The response is written once, on the queue's
  // worker thread, before the notification is posted.
  struct LoadRequest {
    net::HttpRequest request;  // userInfo "name" (text) names the notification
    net::HttpResponse response;
    bool performed = false;
    const std::string& absoluteUrl() const { return request.url; }
    bool failed() const { return performed && !response.ok(); }
    std::string responseString() const { return response.bodyText(); }
  };

  // The description of an alert the object could raise. The object prepares
  // it for a failed queued request and never shows it.
  struct AlertDescription {
    std::string title;
    std::string message;
    std::string cancelButtonTitle;
    std::vector<std::string> otherButtonTitles;
    int tag = 0;
  };

  // The page, image or configuration bytes at url; nullopt for a nil
  // address, for any client error (no connection, time-out, invalid address)
  // and for an answer with a status other than 2xx (an error page is a failed
  // fetch).
  std::optional<foundation::Bytes> getDataWithUrl(const std::optional<std::string>& url);
  // A page of the site, fetched under the client's page bounds (a server
  // that trickles past the page time, or a page over the page cap, is a
  // failed fetch), with the charset its answer's content type names ("" when
  // none); nullopt as above.
  struct Page {
    foundation::Bytes bytes;
    std::string charset;
  };
  std::optional<Page> getPageWithUrl(const std::optional<std::string>& url);
  // True only when WiFi is reachable and cellular is not; logs the answer.
  bool IsEnableWIFI();

  void willLoadDataWithRequest(std::shared_ptr<LoadRequest> request, int Priority);
  // Refuses (logs "url为空") a request whose address and body are both empty.
  void willLoadDataInBackWithRequest(std::shared_ptr<LoadRequest> request, int Priority);
  // The queued work: perform, keep a failed request, post in every case.
  void loadDataWithRequest(const std::shared_ptr<LoadRequest>& request);
  // Lower every queued (waiting or running) operation's priority by 4, not
  // below -8.
  void downAllLoadData();
  void downAllLoadImageData();
  // Drop the operations that have not started.
  void cancelAllLoadData();
  void cancelAllLoadImageData();
  // Operations waiting or running, and their priorities (running first).
  std::size_t loadDataOperationCount() const { return _loadDataQueue.operationCount(); }
  std::vector<int> loadDataPriorities() const { return _loadDataQueue.priorities(); }
  std::vector<int> loadImageDataPriorities() const { return _loadImageDataQueue.priorities(); }

  // Width of text laid out in the system font of fontSize within a
  // 2000 x 20000 point box, tail truncation. Any thread.
  float getTextWidth(const std::string& text, float fontSize);

  // The delegate of alerts raised by the object: button 1 of tag 0 logs
  // "新版本", of tag 1 logs "重试".
  void alertView(ui::AlertView& alert, int clickedButtonAtIndex);
  void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override { alertView(alert, buttonIndex); }
  static AlertDescription alertDescriptionForError(net::ErrorKind error);
  // The last failed request of the request queues and the alert prepared for
  // it (nullptr / empty until one failed).
  std::shared_ptr<LoadRequest> tempRequest() const;
  AlertDescription tempAlert() const;

  // Facilities nothing of the system calls.
  void sendsms(const std::string& number, const std::string& Message) {}
  void showAlertView(const std::string& message) {}
  // secondsSince2001 formatted with a date pattern, local time.
  std::string dateWithTimeInterval(double secondsSince2001, const std::string& Format);
  // "#RRGGBB" (exactly 7 characters) as a colour, alpha 1; black otherwise.
  ui::Color getUIColor(const std::string& text);
  // No mail composer on this platform: opens a mailto address, which the
  // application object refuses for any scheme but http(s); logs the outcome.
  void sendMail(const std::shared_ptr<void>& presenter, const std::string& Subject,
                const std::string& Body, const std::string& AttachPath);

  // ---- File cache and MD5 names ----------------------------------------------
  //
  // Every file the system keeps lies flat in the Caches folder and is reached
  // by a name. The plain rule serves property lists and cover images: a name
  // with a scheme ("http://", "https://", ...) becomes its MD5 name, other
  // names keep their base and extension. The image rule (the s_ operations)
  // serves chapter pages: always the MD5 name, with the path's own extension
  // only when it is jpg or png. A name never leads out of the Caches folder.
  // Writes are atomic (temporary file, flush, rename). Nil is spelt as an
  // empty text: an empty name gives "", false or nil.
  // Thread-safety: no lock and no state; callers on any thread. Files that
  // several threads change (the progress files) are guarded by FileManager.

  // The MD5 digest of the text's UTF-8 bytes up to the first NUL, as 32
  // upper-case hexadecimal digits.
  static std::string md5(const std::string& text);

  // Plain rule. Reading: a property-list array, else a dictionary, else the
  // raw bytes; a file missing from the Caches folder is looked for among the
  // program's resource files under the same file name.
  static foundation::Value readFromFileWithName(const std::string& name);
  // The same of a file kept as one kind (an array or a dictionary): nil when
  // it is missing or of another kind; a stored file of another kind (damaged,
  // plain text, the other kind) is set aside before anything replaces it.
  static foundation::Value readFromFileWithName(const std::string& name, foundation::Value::Type kind);
  static bool fileExistsWithName(const std::string& name);
  // Arrays and dictionaries go as property lists, bytes as they are; any
  // other value (nil included) is refused.
  static bool writeToFile(const foundation::Value& object, const std::string& name);
  // Only the Caches folder's file; false when it does not exist.
  static bool removeFileWithName(const std::string& name);
  static std::string getFilePathWithUrl(const std::string& name);

  // Image rule; no resource-file fallback. Empty data are not written.
  static bool s_fileExistsWithName(const std::string& name, const std::string& defautlSuffix);
  static bool s_writeToFile(const foundation::Bytes& data, const std::string& name,
                            const std::string& defautlSuffix);
  static bool s_removeFileWithName(const std::string& name, const std::string& defautlSuffix);
  static std::string s_getFilePathWithUrl(const std::string& name, const std::string& defautlSuffix);
  static foundation::Value s_readFromFileWithName(const std::string& name,
                                                  const std::string& defautlSuffix);
  static std::string s_getFilePathWithName(const std::string& name, const std::string& defautlSuffix);
  // jpg, png, JPG or PNG.
  static bool isNormalSuffix(const std::string& suffix);

  // ---- HTML cutter and HTML-to-text ------------------------------------------
  //
  // Regular-expression work on UTF-16 text (ICU), no HTML parser. Stateless;
  // any thread.

  // Appends to rsubString the fragments of html that lie between a start and
  // an end pattern. tags: groups separated by ",,,,", tried in order until one
  // yields; a group is "start,,end1;;end2..." (an empty start means the
  // beginning of the page, an empty end its last character). The start match
  // is part of a fragment, the end match is not.
  static void subHtml(const std::string& html, const std::string& tags,
                      std::vector<std::string>& rsubString);
  // Appends html to rText and turns the whole of rText into plain text:
  // paragraph and line-break tags become blanks and line breaks, other tags
  // go, entities are decoded, non-word characters at both ends are trimmed.
  // With rSrcs, the sources of img tags are appended to it, each followed
  // by ",,".
  static void parseHtml(const std::string& html, std::string& rText, std::string* rSrcs);

  // ---- Announcement feed -------------------------------------------------------
  //
  // getQQKeys() may be called from any thread (the application delegate calls
  // it on the main thread). The reply, "NOTIFICATION_QQ" with an array of
  // {"title", "description"} in feed order (empty when the fetch failed), is
  // posted on the request queue's worker thread. The feed address is the
  // "feedUrl" setting. Feeds are parsed from memory with no network access and
  // no entity loading, and only up to a bounded size.

  // The records of a fetched feed, in feed order; empty when the bytes are
  // not a feed with titles. Pure; any thread.
  static foundation::Array feedItems(const foundation::Bytes& body);
  // Lets the feed request pass the waiting work and queues it at priority 8.
  void getQQKeys();
  // The request queue's report for the feed address: reads and posts.
  void notification_getQQKeys(const foundation::Notification& notification);

  // ---- Lazy image loader -------------------------------------------------------
  //
  // Covers and other pictures not yet in the file cache: a screen hands the
  // loader an image view and an address; the 0.1 s tick looks only at the
  // head of the waiting list, so pictures appear in list order, one download
  // at a time, and an urgent record may jump to the head.
  //
  // A record refers to its view weakly and is dropped unseen when the view
  // went away, when the same view asked for another picture since, or when
  // something else changed the view's picture in the meantime (its row was
  // reused or filled from the cache): a view only ever receives the picture
  // it is still waiting for. So a screen puts its placeholder in the view
  // before it asks, never after. An address containing "gif" plays animated
  // in a view of its own inside the image view. A failed download (no answer, an error status,
  // bytes that are not a picture) stores nothing and drops the records of
  // that address, wherever they stand in the list.
  //
  // Threading: loadImage, cancelAllImgLoad, the tick and the waiting list
  // belong to the main thread; downloads run on _loadImageDataQueue and hand
  // their outcome back to the main thread without waiting.

  struct ImageLoadRecord {
    std::shared_ptr<ui::ImageView> imgView;
    std::string imgSrc;
    // 1: show the whole picture (aspect fit); otherwise fill the view.
    foundation::Value isOrigin;
  };

  void loadImage(const ImageLoadRecord& record, bool IsFirst);
  // Empties the waiting list and drops the downloads not yet started (a
  // running one finishes and stores its file).
  void cancelAllImgLoad();
  // The 0.1 s tick of the image loader, on the main thread.
  void timerLoadImage();
  void willLoadImageDataWithSrc(const std::string& src, int Priority);
  // On the download queue's thread.
  void loadImageDataWithSrc(const std::string& src);
  // A cached picture for a view: read and decoded on the loader's decode
  // queue, never on the main thread, at the pixels the view shows it at (an
  // animated GIF whole, as it plays at its own size), then handed to show on
  // the main thread, unless the view went away or asked for another picture
  // since (this or loadImage). The picture keeps the point size of the file,
  // with fewer pixels. False, with nothing started, when the cache has no
  // file of that address; show may receive null for bytes that do not
  // decode. The one-argument form sets the picture in the view.
  bool showCachedImage(const std::shared_ptr<ui::ImageView>& view, const std::string& address,
                       std::function<void(const std::shared_ptr<ui::Image>&)> show = {});
  // Cached pictures asked for whose decode has not been handed over yet
  // (tests, idle checks). Main thread.
  std::size_t pendingImageDecodeCount() const { return _imageDecodeTokens.size(); }
  // Fit or fill a picture of imageSize into the view (nothing calls it).
  static void imageInImageView(ui::Size imageSize, const std::shared_ptr<ui::ImageView>& imageView);
  // Records waiting, head first (tests and idle checks).
  std::size_t waitingImageLoadCount() const { return _imageViewDics.size(); }
  std::vector<std::string> waitingImageLoadSources() const;

 private:
  // The fetch both entries share: nullopt for no address or an answer that
  // is not a success. Any thread.
  std::optional<net::HttpResponse> fetchSucceeded(const std::optional<std::string>& url, net::Fetch fetch);
  // ---- fields: HTTP fetch and request queues -----------------------------------
  std::atomic<foundation::TimerId> _loadImageTimer{0};  // the 0.1 s image-loader tick
  foundation::OperationQueue _loadDataQueue{"ABC.loadData"};
  foundation::OperationQueue _loadDataInBackQueue{"ABC.loadDataInBack"};
  foundation::OperationQueue _loadImageDataQueue{"ABC.loadImageData"};
  mutable std::mutex _tempRequestMutex;
  std::shared_ptr<LoadRequest> _tempRequest;
  AlertDescription _tempAlert;
  // Two first fetches may come at the same moment from two threads.
  std::atomic<bool> isNOFirstLoad{false};

  // ---- fields: lazy image loader -----------------------------------------------
  struct WaitingImage {
    std::weak_ptr<ui::ImageView> view;
    std::string src;
    foundation::Value isOrigin;
    // What the view showed when it asked; another picture there since means
    // the view no longer waits for this one.
    std::weak_ptr<ui::Image> shownWhenAsked;
    bool hadPicture = false;
    // A record made without a view only brings its file into the cache.
    bool hasView = false;
  };
  friend struct ABCImageDownloadTicket;
  // Main thread: a queued download is over (fetched and stored, failed, or
  // dropped from the queue before it started).
  void imageDownloadEnded(const std::string& src, bool failed);
  void showLoadedImage(const WaitingImage& record, const std::shared_ptr<ui::Image>& image);
  static bool stillWanted(const WaitingImage& record);
  std::deque<WaitingImage> _imageViewDics;             // main thread only
  // The latest cached-picture decode each view asked for; an older one's
  // picture is dropped. Main thread only.
  std::map<const ui::ImageView*, std::uint64_t> _imageDecodeTokens;
  std::uint64_t _nextImageDecodeToken = 0;
  foundation::OperationQueue _decodeImageQueue{"ABC.decodeImage"};
  // The address whose download was queued and has not reported back yet.
  std::string _loadingImageSrc;                        // main thread only
};
