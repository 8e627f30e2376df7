// daemontest.h - what the tests of tavod share: a family with its account
// made for each test and removed after it, and the waits on its log, board
// and processes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family.h"
#include "needs.h"
#include "rawclient.h"
#include "sandbox.h"

class TavodTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without root or namespaces there is no sandbox and the tests fail
        // (needs.h); a family that cannot be made in it is a failure too.
        std::string why;
        if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
        if (familyMake(&family, &why) != 0) FAIL() << why;
        sandboxLogLines();
    }
    void TearDown() override { familyRemove(&family); }

    // Starts tavod with args and waits until slots workers wait for clients.
    void startServing(const std::vector<std::string> &args, int slots, const TavodOptions &options = TavodOptions()) {
        TavodStart run;
        ASSERT_EQ(tavodStart(family, args, &run, options), 0);
        if (options.wait) {
            ASSERT_EQ(run.status, 0) << run.err;
        }
        started = run;
        ASSERT_EQ(tavodWaitReady(family, slots, 20000), 0) << "the workers never waited for clients";
    }

    // The pid on the board for slot (0-based), 0 when none.
    pid_t boardPid(int slot) {
        int n;
        std::vector<BoardRecord> records;
        if (boardRead(family, &n, &records) != 0 || slot >= static_cast<int>(records.size())) return 0;
        return records[static_cast<size_t>(slot)].pid;
    }

    // Waits until slot shows a worker other than old that waits for a client.
    pid_t waitNewWorker(int slot, pid_t old, int timeoutMs = 10000) {
        pid_t now = 0;
        waitFor(timeoutMs, [&] {
            now = boardPid(slot);
            return now > 0 && now != old && waitsForClient(now);
        });
        return now != old && waitsForClient(now) ? now : 0;
    }

    // Waits for the log line of message n (formatted as logText does).
    bool logged(const std::string &line, int timeoutMs = 10000) { return !sandboxWaitLog(line, timeoutMs).empty(); }

    TestFamily family;
    TavodStart started;
};
