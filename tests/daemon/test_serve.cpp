// Slots and workers of a running tavod.
#include "daemontest.h"

namespace {

TEST_F(TavodTest, ServesAConnectionAndForksTheNextWorker) {
    startServing({family.name}, 1);
    pid_t first = boardPid(0);
    pid_t slot = parentOf(first);
    RawClient c;
    ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
    ASSERT_EQ(rawKill(&c), 0);
    EXPECT_EQ(rawPeerClosed(&c), 1);
    pid_t second = waitNewWorker(0, first);
    EXPECT_NE(second, 0);
    EXPECT_EQ(parentOf(second), slot);
    EXPECT_EQ(tavodStop(family), 0);
    for (auto &l : sandboxLogLines()) printf("LOG %s\n", l.c_str());
}

}  // namespace
