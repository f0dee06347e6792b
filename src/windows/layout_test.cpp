/*
 * Tests the layout engine against fake controls whose placer records each placement in a static
 * map keyed by the window value. SetUp, and each loop of a table-driven test, clears that map so a
 * control's bounds come from the current layout only. Expected numbers follow the column's integer
 * arithmetic and the axis swaps of rows and transposed elements.
 */
#include "windows/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace fero {
namespace {

// Where each fake control was last placed, by its window value.
std::map<void*, Bounds>& placements() {
  static std::map<void*, Bounds> all;
  return all;
}

void recordPlacement(void* window, const Bounds& bounds) { placements()[window] = bounds; }

// Turns a small integer into the key a control records under; recordPlacement only uses it as a
// map key.
void* windowNumber(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

std::shared_ptr<ControlElement> control(std::uintptr_t n, SizeSpec size) {
  return std::make_shared<ControlElement>(windowNumber(n), size, recordPlacement);
}

void expectBounds(std::uintptr_t n, Bounds expected) {
  SCOPED_TRACE(testing::Message() << "control " << n);
  // Without this check, the operator[] below would insert a zeroed entry for a control that was
  // never placed.
  ASSERT_EQ(placements().count(windowNumber(n)), 1u);
  const Bounds& b = placements()[windowNumber(n)];
  EXPECT_EQ(b.width, expected.width);
  EXPECT_EQ(b.height, expected.height);
  EXPECT_EQ(b.x, expected.x);
  EXPECT_EQ(b.y, expected.y);
}

class LayoutTest : public testing::Test {
 protected:
  void SetUp() override { placements().clear(); }
};

TEST_F(LayoutTest, ColumnGivesSpareHeightToStretchingChildAndShrinksInProportion) {
  struct Case {
    std::int32_t height;
    std::int32_t first, second;
  } cases[] = {{200, 20, 180}, {85, 10, 75}, {170, 20, 150}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    placements().clear();
    ColumnElement column;
    addChild(column, control(1, {100, 20, false, false}));
    addChild(column, control(2, {100, 150, true, true}));
    column.setBounds({300, c.height, 7, 11});
    expectBounds(1, {100, c.first, 7, 11});
    expectBounds(2, {300, c.second, 7, 11 + c.first});
  }
}

TEST_F(LayoutTest, ShrunkHeightsAreExactOnEveryBuild) {
  // 70/100 is not exact in binary: a product computed at the x87 unit's higher precision lands
  // just under 70 and was truncated to 69.
  struct Case {
    std::int32_t preferred, container, expected;
  } cases[] = {{100, 70, 70}, {100, 29, 29}, {1000, 1, 1}, {3, 2, 2}, {2147483647, 2147483646, 2147483646}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.preferred << " in " << c.container);
    placements().clear();
    ColumnElement column;
    addChild(column, control(1, {10, c.preferred, false, false}));
    column.setBounds({10, c.container, 0, 0});
    expectBounds(1, {10, c.expected, 0, 0});
  }
}

TEST_F(LayoutTest, ColumnWithoutStretchingChildLeavesSpareHeightAtBottom) {
  ColumnElement column;
  addChild(column, control(1, {50, 20}));
  addChild(column, control(2, {80, 30}));
  // Height 400 exceeds the 50 preferred, but no child stretches, so every height stays as
  // preferred.
  column.setBounds({60, 400, 0, 0});
  expectBounds(1, {50, 20, 0, 0});
  // Narrower than preferred: the child gets the column's width, not more.
  expectBounds(2, {60, 30, 0, 20});
}

TEST_F(LayoutTest, ColumnSplitsSpareHeightInWholePixelsAmongStretchingChildren) {
  ColumnElement column;
  addChild(column, control(1, {10, 10, false, true}));
  addSpacer(column, 5, false);
  addChild(column, control(2, {10, 10, false, true}));
  // Preferred heights 10 + 5 + 10 = 25 in 36. The spacer does not stretch, so its 5 pixels put the
  // second child at y 20.
  column.setBounds({10, 36, 0, 0});
  // 11 spare pixels: 5 each, the odd one stays at the bottom.
  expectBounds(1, {10, 15, 0, 0});
  expectBounds(2, {10, 15, 0, 20});
}

TEST_F(LayoutTest, ColumnPreferredSizeCombinesChildren) {
  ColumnElement column;
  addChild(column, control(1, {50, 20, false, false}));
  addChild(column, control(2, {80, 30, true, false}));
  addSpacer(column, 14, true);
  // Width is the widest child and height is 20 + 30 + 14. Fill comes from the second control and
  // stretch from the spacer.
  SizeSpec size = column.preferredSize();
  EXPECT_EQ(size.width, 80);
  EXPECT_EQ(size.height, 64);
  EXPECT_TRUE(size.fill);
  EXPECT_TRUE(size.stretch);
}

TEST_F(LayoutTest, EmptyColumnPlacesNothingAndHasNoSize) {
  ColumnElement column;
  column.setBounds({10, 10, 0, 0});
  column.setBounds({0, 0, 0, 0});
  SizeSpec size = column.preferredSize();
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
}

TEST_F(LayoutTest, RowWithStretchingSpacerPushesButtonsToRightEdge) {
  RowElement row;
  addSpacer(row, 0, true);
  addChild(row, control(1, {60, 20}));
  addSpacer(row, 8, false);
  addChild(row, control(2, {50, 20}));
  SizeSpec size = row.preferredSize();
  // The row is a column of transposed children: lengths 0 + 60 + 8 + 50 give width 118, and the
  // spacer's stretch becomes the row's fill after transposition.
  EXPECT_EQ(size.width, 118);
  EXPECT_EQ(size.height, 20);
  // The stretching spacer makes the row take the whole breadth of a column.
  EXPECT_TRUE(size.fill);
  EXPECT_FALSE(size.stretch);

  // All 282 spare pixels go to the first spacer, so control 1 starts at 10 + 282, and control 2
  // follows it after the 8 pixel spacer.
  row.setBounds({400, 30, 10, 100});
  expectBounds(1, {60, 20, 10 + 400 - 118, 100});
  expectBounds(2, {50, 20, 10 + 400 - 50, 100});
}

TEST_F(LayoutTest, RowWithSpacersOnBothSidesCentresButtons) {
  RowElement row;
  addSpacer(row, 0, true);
  addChild(row, control(1, {50, 20}));
  addSpacer(row, 10, false);
  addChild(row, control(2, {50, 20}));
  addSpacer(row, 0, true);
  // 100 spare pixels split 50 and 50 between the two stretching spacers, so control 1 starts at 50
  // and control 2 at 50 + 50 + 10.
  row.setBounds({210, 20, 0, 0});
  expectBounds(1, {50, 20, 50, 0});
  expectBounds(2, {50, 20, 110, 0});
}

TEST_F(LayoutTest, MarginInsetsItsChildAndKeepsItsFlags) {
  auto margin = std::make_shared<MarginElement>(control(1, {100, 50, true, true}), 8, 6);
  SizeSpec size = margin->preferredSize();
  // Margins of 8 left and right and 6 top and bottom add 16 and 12; the flags pass through
  // unchanged.
  EXPECT_EQ(size.width, 116);
  EXPECT_EQ(size.height, 62);
  EXPECT_TRUE(size.fill);
  EXPECT_TRUE(size.stretch);
  margin->setBounds({200, 100, 5, 5});
  expectBounds(1, {184, 88, 13, 11});
}

TEST_F(LayoutTest, TransposedExchangesAxesAndFlags) {
  // Fill true and stretch false become fill false and stretch true, because TransposedElement
  // swaps the flags along with the axes.
  TransposedElement transposed(control(1, {30, 70, true, false}));
  SizeSpec size = transposed.preferredSize();
  EXPECT_EQ(size.width, 70);
  EXPECT_EQ(size.height, 30);
  EXPECT_FALSE(size.fill);
  EXPECT_TRUE(size.stretch);
  transposed.setBounds({1, 2, 3, 4});
  expectBounds(1, {2, 1, 4, 3});
}

// A child whose preferred size may only be asked once.
class CountingElement : public LayoutElement {
 public:
  int asked = 0;
  SizeSpec preferredSize() override {
    ++asked;
    return {10, 10, false, true};
  }
  void setBounds(const Bounds&) override {}
};

TEST_F(LayoutTest, PreferredSizesAreAskedOnceWhileResizing) {
  auto child = std::make_shared<CountingElement>();
  ColumnElement column;
  addChild(column, child);
  // The copied column shares the same CachedElement children, so the count covers both copies.
  auto root = std::make_shared<MarginElement>(std::make_shared<ColumnElement>(column), 2, 2);
  // Nine resizes, each of which asks every child for its preferred size twice, are all served from
  // the cache.
  for (int height = 10; height < 100; height += 10) root->setBounds({50, height, 0, 0});
  root->preferredSize();
  EXPECT_EQ(child->asked, 1);
}

TEST_F(LayoutTest, LargeSizesSaturateInsteadOfWrapping) {
  ColumnElement column;
  addChild(column, control(1, {10, 2000000000, false, false}));
  addChild(column, control(2, {10, 2000000000, false, false}));
  EXPECT_EQ(column.preferredSize().height, 2147483647);
  column.setBounds({10, 2147483647, 0, 0});
  const Bounds& second = placements()[windowNumber(2)];
  // The column shrinks each child to 2000000000 * 2147483647 / 4000000000 = 1073741823, so the
  // second one starts at that y instead of a wrapped negative.
  EXPECT_GE(second.y, 0);
}

TEST(MinimumSize, DraggedSideStopsAtMinimumAndOtherSideStays) {
  // Window 100,100 - 300,250 (200 x 150); minimum 180 x 140.
  struct Case {
    int edge;
    WindowRect dragged;
    WindowRect expected;
    bool below;
  } cases[] = {
      {kEdgeLeft, {150, 100, 300, 250}, {120, 100, 300, 250}, true},
      {kEdgeRight, {100, 100, 250, 250}, {100, 100, 280, 250}, true},
      {kEdgeTop, {100, 200, 300, 250}, {100, 110, 300, 250}, true},
      {kEdgeBottom, {100, 100, 300, 150}, {100, 100, 300, 240}, true},
      {kEdgeTopLeft, {200, 200, 300, 250}, {120, 110, 300, 250}, true},
      {kEdgeTopRight, {100, 200, 200, 250}, {100, 110, 280, 250}, true},
      {kEdgeBottomLeft, {200, 100, 300, 150}, {120, 100, 300, 240}, true},
      {kEdgeBottomRight, {100, 100, 200, 150}, {100, 100, 280, 240}, true},
      // Large enough: nothing changes.
      {kEdgeLeft, {50, 100, 300, 250}, {50, 100, 300, 250}, false},
      {kEdgeBottomRight, {100, 100, 280, 240}, {100, 100, 280, 240}, false},
      // An edge that does not move a side in the short direction leaves it alone.
      {kEdgeTop, {150, 100, 300, 250}, {150, 100, 300, 250}, true},
      {kEdgeLeft, {100, 200, 300, 250}, {100, 200, 300, 250}, true},
      {0, {200, 200, 300, 250}, {200, 200, 300, 250}, true},
      {9, {200, 200, 300, 250}, {200, 200, 300, 250}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge << " left " << c.dragged.left << " top " << c.dragged.top);
    WindowRect rect = c.dragged;
    // With a 180 x 140 minimum, a left drag to 150 gives left 300 - 180 = 120. Edges 0 and 9 match
    // no side, so they only report being below the minimum.
    EXPECT_EQ(enforceMinimumSize(c.edge, rect, 180, 140), c.below);
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
  }
}

}  // namespace
}  // namespace fero
