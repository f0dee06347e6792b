/*
 * Implements the layout elements. Only the column computes sizes; a row reuses it through
 * transposed elements, and margins and transposition just reshape one child's size and bounds.
 * Columns and margins wrap every child in a CachedElement, so repeated setBounds calls reuse the
 * first preferred sizes. Sums and offsets are done in 64 bits and clamped back to 32 by saturated.
 */
#include "windows/layout.h"

#include <algorithm>
#include <limits>

namespace fero {

namespace {

// Clamps to the int32 range, so 2000000000 + 2000000000 gives 2147483647 rather than a wrapped
// negative number.
std::int32_t saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

SizeSpec CachedElement::preferredSize() {
  // The cache is filled on the first call and never cleared here, so a child whose preferred size
  // changes later keeps reporting the first value.
  if (!size_) size_ = child_->preferredSize();
  return *size_;
}

MarginElement::MarginElement(LayoutElementPtr child, std::int32_t left, std::int32_t right, std::int32_t top,
                             std::int32_t bottom)
    : child_(std::make_shared<CachedElement>(std::move(child))), left_(left), right_(right), top_(top), bottom_(bottom) {}

SizeSpec MarginElement::preferredSize() {
  SizeSpec size = child_->preferredSize();
  size.width = saturated(std::int64_t{size.width} + left_ + right_);
  size.height = saturated(std::int64_t{size.height} + top_ + bottom_);
  return size;
}

void MarginElement::setBounds(const Bounds& bounds) {
  // Shrinks by the insets and shifts by left and top: margins 8 and 6 in {200, 100, 5, 5} place
  // the child at {184, 88, 13, 11}.
  child_->setBounds(Bounds{saturated(std::int64_t{bounds.width} - left_ - right_),
                           saturated(std::int64_t{bounds.height} - top_ - bottom_), saturated(std::int64_t{bounds.x} + left_),
                           saturated(std::int64_t{bounds.y} + top_)});
}

void ColumnElement::add(LayoutElementPtr child) { children_.push_back(std::make_shared<CachedElement>(std::move(child))); }

SizeSpec ColumnElement::preferredSize() {
  SizeSpec result;
  std::int64_t height = 0;
  for (const auto& child : children_) {
    SizeSpec size = child->preferredSize();
    result.width = std::max(result.width, size.width);
    height += size.height;
    result.fill = result.fill || size.fill;
    result.stretch = result.stretch || size.stretch;
  }
  result.height = saturated(height);
  return result;
}

void ColumnElement::setBounds(const Bounds& bounds) {
  std::int64_t sum = 0;
  std::int64_t stretching = 0;
  for (const auto& child : children_) {
    SizeSpec size = child->preferredSize();
    sum += size.height;
    if (size.stretch) ++stretching;
  }
  // Children shrink in proportion when the column is short. The arithmetic is in integers: the
  // x87 unit of 32-bit builds keeps a floating-point product at a higher precision than other
  // builds, so a truncated height would differ by a pixel between builds.
  const bool shrink = bounds.height < sum;
  std::int64_t extra = 0;
  // Spare height is split by integer division: 11 spare pixels among 2 stretching children give 5
  // each, and the leftover pixel stays below the last child.
  if (!shrink && stretching > 0) extra = (bounds.height - sum) / stretching;
  std::int64_t y = bounds.y;
  for (const auto& child : children_) {
    SizeSpec size = child->preferredSize();
    // When shrinking, each child gets preferred * available / sum in int64, which cannot overflow
    // for int32 inputs: 20 and 150 in 85 become 10 and 75. The sum > 0 test avoids dividing by
    // zero.
    std::int64_t shrunk = !shrink ? size.height : sum > 0 ? size.height * std::int64_t{bounds.height} / sum : 0;
    std::int32_t height = saturated(shrunk + (size.stretch ? extra : 0));
    std::int32_t width = size.fill ? bounds.width : std::min(bounds.width, size.width);
    child->setBounds(Bounds{width, height, bounds.x, saturated(y)});
    y += height;
  }
}

SizeSpec TransposedElement::preferredSize() {
  SizeSpec size = child_->preferredSize();
  return SizeSpec{size.height, size.width, size.stretch, size.fill};
}

void TransposedElement::setBounds(const Bounds& bounds) {
  child_->setBounds(Bounds{bounds.height, bounds.width, bounds.y, bounds.x});
}

// outer_ is built from inner_, so inner_ must stay declared before outer_ in the class for member
// initialization order to hold.
RowElement::RowElement()
    : inner_(std::make_shared<ColumnElement>()), outer_(std::make_shared<TransposedElement>(inner_)) {}

// Each child is transposed so its width becomes its length down the inner column; the outer
// transposition turns the column back into a row.
void RowElement::add(LayoutElementPtr child) { inner_->add(std::make_shared<TransposedElement>(std::move(child))); }

void RowElement::addSpacer(std::int32_t width, bool stretch) {
  // The spacer goes in untransposed, so its height here is the row's width and its stretch flag
  // applies along the row.
  inner_->add(std::make_shared<SpacerElement>(SizeSpec{0, width, false, stretch}));
}

void addChild(ColumnElement& column, LayoutElementPtr child) { column.add(std::move(child)); }
void addChild(RowElement& row, LayoutElementPtr child) { row.add(std::move(child)); }
void addSpacer(ColumnElement& column, std::int32_t height, bool stretch) {
  column.add(std::make_shared<SpacerElement>(SizeSpec{0, height, false, stretch}));
}
void addSpacer(RowElement& row, std::int32_t width, bool stretch) { row.addSpacer(width, stretch); }

bool enforceMinimumSize(int edge, WindowRect& rect, std::int32_t minWidth, std::int32_t minHeight) {
  bool below = false;
  // Widths are compared in 64 bits. Only a side that the drag edge moves is pulled back, so a drag
  // at kEdgeTop on a too-narrow rect returns true without changing it.
  if (std::int64_t{rect.right} - rect.left < minWidth) {
    below = true;
    if (edge == kEdgeLeft || edge == kEdgeTopLeft || edge == kEdgeBottomLeft) {
      rect.left = saturated(std::int64_t{rect.right} - minWidth);
    } else if (edge == kEdgeRight || edge == kEdgeTopRight || edge == kEdgeBottomRight) {
      rect.right = saturated(std::int64_t{rect.left} + minWidth);
    }
  }
  if (std::int64_t{rect.bottom} - rect.top < minHeight) {
    below = true;
    if (edge == kEdgeTop || edge == kEdgeTopLeft || edge == kEdgeTopRight) {
      rect.top = saturated(std::int64_t{rect.bottom} - minHeight);
    } else if (edge == kEdgeBottom || edge == kEdgeBottomLeft || edge == kEdgeBottomRight) {
      rect.bottom = saturated(std::int64_t{rect.top} + minHeight);
    }
  }
  return below;
}

}  // namespace fero
