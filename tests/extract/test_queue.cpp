// The notification queue beyond its formats: lines that the reader could not
// take whole, a home too long for the message line, a failed write of the
// mail text, and names made in forked workers.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "notify.h"
#include "testerror.h"

namespace {

std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != "messages") out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string contents(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class QueueLines : public ::testing::Test {
  protected:
    std::string home;
    void makeHome(const std::string &name) {
        char t[] = "/tmp/qXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        top = t;
        home = top + "/" + name;
        mkdir(home.c_str(), 0700);
        mkdir((home + "/queue").c_str(), 0700);
        mkdir((home + "/queue/messages").c_str(), 0700);
        passwdSet("fam", home.c_str());
        clearErrors();
    }
    void SetUp() override { makeHome("h"); }
    void TearDown() override { (void)!system(("rm -rf '" + top + "'").c_str()); }
    // The one published control file's text.
    std::string published() {
        std::vector<std::string> names = entries(home + "/queue");
        EXPECT_EQ(names.size(), 1u);
        if (names.size() != 1) return "";
        EXPECT_EQ(names[0].substr(0, 2), "i.");
        return contents(home + "/queue/" + names[0]);
    }
    std::string top;
};

// A line longer than 79 characters would be read as two, the second judged
// like any line: an address could smuggle an "M" line in.  Such values are
// left out; a line of exactly 79 characters is written.
TEST_F(QueueLines, ValuesThatWouldBreakALineAreLeftOut) {
    const std::string fits(77, 'a');
    const std::string tooLong = std::string(78, 'b') + "M /etc/shadow";
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(5);
    notifyRemoveAddress(fits.c_str());
    notifyRemoveAddress(tooLong.c_str());
    notifyRemoveAddress("x@y\nM /etc/shadow");
    notifyAddSubscribers(3, "Bad\rAction");
    ASSERT_EQ(notifySend("text"), 0);
    std::string control = published();
    EXPECT_EQ(control.substr(0, control.find("M ")), "U 5\nR " + fits + "\n");
    EXPECT_EQ(std::count(control.begin(), control.end(), '\n'), 3);
    EXPECT_EQ(loggedErrors().size(), 3u);
    EXPECT_EQ(lastError(), std::string(msgGet(110, errnoText(EINVAL), "notifyAddSubscribers")));
}

TEST_F(QueueLines, HomeTooLongForTheMessageLineQueuesNothing) {
    TearDown();
    makeHome(std::string(55 - 13, 'h'));  // "/tmp/qXXXXXX/" + name: 55 characters, still fits
    ASSERT_EQ(home.size(), 55u);
    ASSERT_EQ(notifyInit(), 0);
    ASSERT_EQ(notifySend("x"), 0);
    std::string control = published();
    EXPECT_EQ(control.size(), 80u);  // "M ", the path, the line feed
    TearDown();
    makeHome(std::string(56 - 13, 'h'));
    EXPECT_EQ(notifyInit(), 1);
    EXPECT_EQ(notifyAddUserId(1), 0);
    EXPECT_EQ(notifySend("x"), 1);
    EXPECT_TRUE(entries(home + "/queue").empty());
    EXPECT_EQ(lastError(), std::string(msgGet(110, errnoText(ENAMETOOLONG), "notifyInit")));
}

ssize_t fullDisk(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(QueueLines, FailedMailTextPublishesNothing) {
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(1);
    OsEnv saved = osEnv;
    osEnv.write = fullDisk;
    EXPECT_EQ(notifySend("the mail"), 1);
    osEnv = saved;
    for (const std::string &n : entries(home + "/queue")) EXPECT_EQ(n.substr(0, 2), "t.");
    EXPECT_TRUE(entries(home + "/queue/messages").empty());
}

// Workers are forked from a process that may have made names already: each
// makes names of its own.
TEST_F(QueueLines, ForkedWorkersMakeDifferentNames) {
    notifyMakeName("x.");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    for (int k = 0; k < 4; k++) {
        if (fork() == 0) {
            std::string name = notifyMakeName("x.");
            name += "\n";
            _exit(write(fds[1], name.data(), name.size()) == static_cast<ssize_t>(name.size()) ? 0 : 1);
        }
    }
    close(fds[1]);
    for (int k = 0; k < 4; k++) wait(nullptr);
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    std::set<std::string> names;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) names.insert(line);
    EXPECT_EQ(names.size(), 4u);
}

}  // namespace
