#include <gtest/gtest.h>

// Placeholder until the first area lands its tests; proves the harness runs.
TEST(Harness, Runs) {
    EXPECT_EQ(1 + 1, 2);
}
