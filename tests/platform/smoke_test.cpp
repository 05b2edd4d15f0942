/*
 * Checks that applying an affine transform and then its inverse returns the starting point.
 */
#include <gtest/gtest.h>

#include "platform/types.h"

TEST(Affine, InverseUndoesTransform) {
    eng::Affine t{2, 0, 0, 3, 10, -4};
    eng::Vec2 p = t.inverse().apply(t.apply({1.5f, -2}));
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.y, -2);
}
