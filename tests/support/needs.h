// needs.h - what a test does when the machine lacks what it needs.
//
// The suite needs root and private namespaces (the sandbox of sandbox.h).
// A test that cannot have what it needs fails, saying what was missing: a
// run where most of the daemon's tests skipped would look green while it
// had tested none of them.  Only a run that asks for it explicitly, with
// TAVO_TEST_ALLOW_SKIP=1 in its environment, skips such tests instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// True when the run asks for tests that cannot run here to be skipped.
inline bool testSkipAllowed() {
    const char *v = getenv("TAVO_TEST_ALLOW_SKIP");
    return v != nullptr && strcmp(v, "1") == 0;
}

// Ends the test (or its SetUp) because the machine lacks what it needs,
// given as why: a failure, or a skip where the run allows it.
#define TEST_CANNOT_RUN(why)                                                  \
    do {                                                                      \
        if (testSkipAllowed()) GTEST_SKIP() << (why);                         \
        FAIL() << (why) << " (TAVO_TEST_ALLOW_SKIP=1 would skip this test)"; \
    } while (0)
