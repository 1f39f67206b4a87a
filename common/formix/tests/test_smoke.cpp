/*
 * Parses one assignment, evaluates it and frees the handle.
 */
#include <formix/Formix.h>
#include <gtest/gtest.h>
TEST(Smoke, Works) {
    int code = -1;
    char msg[512] = "";
    void* h = FormixParseExpression("y = 2*x + 1", "x y", &code, msg);
    ASSERT_NE(h, nullptr) << msg;
    double v[2] = {3, 0};
    EXPECT_EQ(FormixEvalExpression(h, v), 1);
    // Slots follow the name list, so y is v[1]: 2*3 + 1.
    EXPECT_EQ(v[1], 7);
    FormixDestroyExpression(h);
}
