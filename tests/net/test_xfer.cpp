// Text and file transfer over a real loopback connection: view text, uploads
// into the transfer directory below /var/tmp, downloads, and the removal of
// transfer directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "dispatch.h"
#include "etc.h"
#include "nettest.h"
#include "pksv.h"
#include "xfer.h"

namespace {

std::string readWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 7 + i / 2048) & 0xff);
    return s;
}

class Transfer : public Loopback {
protected:
    void SetUp() override {
        Loopback::SetUp();
        clearTmpDirName();
        netSetFileName("");
    }
    void TearDown() override {
        removeTmpDir();
        Loopback::TearDown();
    }

    // Runs one upload: the client thread sends data announced as announced
    // bytes; the server receives it.  Returns the server's result; the
    // client's result and refusal text go to clientRc and refusal.
    int upload(long announced, const std::string &data) {
        std::thread t = clientThread([&] { clientRc = rawUploadAs(&client, announced, data, &refusal); });
        int rc = getFileFromClient();
        t.join();
        return rc;
    }
    int clientRc = -9;
    std::string refusal;
};

TEST_F(Transfer, AnUploadArrivesInAPrivateTransferDirectory) {
    for (size_t size : {size_t(0), size_t(1), size_t(2048), size_t(5000)}) {
        SCOPED_TRACE(size);
        std::string data = pattern(size);
        ASSERT_EQ(upload(static_cast<long>(size), data), 0);
        EXPECT_EQ(clientRc, 0);
        std::string dir = getTmpDirName(), file = netGetFileName();
        EXPECT_EQ(dir.rfind("/var/tmp/tavo", 0), 0u) << dir;
        EXPECT_EQ(file.rfind(dir + "/", 0), 0u) << file;
        EXPECT_EQ(readWhole(file), data);
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, getuid());
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(removeTmpDir(), 0);
        EXPECT_FALSE(fileIsThere(dir.c_str()));
        EXPECT_STREQ(getTmpDirName(), "");
    }
    EXPECT_TRUE(loggedErrors().empty());
}

// The write system calls this thread has made so far.
long writeCalls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

// A large upload is written in large pieces, not one write per 2 KB block,
// and arrives whole whatever its last piece.
TEST_F(Transfer, ALargeUploadIsWrittenInFewPieces) {
    for (size_t size : {size_t(1) << 20, (size_t(3) << 20) + 777}) {
        SCOPED_TRACE(size);
        std::string data = pattern(size);
        long before = writeCalls();
        ASSERT_GE(before, 0) << "no write count in /proc";
        ASSERT_EQ(upload(static_cast<long>(size), data), 0);
        long writes = writeCalls() - before;
        EXPECT_EQ(readWhole(netGetFileName()), data);
        EXPECT_LT(writes, 40) << "write calls for " << size / 2048 << " blocks";
        EXPECT_EQ(removeTmpDir(), 0);
    }
}

// A write that fails part way (the disk full) refuses the upload with the
// space message and leaves no transfer file.
ssize_t fullWrite(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(Transfer, AnUploadWhoseWriteFailsIsRefused) {
    OsEnv saved = osEnv;
    osEnv.write = fullWrite;
    int rc = upload(5000, pattern(5000));
    osEnv = saved;
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(clientRc, 1);
    EXPECT_TRUE(wasLogged(msgGet(110, errnoText(ENOSPC), "write"))) << lastError();
    EXPECT_TRUE(refusal == msgGet(927, "tmp") || refusal == msgGet(928, "tmp")) << refusal;
    EXPECT_STREQ(getTmpDirName(), "");
    EXPECT_STREQ(netGetFileName(), "");
}

// The upload's sum, taken as its pieces arrived, is the file's own sum,
// and is given only for that file unchanged: renamed it keeps it; another
// file, the file grown or touched, a later upload's file in its place, a
// failed upload give none.
TEST_F(Transfer, TheSumOfAnUploadIsKnownForItsFileUnchangedOnly) {
    for (size_t size : {size_t(0), size_t(1), size_t(2048), (size_t(700) << 10) + 5}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(upload(static_cast<long>(size), pattern(size)), 0);
        std::string file = netGetFileName(), moved = std::string(getTmpDirName()) + "/work";
        char known[CHECKSUM_SIZE] = "", summed[CHECKSUM_SIZE] = "";
        ASSERT_EQ(getCheckSum(file.c_str(), summed), 0);
        ASSERT_EQ(uploadCheckSum(file.c_str(), known), 0);
        EXPECT_STREQ(known, summed);
        ASSERT_EQ(rename(file.c_str(), moved.c_str()), 0);
        known[0] = '\0';
        EXPECT_EQ(uploadCheckSum(moved.c_str(), known), 0);
        EXPECT_STREQ(known, summed);
        EXPECT_EQ(removeTmpDir(), 0);
    }
    const struct {
        const char *what;
        std::function<void(const std::string &)> change;  // of the upload's file
    } changes[] = {
        {"another file of the same size in its place", [](const std::string &f) {
             std::string other = f + ".other";
             std::ofstream(other, std::ios::binary) << pattern(5000);
             rename(other.c_str(), f.c_str());
         }},
        {"grown", [](const std::string &f) { std::ofstream(f, std::ios::binary | std::ios::app) << "x"; }},
        {"touched", [](const std::string &f) {
             struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
             utimensat(AT_FDCWD, f.c_str(), times, 0);
         }},
        {"a link in its place", [](const std::string &f) {
             std::string kept = f + ".kept";
             rename(f.c_str(), kept.c_str());
             symlink(kept.c_str(), f.c_str());
         }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(upload(5000, pattern(5000)), 0);
        std::string file = netGetFileName();
        c.change(file);
        char known[CHECKSUM_SIZE] = "";
        EXPECT_EQ(uploadCheckSum(file.c_str(), known), 1);
        EXPECT_EQ(removeTmpDir(), 0);
    }
    char keep[] = "/var/tmp/tavoxfersumXXXXXX";
    ASSERT_NE(mkdtemp(keep), nullptr);
    std::string first = std::string(keep) + "/first";
    ASSERT_EQ(upload(5000, pattern(5000)), 0);
    ASSERT_EQ(rename(netGetFileName(), first.c_str()), 0);
    OsEnv saved = osEnv;
    osEnv.write = fullWrite;
    EXPECT_EQ(upload(5000, pattern(5000)), 1);
    osEnv = saved;
    char known[CHECKSUM_SIZE] = "";
    EXPECT_EQ(uploadCheckSum(first.c_str(), known), 1) << "a failed upload leaves no sum of the one before";
    unlink(first.c_str());
    rmdir(keep);
}

// The way the next write to a regular file behaves (other descriptors are
// written as they are): at most shortPieces bytes a call, every second call
// interrupted first, or a failure (errno, or 0 written) once the file holds
// failFrom bytes.
struct FileWrites {
    size_t shortPieces = 0;
    bool interrupt = false;
    off_t failFrom = -1;
    int failErrno = 0;  // 0: the write returns 0
    long calls = 0;
} fileWrites;

ssize_t troubledWrite(int fd, const void *data, size_t n) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return write(fd, data, n);
    FileWrites &w = fileWrites;
    if (w.interrupt && w.calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (w.failFrom >= 0 && st.st_size >= w.failFrom) {
        if (w.failErrno == 0) return 0;
        errno = w.failErrno;
        return -1;
    }
    return write(fd, data, w.shortPieces > 0 && n > w.shortPieces ? w.shortPieces : n);
}

// An upload of several pieces survives short and interrupted writes, and a
// write that fails at the last piece (an error, or nothing written) refuses
// it as a full disk and leaves nothing behind.
TEST_F(Transfer, AnUploadSurvivesShortWritesAndIsRefusedWhenItsLastPieceFails) {
    const size_t size = 700 * 1024;  // two full pieces and a last one
    struct {
        const char *what;
        FileWrites writes;
        int rc;
    } cases[] = {
        {"short writes", {.shortPieces = 1000}, 0},
        {"interrupted writes", {.interrupt = true}, 0},
        {"short and interrupted", {.shortPieces = 777, .interrupt = true}, 0},
        {"full at the last piece", {.failFrom = 500 * 1024, .failErrno = ENOSPC}, 1},
        {"nothing written at the last piece", {.failFrom = 500 * 1024}, 1},
        {"short, then full at the last piece", {.shortPieces = 4096, .failFrom = 600 * 1024, .failErrno = ENOSPC}, 1},
    };
    std::string data = pattern(size);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fileWrites = c.writes;
        OsEnv saved = osEnv;
        osEnv.write = troubledWrite;
        int rc = upload(static_cast<long>(size), data);
        osEnv = saved;
        ASSERT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(readWhole(netGetFileName()), data);
            EXPECT_EQ(removeTmpDir(), 0);
        } else {
            EXPECT_TRUE(wasLogged(msgGet(110, errnoText(ENOSPC), "write"))) << lastError();
            EXPECT_TRUE(refusal == msgGet(927, "tmp") || refusal == msgGet(928, "tmp")) << refusal;
            EXPECT_STREQ(getTmpDirName(), "");
            EXPECT_STREQ(netGetFileName(), "");
        }
    }
}

TEST_F(Transfer, AWrongSizedUploadIsRefusedAndLeavesNoDirectory) {
    struct Case {
        const char *what;
        long announced;
        size_t sent;
        std::string message;
    } cases[] = {
        {"short", 100, 50, msgGet(1125, 100, 50)},
        {"empty where 10 announced", 10, 0, msgGet(1125, 10, 0)},
        {"longer: refused at the first block past the size", 100, 5000, msgGet(1125, 100, 2048)},
        {"one byte over in the last block", 4096, 4097, msgGet(1125, 4096, 4097)},
        {"negative size", -5, 0, msgGet(1124, -5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        clearErrors();
        EXPECT_EQ(upload(c.announced, pattern(c.sent)), 1);
        EXPECT_EQ(clientRc, 1);
        EXPECT_EQ(refusal, c.message);
        EXPECT_TRUE(wasLogged(c.message));
        EXPECT_STREQ(getTmpDirName(), "");
        EXPECT_STREQ(netGetFileName(), "");
    }
}

// A file system with no room: the upload is refused before any block.
int fullStatvfs(const char *path, struct statvfs *buf) {
    int rc = ::statvfs(path, buf);
    buf->f_bavail = 4;
    return rc;
}

TEST_F(Transfer, AnUploadTooLargeForTheFileSystemIsRefusedBeforeItsBlocks) {
    OsEnv saved = osEnv;
    osEnv.statvfs = fullStatvfs;
    std::thread t = clientThread([&] {
        rawSend(&client, 'F');
        rawSendLong(&client, 1000);
        clientRc = rawExpect(&client, 'N');
        rawReadText(&client, &refusal);
    });
    int rc = getFileFromClient();
    t.join();
    osEnv = saved;
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(clientRc, 0);
    EXPECT_EQ(refusal, msgGet(1124, 1000));
    EXPECT_STREQ(netState.msgBuff, msgGet(1124, 1000));
    EXPECT_STREQ(getTmpDirName(), "");
}

TEST_F(Transfer, AnUploadThatDoesNotBeginWithFSendsNothing) {
    std::string wire = packet('L', "5");
    ASSERT_EQ(rawSendBytes(&client, wire.data(), wire.size()), 0);
    EXPECT_EQ(getFileFromClient(), 1);
    EXPECT_TRUE(wasLogged(msgGet(897, "pkSvGetXferFileRq", "getFileFromClient")));
    EXPECT_STREQ(getTmpDirName(), "");
    EXPECT_EQ(clientReceivesAll(), "");
}

TEST_F(Transfer, ALaterUploadRemovesTheDirectoryOfAnEarlierOne) {
    ASSERT_EQ(upload(3, "abc"), 0);
    std::string first = getTmpDirName();
    ASSERT_EQ(upload(3, "def"), 0);
    EXPECT_FALSE(fileIsThere(first.c_str()));
    EXPECT_NE(first, getTmpDirName());
    EXPECT_EQ(readWhole(netGetFileName()), "def");
}

TEST_F(Transfer, ADownloadSendsOneBlockPerReadAndMayDeleteTheFile) {
    char path[] = "/var/tmp/xfertestXXXXXX";
    int fd = mkstemp(path);
    std::string data = pattern(4097);
    ASSERT_EQ(write(fd, data.data(), data.size()), 4097);
    close(fd);

    netSetFileName(path);
    for (int round = 0; round < 2; round++) {
        std::string got;
        std::vector<int> blocks;
        std::thread t = clientThread([&] { clientRc = rawDownload(&client, &got, &blocks); });
        EXPECT_EQ(rqDispatch(), 0);
        t.join();
        EXPECT_EQ(clientRc, 0);
        EXPECT_EQ(got, data);
        EXPECT_EQ(blocks, (std::vector<int>{2048, 2048, 1, 0}));
        EXPECT_TRUE(fileIsThere(path)) << "without deleteAfterSend the file stays named";
    }
    netDeleteFileAfterSend();
    std::string got;
    std::thread t = clientThread([&] { clientRc = rawDownload(&client, &got); });
    EXPECT_EQ(rqDispatch(), 0);
    t.join();
    EXPECT_EQ(got, data);
    EXPECT_FALSE(fileIsThere(path));
    EXPECT_STREQ(netGetFileName(), "");
    unlink(path);
}

TEST_F(Transfer, ADownloadOfNoFileEndsTheConversationWithoutAPacket) {
    for (const char *name : {"", "/var/tmp/no-such-file-of-xfertest"}) {
        clearErrors();
        netSetFileName(name);
        ASSERT_EQ(rawSend(&client, 'P'), 0);
        EXPECT_EQ(rqDispatch(), 1);
        EXPECT_TRUE(wasLogged(msgGet(427)));
        EXPECT_EQ(clientReceivesAll(), "");
    }
}

TEST_F(Transfer, OnlyTransferDirectoriesBelowVarTmpAreRemoved) {
    EXPECT_EQ(removeTmpDir(), 1) << "none remembered";

    char outside[] = "/tmp/xfertestXXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    char nested[] = "/var/tmp/tavoXXXXXX";
    ASSERT_NE(mkdtemp(nested), nullptr);
    std::string dotdot = std::string(nested) + "/../tavoX";
    for (const std::string &name : {std::string(outside), std::string("/var/tmp/other"), dotdot,
                                    std::string(nested) + "/sub"}) {
        setTmpDirName(name.c_str());
        EXPECT_EQ(removeTmpDir(), 1) << name;
        EXPECT_EQ(std::string(getTmpDirName()), name);
    }
    EXPECT_TRUE(dirExists(outside));

    // A transfer directory with a subdirectory and a link to a file outside:
    // the link goes, the file it points at stays.
    std::string keep = std::string(outside) + "/keep";
    std::ofstream(keep) << "kept";
    std::string sub = std::string(nested) + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::ofstream(sub + "/f") << "x";
    ASSERT_EQ(symlink(keep.c_str(), (std::string(nested) + "/link").c_str()), 0);
    ASSERT_EQ(symlink(outside, (std::string(nested) + "/dirlink").c_str()), 0);
    setTmpDirName(nested);
    EXPECT_EQ(removeTmpDir(), 0);
    EXPECT_FALSE(fileIsThere(nested));
    EXPECT_EQ(readWhole(keep), "kept");
    EXPECT_STREQ(getTmpDirName(), "");

    setTmpDirName(nested);
    EXPECT_EQ(removeTmpDir(), 0) << "a directory already gone counts as removed";
    unlink(keep.c_str());
    rmdir(outside);
}

TEST_F(Transfer, ViewTextIsFlushedInChunksAndOnlyWhenThereIsSome) {
    static char reportBuff[REPORT_BUFF_SIZE];
    reportBuff[0] = '\0';
    xferTextBuff(stdout, reportBuff, 1, 1);
    EXPECT_EQ(clientReceivesAll(), "") << "an empty buffer sends not even an empty T";

    memset(reportBuff, 'r', 5000);
    reportBuff[5000] = '\0';
    FILE *stream = tmpfile();
    xferTextBuff(stream, reportBuff, 1, 1);
    EXPECT_STREQ(reportBuff, "");
    std::vector<int> chunks;
    std::string text;
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    ASSERT_EQ(rawReadText(&client, &text, &chunks), 0);
    EXPECT_EQ(chunks, (std::vector<int>{2048, 2048, 904}));
    EXPECT_EQ(ftell(stream), 5000);
    fclose(stream);

    memset(reportBuff, 'q', sizeof reportBuff);  // no terminator at all
    xferTextBuff(nullptr, reportBuff, 0, 1);
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    ASSERT_EQ(rawReadText(&client, &text), 0);
    EXPECT_EQ(text.size(), REPORT_BUFF_SIZE - 1);

    memset(reportBuff, 's', 10);
    reportBuff[10] = '\0';
    xferTextBuff(nullptr, reportBuff, 0, 0);
    EXPECT_STREQ(reportBuff, "");
    EXPECT_EQ(clientReceivesAll(), "") << "nothing goes to the client without toNet";
}

void restartWith7() { _exit(7); }
void restartThatReturns() {}

// True for a process that ended through exit with a status other than 0.
bool exitedWithFailure(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// View text that cannot be sent ends the worker through its restart routine;
// the layer's own routine, and the fallback after a routine that returns,
// end it with a failure status, never as a success.
TEST(TransferDeath, ViewTextThatCannotBeSentRestartsTheWorker) {
    static char reportBuff[REPORT_BUFF_SIZE] = "some view text";
    netState.netFd = -1;
    void (*layerDefault)() = netState.restart;
    EXPECT_EXIT(xferTextBuff(nullptr, reportBuff, 0, 1), exitedWithFailure, "") << "the layer's own restart";
    EXPECT_EXIT(layerDefault(), exitedWithFailure, "");
    netState.restart = restartThatReturns;
    EXPECT_EXIT(xferTextBuff(nullptr, reportBuff, 0, 1), exitedWithFailure, "") << "a restart that returned";
    netState.restart = restartWith7;
    EXPECT_EXIT(xferTextBuff(nullptr, reportBuff, 0, 1), ::testing::ExitedWithCode(7), "");
    netState.restart = layerDefault;
}

}  // namespace
