#pragma once
// The advertising banner, as a stand-in: it has the banner's interface
// (frame, ad unit identifier, root screen, load a request) and draws a plain
// placeholder. It makes no network call and shows no advertisement.
//
// The banner covers the whole frame its screen gives it, in its own colours;
// the ad itself, of the service's ad size, stands centred within it, so no
// band of the screen behind shows beside a narrower ad.
//
// Thread-safety: main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/View.h"

namespace ui {

class ViewController;

// The banner sizes of the advertising service, in points.
constexpr Size kAdSizeBanner{320, 50};
constexpr Size kAdSizeLeaderboard{728, 90};

// What a load asks for; the stand-in reads nothing of it.
struct AdRequest {
  static AdRequest request() { return {}; }
  bool testing = false;
};

class BannerView : public View {
 public:
  explicit BannerView(Rect frame = {});

  const std::string& adUnitID() const { return adUnitID_; }
  void setAdUnitID(std::string id) { adUnitID_ = std::move(id); }
  // The screen the banner reports to (held weakly).
  std::shared_ptr<ViewController> rootViewController() const { return root_.lock(); }
  void setRootViewController(const std::shared_ptr<ViewController>& vc) { root_ = vc; }

  // The size of the ad shown (none set: the whole bounds).
  Size adSize() const { return adSize_; }
  void setAdSize(Size size);
  // Where the ad stands in the bounds: its size (no larger than the bounds),
  // centred across, the bounds' height.
  Rect adFrame() const;

  void loadRequest(const AdRequest& request);
  // How many loads were asked for (tests see refreshes this way).
  int loadCount() const { return loads_; }

  void draw(GraphicsContext& context, const Rect& dirty) override;

 private:
  std::string adUnitID_;
  std::weak_ptr<ViewController> root_;
  int loads_ = 0;
  Size adSize_;
};

}  // namespace ui
