#pragma once
// The shared utility object: synchronous HTTP GET, the request queues, the
// file cache and MD5 names, the HTML cutter and HTML-to-text, the
// announcement feed and the lazy image loader.
//
// Each duty lives in a file of its own (ABC.cpp, ABCFileCache.cpp,
// ABCHtml.cpp, ABCFeed.cpp, ABCImageLoader.cpp); this header gathers them.
// Threading is stated per section.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Net/HttpClient.h"

class ABC : public std::enable_shared_from_this<ABC> {
 public:
  static std::shared_ptr<ABC> sharedABC();

  // ---- HTTP fetch and request queues ---------------------------------------

  // ---- File cache and MD5 names ----------------------------------------------

  // ---- HTML cutter and HTML-to-text ------------------------------------------

  // ---- Announcement feed -------------------------------------------------------

  // ---- Lazy image loader -------------------------------------------------------

 private:
  // ---- fields: HTTP fetch and request queues -----------------------------------

  // ---- fields: lazy image loader -----------------------------------------------
};
