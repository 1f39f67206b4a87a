/*
 * Checks that the projection library links and reports 29 projections.
 */
#include <gtest/gtest.h>
#include <geoxform/Projection.h>
TEST(Smoke, Builds) { EXPECT_EQ(Geoxform::ProjNumProjections(), 29); }
