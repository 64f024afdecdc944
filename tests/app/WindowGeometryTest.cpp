/*
 * Tests how a stored window rectangle is fitted into a screen work area. ClampFormBounds first
 * shrinks the size to the area, then moves the position inside it. ClampFormPosition only moves
 * the position. A left of -9999 is left untouched by both.
 */
#include "app/WindowGeometry.h"

#include <gtest/gtest.h>

namespace lyrivo {
namespace {

// Field order matches the argument order of ClampFormBounds, and the defaulted == lets EXPECT_EQ
// compare whole rectangles.
struct Rect {
  std::int32_t Height, Left, Top, Width;
  bool operator==(const Rect&) const = default;
};

TEST(ClampFormBounds, FitsStoredRectanglesIntoTheWorkArea) {
  const TWorkArea area{0, 25, 1280, 775};
  struct Case {
    const char* what;
    Rect stored, expected;
  };
  for (const Case& c : {
           // Worked numbers: a width of 640 at left 1270 moves left to 1280 - 640 = 640. A height
           // of 480 at top 770 moves top to 775 - 480 = 295.
           Case{"inside", {480, 100, 100, 640}, {480, 100, 100, 640}},
           Case{"never stored", {480, -9999, 5000, 9000}, {480, -9999, 5000, 9000}},
           Case{"too wide", {480, 0, 100, 2000}, {480, 0, 100, 1280}},
           Case{"too high", {900, 0, 100, 640}, {775, 0, 100, 640}},
           Case{"left of the area", {480, -50, 100, 640}, {480, 0, 100, 640}},
           Case{"10 px from the right edge", {480, 1270, 100, 640}, {480, 640, 100, 640}},
           Case{"above the area", {480, 0, 10, 640}, {480, 0, 0, 640}},
           Case{"below the area", {480, 0, 770, 640}, {480, 0, 295, 640}},
       }) {
    Rect r = c.stored;
    ClampFormBounds(area, r.Height, r.Left, r.Top, r.Width);
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

TEST(ClampFormPosition, OutOfAreaPositionsGoToTheCorner) {
  const TWorkArea area{10, 25, 1280, 775};
  struct Case {
    std::int32_t left, top, expectedLeft, expectedTop;
  };
  // A left of 5 or 1275 becomes 10, the area's first value. A top of 20 or 760 becomes 0. The pair
  // -9999,20 is left unchanged.
  for (const Case& c : {Case{100, 50, 100, 50}, Case{5, 50, 10, 50}, Case{1275, 50, 10, 50},
                        Case{100, 20, 100, 0}, Case{100, 760, 100, 0},
                        Case{-9999, 20, -9999, 20}}) {
    std::int32_t left = c.left, top = c.top;
    ClampFormPosition(area, left, top);
    EXPECT_EQ(left, c.expectedLeft) << c.left << "," << c.top;
    EXPECT_EQ(top, c.expectedTop) << c.left << "," << c.top;
  }
}

}  // namespace
}  // namespace lyrivo
