/*
 * Checks how the array templates grow, shrink and treat bad indexes, and that they hold points,
 * colours, pointers and doubles.
 */
#include "platform/gfx/Collections.h"

#include <gtest/gtest.h>

#include "platform/gfx/Geometry.h"

namespace gfx {
namespace {

std::vector<int> Items(const CArray<int>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(CArray, InsertAndRemoveAtTheEdges) {
  CArray<int> a;
  EXPECT_EQ(a.Add(1), 0);
  EXPECT_EQ(a.Add(2), 1);
  a.InsertAt(0, 0);
  a.InsertAt(3, 3);       // at the end: append
  // The size is 4 here, so slots 4 and 5 become zeros before 9 lands at index 6.
  a.InsertAt(6, 9);       // past the end: grow with zeros first
  EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2, 3, 0, 0, 9}));
  a.RemoveAt(5, 100);     // count past the end stops at the end
  EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2, 3, 0}));
  a.RemoveAt(-1);
  // With five items left, index 5 is already one past the end.
  a.RemoveAt(5);
  a.InsertAt(-2, 7);
  a.SetAt(9, 7);
  EXPECT_EQ(a.GetSize(), 5) << "bad indexes change nothing";
  a.SetAt(4, 4);
  EXPECT_EQ(a.GetAt(4), 4);
  EXPECT_EQ(a.GetUpperBound(), 4);
  // A negative size empties the array.
  a.SetSize(-3);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(CArray, PointListsFeedTheCanvas) {
  CArray<CPoint, CPoint&> pts;
  // The argument type is a non-const reference, so Add needs a named variable.
  CPoint p(3, 4);
  pts.Add(p);
  pts.Add(p);
  pts[1].x = 9;
  EXPECT_EQ(pts.GetData()[1].x, 9);
  CDWordArray colours;
  colours.Add(RGB(1, 2, 3));
  CPtrArray ptrs;
  ptrs.Add(&p);
  CArray<double> values;
  values.SetSize(3);
  EXPECT_EQ(values[2], 0.0);
  EXPECT_EQ(colours.GetAt(0), RGB(1, 2, 3));
  EXPECT_EQ(ptrs[0], &p);
}

}  // namespace
}  // namespace gfx
