// Where caption labels sit beside their controls.
#include <gtest/gtest.h>

#include "controls/core/ksLabelGeometry.h"

TEST(LabelGeometry, PlacesHelperAndBoundLabels) {
  const TksBounds control{100, 50, 80, 21};
  struct Case {
    TkscxLabelPosition Position;
    int Spacing;
    TksPoint Helper, Bound;
  };
  for (const Case& c : std::vector<Case>{
           {lpoAbove, 3, {101, 32}, {103, 33}},
           {lpoBelow, 3, {101, 74}, {103, 73}},
           {lpoLeft, 3, {57, 53}, {57, 53}},     // 21-pixel control, 15-pixel label: 3 below its top
           {lpoRight, 3, {183, 53}, {183, 53}},
           {lpoAbove, 10, {101, 25}, {103, 33}},  // the bound label ignores spacing above and below
           {lpoLeft, 0, {60, 53}, {60, 53}}}) {
    SCOPED_TRACE(int(c.Position) * 100 + c.Spacing);
    EXPECT_EQ(EditLabelPlace(c.Position, c.Spacing, control, 40, 15), c.Helper);
    EXPECT_EQ(BoundLabelPlace(c.Position, c.Spacing, control, 40, 15), c.Bound);
  }
  // A 14-pixel control with a 15-pixel label: -1 halved toward zero is 0.
  EXPECT_EQ(BoundLabelPlace(lpoLeft, 3, {100, 50, 80, 14}, 40, 15), (TksPoint{57, 50}));
  EXPECT_EQ(EditLabelPlace(lpoRight, 3, {100, 50, 80, 12}, 40, 15), (TksPoint{183, 49}));
}
