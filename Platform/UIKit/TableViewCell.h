#pragma once
// A row of a table: a content view for the row's own subviews, an optional
// text label, detail label and picture made on first use, an accessory at the
// right end (disclosure chevron, checkmark, or a view of the caller's), and
// the highlighted and selected looks.
//
// Highlighting and selecting also highlight the labels and picture views
// of the row (in the content view or on the cell itself), as rows show white
// text on the selection colour.
// Subclasses that colour their own text override setHighlighted/setSelected
// and call these first.
//
// Views put on the cell itself lie over the content view. In a grouped table
// the cell's bounds start at the row's inset (see TableView.h).
//
// Thread-safety: main thread only.

#include <memory>
#include <string>

#include "Platform/UIKit/ImageView.h"
#include "Platform/UIKit/Label.h"
#include "Platform/UIKit/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };

class TableViewCell : public View {
 public:
  TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
  explicit TableViewCell(std::string reuseIdentifier = "")
      : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
  ~TableViewCell() override;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }

  // The cell's own subviews go in here.
  std::shared_ptr<View> contentView();
  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();

  TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(TableViewCellAccessoryType type);
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> view);

  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; setNeedsDisplay(); }

  // Drawn behind the content view, in place of the background colour.
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  // Drawn behind the content view while highlighted or selected.
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> view);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, Animated animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, Animated animated);

  // Called when the table hands the cell out again for its identifier.
  virtual void prepareForReuse() {}

  // The table's separator line along the bottom (clear: none).
  void setSeparatorColor(const Color& c) { separatorColor_ = c; setNeedsDisplay(); }

  void layoutSubviews() override;
  void didMoveToSuperview() override { attachContent(); }
  void draw(GraphicsContext& context, const Rect& dirty) override;

  // Width kept free at the right for an accessory.
  static constexpr double kAccessoryWidth = 30;

 private:
  // A view cannot take subviews while it is being made (it is not yet held
  // by a shared_ptr), so the content view joins on first use.
  void attachContent();
  void applyHighlightToContent(bool on);
  void updateSelectionLook();

  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
  std::shared_ptr<View> accessoryView_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
  Color separatorColor_ = Color::clearColor();
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace ui
