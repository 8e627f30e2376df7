// test_hosts.cpp - host list entries as the session start and the access
// transactions meet them: names compare exactly (no case folding, no
// wildcards, no trailing dot), and an added name with '|' is stored cleaned.
#include "recadmin.h"

TEST_F(RecAdminTest, HostNamesCompareExactlyAndAreCleanedOnAdd) {
    addUser(20, "ann");
    HostRecord h{20, "build.example", "ann", 0};
    ASSERT_EQ(dbgHostAdd(&h), 0);
    h = HostRecord{20, "odd|host", "ann", 0};
    ASSERT_EQ(dbgHostAdd(&h), 0);
    for (const char *name : {"Build.example", "build.example.", "build%", "build.exampl_", "build", " build.example", ""})
        EXPECT_EQ(dbgHostExists(20, name, "ann"), 0) << name;
    EXPECT_EQ(dbgHostExists(20, "build.example", "ann"), 1);
    EXPECT_EQ(dbgHostExists(20, "build.example", "Ann"), 0);
    EXPECT_EQ(dbgHostExists(20, "odd|host", "ann"), 0);
    EXPECT_EQ(dbgHostExists(20, "odd!host", "ann"), 1);
}
