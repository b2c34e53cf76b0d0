/*
 * Builds a grid of covers, names and tap buttons in one pass and reports taps by index.
 * initWithFrame() makes the view and then its scrolling panel; addViewInScrollWithpicUrls() fills
 * the panel from lists that run in parallel, so index i means the same comic in each and becomes
 * the button's tag. touchPicBtn() passes that tag to the delegate. The measures fixed in the
 * constructor feed both the cell positions and the scroll height, so the two calculations must
 * stay in step.
 */
#include "Src/Tabs/PictureButtonScrollView.h"

#include <algorithm>
#include <string>

#include "Base/ABC.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/Screen.h"

// The column count is kept at 1 or more because the layout divides by it. On a phone a cover 65
// wide is 65 * 3.4 / 3 = 73.7 high, and a cell is 73.7 + 3 + 40 = 116.7 high.
PictureButtonScrollView::PictureButtonScrollView(ui::Rect frame, int hPicNum)
    // A grid needs a column; the screen asks for 3 or 4.
    : ui::View(frame), horizontalNum_(std::max(1, hPicNum)) {
  const bool pad = ui::Device::current().isPad();
  cellWidth_ = pad ? 185 : 100;
  picWidth_ = pad ? 135 : 65;
  cellVSpace_ = pad ? 20 : 10;
  labelHeight_ = pad ? 65 : 40;
  sideInset_ = pad ? 35 : 10;
  topInset_ = pad ? 20 : 10;
}

// The panel is built after make() because buildPanel() calls shared_from_this(), which throws
// while no shared_ptr owns the view yet.
std::shared_ptr<PictureButtonScrollView> PictureButtonScrollView::initWithFrame(ui::Rect frame, int andHPicNum) {
  auto grid = ui::View::make<PictureButtonScrollView>(frame, andHPicNum);
  grid->buildPanel();
  return grid;
}

PictureButtonScrollView::~PictureButtonScrollView() {
  if (baseScrollView_) baseScrollView_->removeFromSuperview();
  baseScrollView_.reset();
  foundation::log("删除 PictureButtonScrollView");
}

void PictureButtonScrollView::buildPanel() {
  const ui::Rect f = frame();
  baseScrollView_ = ui::View::make<ui::ScrollView>(ui::Rect{5, 5, f.width() - 10, f.height() - 10});
  baseScrollView_->setBackgroundColor(ui::Color::rgb255(90, 143, 193));
  baseScrollView_->setCornerRadius(7);
  baseScrollView_->setContentSize(baseScrollView_->bounds().size);
  baseScrollView_->setShowsHorizontalScrollIndicator(false);
  baseScrollView_->setShowsVerticalScrollIndicator(true);
  baseScrollView_->setScrollsToTop(false);
  baseScrollView_->setDelegate(std::dynamic_pointer_cast<PictureButtonScrollView>(shared_from_this()));
  addSubview(baseScrollView_);
}

void PictureButtonScrollView::addViewInScrollWithpicUrls(const foundation::Value& picUrls,
                                                         const foundation::Value& labelStrings,
                                                         const foundation::Value& moreLabelString) {
  // Two empty arrays pass this test and leave a panel without cells.
  if (!picUrls.isArray() || !labelStrings.isArray() || picUrls.count() != labelStrings.count()) {
    foundation::log("---quilm---:warning! PictureButtonScrollView, picUrls != labelStrings or is empty.");
    return;
  }
  const std::string siteRoot = foundation::UserDefaults::standard().stringForKey("siteRoot");
  // Example: a phone view 320 wide has a panel 310 wide; with 3 columns the gap is (310 - 20 -
  // 300) / 2 = -5, so cells start 95 apart and 30 points stay free between covers.
  const double sw = baseScrollView_->bounds().width();
  const int n = horizontalNum_;
  // The gap may be negative: on a phone in portrait the cells overlap, the
  // covers inside them do not.
  const double gap = n > 1 ? (sw - 2 * sideInset_ - n * cellWidth_) / (n - 1) : 0;
  const double ph = picHeight();
  const double ch = cellHeight();
  auto abc = ABC::sharedABC();
  std::weak_ptr<View> weakSelf = weak_from_this();

  const std::size_t count = picUrls.count();
  for (std::size_t i = 0; i < count; ++i) {
    // Cells fill row by row: with 3 columns, index 7 lands in row 2, column 1, both counted from
    // 0.
    const int row = static_cast<int>(i) / n;
    const int column = static_cast<int>(i) % n;
    const double x = sideInset_ + column * (cellWidth_ + gap);
    const double y = topInset_ + row * (ch + cellVSpace_);

    auto cover = ui::View::make<ui::ImageView>(ui::Rect{x + (cellWidth_ - picWidth_) / 2, y, picWidth_, ph});
    cover->setClipsToBounds(true);
    cover->setCornerRadius(5);
    cover->setContentMode(ui::ContentMode::ScaleToFill);
    auto picture = ui::View::make<ui::ImageView>(cover->bounds());
    picture->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    cover->addSubview(picture);
    const std::string address = siteRoot + picUrls.at(i).stringValue();
    if (ABC::fileExistsWithName(address)) {
      picture->setContentMode(ui::ContentMode::AspectFill);
      abc->showCachedImage(picture, address);
    } else {
      abc->loadImage({picture, address, {}}, false);
    }

    // The 7 points taken off each side keep neighbouring buttons apart even when the cells
    // overlap: at a spacing of 95 the 86-wide buttons leave 9 between them.
    auto button = ui::View::make<ui::Button>(ui::Rect{x + 7, y, cellWidth_ - 14, ch});
    button->setBackgroundColor(ui::Color::clearColor());
    button->setTag(static_cast<int>(i));
    // Held weakly, since a button whose own action owned it would never be freed.
    std::weak_ptr<View> weakButton = button;
    button->addTarget(
        weakSelf,
        [weakSelf, weakButton] {
          auto self = std::static_pointer_cast<PictureButtonScrollView>(weakSelf.lock());
          auto b = std::static_pointer_cast<ui::Button>(weakButton.lock());
          if (self && b) self->touchPicBtn(*b);
        },
        ui::ControlEventTouchUpInside);

    auto name = ui::View::make<ui::Label>(
        ui::Rect{x + 7, y + ph + picLabelVSpace_, cellWidth_ - 14.0, static_cast<double>(labelHeight_)});
    name->setLineBreakMode(ui::LineBreak::WordWrap);
    name->setNumberOfLines(0);
    name->setBackgroundColor(ui::Color::clearColor());
    name->setTextColor(ui::Color::rgb255(155, 39, 51));
    name->setFont(ui::Font::systemFont(12));
    name->setTextAlignment(ui::TextAlignment::Center);
    std::string text = labelStrings.at(i).stringValue();
    if (moreLabelString.isArray() && i < moreLabelString.count()) text += moreLabelString.at(i).stringValue();
    name->setText(text);

    baseScrollView_->addSubview(cover);
    baseScrollView_->addSubview(button);
    baseScrollView_->addSubview(name);
  }

  // Rounds up: 7 covers in 3 columns give 6 / 3 + 1 = 3 rows. Zero is handled apart because count
  // - 1 is unsigned and would wrap round.
  const int rows = count == 0 ? 1 : static_cast<int>(count - 1) / n + 1;
  const double total = rows * ch + (rows - 1) * cellVSpace_ + 2 * topInset_;
  const ui::Size panel = baseScrollView_->bounds().size;
  // The content is never made smaller than the panel.
  baseScrollView_->setContentSize(total <= panel.height ? panel : ui::Size{panel.width, total});
}

// The tag is the index into the lists given to addViewInScrollWithpicUrls(); with the delegate
// gone, the tap is ignored.
void PictureButtonScrollView::touchPicBtn(ui::Button& button) {
  if (auto d = delegate()) d->pictureButtonScrollView(*this, button.tag());
}
