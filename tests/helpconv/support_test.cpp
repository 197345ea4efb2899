// The test support itself: a child's status, streams and time-out.
#include <gtest/gtest.h>

#include <csignal>

#include "support.h"

TEST(Support, RunCommandCapturesStreamsAndStatus) {
    support::TempDir dir;
    // cat copies the input to standard output, so one run checks all three streams and the status.
    auto r = support::RunCommand({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, dir.path, "in\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "in\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(Support, RunCommandEndsAHangingChild) {
    support::TempDir dir;
    // The child would sleep 30 seconds; the limit is 1 second.
    auto r = support::RunCommand({"/bin/sleep", "30"}, dir.path, "", 1);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.signal, SIGKILL);
}
