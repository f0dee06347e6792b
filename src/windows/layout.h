// The box-layout engine of the dialogs: elements report the size they would like and are then
// placed into the bounds they get. Sizes are pixels; the dialogs convert dialog units first.
// A row is a column turned on its side, so only the column does arithmetic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fero {

struct SizeSpec {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Takes the whole breadth across its container's direction.
  bool fill = false;
  // Shares the container's spare length along its direction.
  bool stretch = false;
};

// A placement in client coordinates.
struct Bounds {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class LayoutElement {
 public:
  virtual ~LayoutElement() = default;
  virtual SizeSpec preferredSize() = 0;
  virtual void setBounds(const Bounds& bounds) = 0;
};

using LayoutElementPtr = std::shared_ptr<LayoutElement>;

// Moves a control window; the Windows side supplies one that calls MoveWindow.
using ControlPlacer = void (*)(void* window, const Bounds& bounds);

// A dialog control of a fixed preferred size.
class ControlElement : public LayoutElement {
 public:
  ControlElement(void* window, SizeSpec size, ControlPlacer placer) : window_(window), size_(size), placer_(placer) {}
  SizeSpec preferredSize() override { return size_; }
  void setBounds(const Bounds& bounds) override { placer_(window_, bounds); }
  void* window() const { return window_; }

 private:
  void* window_;
  SizeSpec size_;
  ControlPlacer placer_;
};

// Empty space.
class SpacerElement : public LayoutElement {
 public:
  explicit SpacerElement(SizeSpec size) : size_(size) {}
  SizeSpec preferredSize() override { return size_; }
  void setBounds(const Bounds&) override {}

 private:
  SizeSpec size_;
};

// Asks its child for the preferred size once, so that resizing only walks setBounds.
class CachedElement : public LayoutElement {
 public:
  explicit CachedElement(LayoutElementPtr child) : child_(std::move(child)) {}
  SizeSpec preferredSize() override;
  void setBounds(const Bounds& bounds) override { child_->setBounds(bounds); }

 private:
  LayoutElementPtr child_;
  std::optional<SizeSpec> size_;
};

// Insets around one child.
class MarginElement : public LayoutElement {
 public:
  MarginElement(LayoutElementPtr child, std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
  // The same inset left and right, and the same inset top and bottom.
  MarginElement(LayoutElementPtr child, std::int32_t horizontal, std::int32_t vertical)
      : MarginElement(std::move(child), horizontal, horizontal, vertical, vertical) {}
  SizeSpec preferredSize() override;
  void setBounds(const Bounds& bounds) override;

 private:
  std::shared_ptr<CachedElement> child_;
  std::int32_t left_, right_, top_, bottom_;
};

// Children stacked top to bottom. Spare height goes in equal whole pixels to the stretching
// children (what integer division leaves over stays at the bottom); too little height shrinks
// every child in proportion.
class ColumnElement : public LayoutElement {
 public:
  void add(LayoutElementPtr child);
  SizeSpec preferredSize() override;
  void setBounds(const Bounds& bounds) override;

 private:
  std::vector<std::shared_ptr<CachedElement>> children_;
};

// Its child with x and y, and width and height, exchanged.
class TransposedElement : public LayoutElement {
 public:
  explicit TransposedElement(LayoutElementPtr child) : child_(std::move(child)) {}
  SizeSpec preferredSize() override;
  void setBounds(const Bounds& bounds) override;

 private:
  LayoutElementPtr child_;
};

// Children side by side, left to right: a transposed column of transposed children.
class RowElement : public LayoutElement {
 public:
  RowElement();
  void add(LayoutElementPtr child);
  void addSpacer(std::int32_t width, bool stretch);
  SizeSpec preferredSize() override { return outer_->preferredSize(); }
  void setBounds(const Bounds& bounds) override { outer_->setBounds(bounds); }

 private:
  std::shared_ptr<ColumnElement> inner_;
  std::shared_ptr<TransposedElement> outer_;
};

void addChild(ColumnElement& column, LayoutElementPtr child);
void addChild(RowElement& row, LayoutElementPtr child);
// A spacer whose length is a height in a column and a width in a row.
void addSpacer(ColumnElement& column, std::int32_t height, bool stretch);
void addSpacer(RowElement& row, std::int32_t width, bool stretch);

// A window rectangle in screen coordinates.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The edges of a sizing drag (WMSZ_LEFT 1 .. WMSZ_BOTTOMRIGHT 8).
enum SizingEdge : int {
  kEdgeLeft = 1,
  kEdgeRight = 2,
  kEdgeTop = 3,
  kEdgeTopLeft = 4,
  kEdgeTopRight = 5,
  kEdgeBottom = 6,
  kEdgeBottomLeft = 7,
  kEdgeBottomRight = 8,
};

// Keeps a window being dragged at `edge` at least minWidth x minHeight by moving the dragged
// side back. Returns whether the rectangle was below the minimum in either direction.
bool enforceMinimumSize(int edge, WindowRect& rect, std::int32_t minWidth, std::int32_t minHeight);

}  // namespace fero
