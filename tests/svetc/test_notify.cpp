// The notification queue: file formats, hand-over by a new "i." name, and
// failures that publish nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "etc.h"
#include "notify.h"

namespace {

// Drives the notification calls against a scratch home and judges them by the files they leave in
// queue/ and queue/messages/. A notification is opened by notifyInit(), gets a line from each add
// or remove call, and is finished by notifySend(), which stores the text in a message file and
// names it in the control file's last line. Until then the control file has a "t." name. One test
// swaps osEnv.fsync to watch the order of the syncs and to make chosen ones fail, and puts it back
// at its end.
std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // The messages directory lives inside the queue directory and would otherwise count as a
        // queue entry.
        if (n != "." && n != ".." && n != "messages") out.push_back(n);
    }
    closedir(d);
    // readdir() gives no particular order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string readAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Queue : public ::testing::Test {
  protected:
    std::string home;
    void SetUp() override {
        char t[] = "/tmp/queuetestXXXXXX";
        home = mkdtemp(t);
        mkdir((home + "/queue").c_str(), 0700);
        mkdir((home + "/queue/messages").c_str(), 0700);
        passwdSet("fam", home.c_str());
    }
    void TearDown() override { (void)!system(("rm -rf '" + home + "'").c_str()); }
};

TEST_F(Queue, PublishedNotificationHoldsTheLinesInCallOrder) {
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(42);
    notifyAddSubscribers(7, "AccessCreate");
    notifyAddUserId(3);
    notifyRemoveAddress("joe@example.com");
    for (const std::string &n : names(home + "/queue")) EXPECT_NE(n.substr(0, 2), "i.") << "visible too early";
    const std::string text = "Subject:  Access Created\nbody without final newline";
    ASSERT_EQ(notifySend(text.c_str()), 0);

    std::vector<std::string> files = names(home + "/queue");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(i\.[A-Za-z0-9]{6})"))) << files[0];
    std::string control = readAll(home + "/queue/" + files[0]);
    std::smatch m;
    // The group captures the path of the message file for the checks below. The scratch path can
    // go into the pattern unescaped, as mkdtemp() fills in only letters and digits.
    ASSERT_TRUE(std::regex_match(control, m,
                                 std::regex("U 42\nC 7 AccessCreate\nU 3\nR joe@example.com\nM (" + home +
                                            R"(/queue/messages/[A-Za-z0-9]{6})\n)")))
        << control;
    // The text is stored byte for byte: no newline is added to a body that ends without one.
    EXPECT_EQ(readAll(m[1]), text);
    struct stat st;
    ASSERT_EQ(stat(m[1].str().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Queue, ConcurrentWritersNeverShareAFile) {
    const int kids = 8, each = 25;
    for (int k = 0; k < kids; k++) {
        if (fork() == 0) {
            for (int i = 0; i < each; i++) {
                notifyInit();
                // The ids never meet between children, because i stays below 25 and each child has
                // its own hundred: child 3 writes 300 to 324.
                notifyAddUserId(k * 100 + i);
                if (notifySend("x") != 0) _exit(1);
            }
            _exit(0);
        }
    }
    for (int k = 0; k < kids; k++) {
        int st;
        wait(&st);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    std::set<std::string> users, messages;
    for (const std::string &n : names(home + "/queue")) {
        // A control file still under its "t." name would mean that a send reported success without
        // publishing.
        ASSERT_EQ(n.substr(0, 2), "i.");
        std::string c = readAll(home + "/queue/" + n);
        users.insert(c.substr(0, c.find('\n')));
        messages.insert(c.substr(c.find("M ")));
    }
    // Sets drop duplicates, so all 8 * 25 = 200 user lines and message paths must be distinct. A
    // file shared by two writers would make one of the counts smaller.
    EXPECT_EQ(users.size(), static_cast<size_t>(kids * each));
    EXPECT_EQ(messages.size(), static_cast<size_t>(kids * each));
}

TEST_F(Queue, MissingQueuePublishesNothing) {
    (void)!system(("rm -rf '" + home + "/queue'").c_str());
    EXPECT_EQ(notifyInit(), 1);
    // Adding after a failed notifyInit() does no harm and still returns 0; the failure comes back
    // from notifySend().
    EXPECT_EQ(notifyAddUserId(1), 0);
    EXPECT_EQ(notifySend("text"), 1);
}

TEST_F(Queue, MissingMessagesDirectoryLeavesTheControlFileUnpublished) {
    rmdir((home + "/queue/messages").c_str());
    // The control file is created in queue/ itself, so opening succeeds and the missing directory
    // is noticed only when the message is written.
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(1);
    EXPECT_EQ(notifySend("text"), 1);
    for (const std::string &n : names(home + "/queue")) EXPECT_EQ(n.substr(0, 2), "t.");
    EXPECT_TRUE(names(home + "/queue").empty()) << "the unpublished control file is left";
}

// What the fsync seam saw: the file of each call and whether a control
// file was published at that moment; the call numbered failAt (from 1)
// fails with EIO.
struct SyncSeen {
    std::string file;
    bool published;
};
std::vector<SyncSeen> syncs;
std::string syncQueue;
// 0 lets every call through, since the count it is compared with is at least 1 by then.
int syncFailAt = 0;

// Takes the place of osEnv.fsync. It finds the file behind the descriptor through its /proc link
// and looks in syncQueue for a published name before syncing, so syncQueue must be set before the
// seam is installed.
int recordingFsync(int fd) {
    char target[4096] = "";
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    bool published = false;
    for (const std::string &name : names(syncQueue)) published = published || name.compare(0, 2, "i.") == 0;
    // readlink() does not terminate the text, so its result gives the length; a failed call is
    // recorded as an empty name.
    syncs.push_back({std::string(target, n > 0 ? static_cast<size_t>(n) : 0), published});
    // The failing call is recorded but never reaches the real fsync().
    if (static_cast<int>(syncs.size()) == syncFailAt) return errno = EIO, -1;
    return fsync(fd);
}

TEST_F(Queue, ANotificationIsPublishedOnlyAfterItsFilesAreSyncedAndTheQueueAfterIt) {
    syncQueue = home + "/queue";
    OsEnv saved = osEnv;
    osEnv.fsync = recordingFsync;
    syncs.clear();
    syncFailAt = 0;
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(5);
    ASSERT_EQ(notifySend("Subject: s\n\nbody\n"), 0);
    std::vector<std::string> files = names(home + "/queue");
    ASSERT_EQ(files.size(), 1u);
    std::string control = readAll(home + "/queue/" + files[0]);
    // The message path is what follows "M " on the last line; pop_back() takes off the newline.
    std::string message = control.substr(control.find("M ") + 2);
    message.pop_back();
    // The message, its directory and the control file before the control
    // file is visible; the queue directory once it is.
    ASSERT_EQ(syncs.size(), 4u);
    EXPECT_EQ(syncs[0].file, message);
    EXPECT_EQ(syncs[1].file, home + "/queue/messages");
    // Only the beginning can be compared, as the rest of the temporary name is not known here:
    // "/queue/t." adds 9 characters to the home path.
    EXPECT_EQ(syncs[2].file.compare(0, home.size() + 9, home + "/queue/t."), 0) << syncs[2].file;
    EXPECT_EQ(syncs[3].file, home + "/queue");
    for (int i = 0; i < 3; i++) EXPECT_FALSE(syncs[i].published) << i;
    EXPECT_TRUE(syncs[3].published);

    // Each sync that fails before the hand-over publishes nothing and
    // leaves no file; one that fails after it says so.
    for (int failAt = 1; failAt <= 4; failAt++) {
        SCOPED_TRACE(failAt);
        (void)!system(("rm -f '" + home + "'/queue/i.* '" + home + "'/queue/messages/*").c_str());
        syncs.clear();
        syncFailAt = failAt;
        ASSERT_EQ(notifyInit(), 0);
        notifyAddUserId(6);
        EXPECT_EQ(notifySend("text"), 1);
        files = names(home + "/queue");
        std::vector<std::string> messages = names(home + "/queue/messages");
        // Syncs 1 to 3 come before the hand-over, so a failure there must remove both files. The
        // fourth comes after it: notifySend() still returns 1, but the notification is already
        // visible and stays with its message.
        if (failAt < 4) {
            EXPECT_TRUE(files.empty()) << files[0];
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0].substr(0, 2), "i.");
            EXPECT_EQ(messages.size(), 1u);
        }
    }
    osEnv = saved;
}

TEST_F(Queue, ANotificationOpenedAndNeverSentIsRemovedByTheNext) {
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(1);
    // Opening again drops the control file left over from the first call, so the only one
    // published starts with "U 2" and holds nothing of user 1.
    ASSERT_EQ(notifyInit(), 0);
    notifyAddUserId(2);
    ASSERT_EQ(notifySend("x"), 0);
    std::vector<std::string> files = names(home + "/queue");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readAll(home + "/queue/" + files[0]).substr(0, 4), "U 2\n");
}

}  // namespace
