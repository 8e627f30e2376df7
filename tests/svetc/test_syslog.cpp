// The server programs' error routine, read back from the sandbox's /dev/log.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "etc.h"
#include "needs.h"
#include "sandbox.h"
#include "svlog.h"

namespace {

// Collects log entries until count have arrived or two seconds passed.
std::vector<std::string> collect(size_t count, std::vector<int> *pri = nullptr) {
    std::vector<std::string> lines;
    // A hundred rounds with 20 ms sleeps make the two seconds. A round's whole batch is appended,
    // so the result can hold more than count entries, or fewer on timeout.
    for (int i = 0; i < 100 && lines.size() < count; i++) {
        for (const std::string &l : sandboxLogLines(pri)) lines.push_back(l);
        if (lines.size() < count) usleep(20000);
    }
    return lines;
}

TEST(ErrorRoutine, OneLogLinePerTextBehindTheFamilyName) {
    std::string why;
    if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
    passwdSet("famx", "/tmp");
    errorInit("tavod");
    // Discards what is already logged, so that lines[0] below is this test's first entry.
    sandboxLogLines();
    EXPECT_EQ(error("0010-001 First line\n         second\tpart\r\n"), 1);
    EXPECT_EQ(error("100%s %n"), 1);  // the text is never a format
    std::vector<std::string> lines = collect(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("tavod["), std::string::npos) << lines[0];
    // Each control character became one space: the newline and the nine blanks after it give ten,
    // the final \r\n gives two.
    EXPECT_NE(lines[0].find("]: famx:  0010-001 First line          second part  "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("famx:  100%s %n"), std::string::npos) << lines[1];
}

TEST(ErrorRoutine, PriorityIsDaemonError) {
    std::string why;
    if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
    errorInit("tavod");
    sandboxLogLines();
    error("priority probe");
    std::vector<int> pri;
    ASSERT_EQ(collect(1, &pri).size(), 1u);
    // The entry's number carries facility and severity together: 24 | 3 = 27.
    EXPECT_EQ(pri[0], LOG_DAEMON | LOG_ERR);
}

}  // namespace
