// The library's own pseudo-random generator.
#include "Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RandomTest, SeededSequenceIsThePortableReference) {
    // The first values of the portable C reference generator after seed 1.
    grd::CRandom random(1);
    std::vector<int> values;
    for (int i = 0; i < 10; ++i)
        values.push_back(random.Next());
    EXPECT_EQ(values, (std::vector<int>{16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086}));

    // Ten values have been drawn by now, so this shows that seeding discards the advanced state.
    random.Seed(1);
    EXPECT_EQ(random.Next(), 16838) << "seeding again restarts the sequence";
}

TEST(RandomTest, ValuesCoverTheWholeRange) {
    grd::CRandom random(12345);
    // Each bound starts at the opposite end, so the first draw already moves them inward and both
    // ends must really be drawn to pass.
    int low = grd::CRandom::kMax, high = 0;
    for (int i = 0; i < 200000; ++i) {
        const int v = random.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, grd::CRandom::kMax);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, grd::CRandom::kMax);
    // Comparing addresses shows that both calls return the same object, not equal copies.
    EXPECT_EQ(&grd::CRandom::Shared(), &grd::CRandom::Shared());
}

} // namespace
