/*
 * Checks that a core::Thread subclass is not running before start or after join, and that it can
 * be started again, counting two runs.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/Thread.h"

namespace {

class Counter : public core::Thread {
public:
    ~Counter() override { join(); }
    std::atomic<int> runs{0};

protected:
    void run() override { ++runs; }
};

TEST(Thread, StartsJoinsAndRestarts) {
    Counter c;
    EXPECT_FALSE(c.isRunning());
    ASSERT_TRUE(c.start());
    c.join();
    EXPECT_FALSE(c.isRunning());
    ASSERT_TRUE(c.start());
    c.join();
    EXPECT_EQ(c.runs, 2);
}

}  // namespace
