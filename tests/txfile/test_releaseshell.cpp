// The Release command's extraction from a shell against a running tavod:
// files created and checked in through the File command are written by
// "Release -extract" into a local directory owned by the acting user, in the
// current, committed and date modes, and their bytes are compared with what
// went in.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "msg.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int FILE_COUNT = 100;

// A release r1 with FILE_COUNT files, a scratch directory of the test (the
// files' source) and a target directory.  The account nobody extracts as a
// family user; the server of the fixture runs as the family's own account,
// which cannot take nobody's ids, so the files are written as the family and
// the target is the family's.
class ReleaseExtractShell : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        pw = getpwnam("nobody");
        if (pw == nullptr) GTEST_SKIP() << "needs the account nobody";
        char pattern[] = "/tmp/relextXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        fs::create_directory(dir + "/out");
        ASSERT_EQ(chown((dir + "/out").c_str(), family.uid, family.gid), 0);
        Shell r = sh("User -create nobody -address nobody@example.com +super");
        ASSERT_EQ(r.status, 0) << r.err;
        r = sh("Host -create root@localhost -login nobody");
        ASSERT_EQ(r.status, 0) << r.err;
        r = sh("Release -create r1 -component root -process none");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string names;
        for (int i = 0; i < FILE_COUNT; i++) {
            write(name(i), content(i, 0));
            names += " " + name(i);
        }
        r = run("File -create" + names + " -release r1 -component root");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
        ShellFixture::TearDown();
    }
    // The path of file i: spread over nested directories.
    static std::string name(int i) {
        return "d" + std::to_string(i % 7) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".c";
    }
    // The text of file i at round: a few lines, none with a keyword.
    static std::string content(int i, int round) {
        std::string t;
        for (int line = 0; line <= i % 5; line++)
            t += "file " + std::to_string(i) + " line " + std::to_string(line) + " round " + std::to_string(round) +
                 "\n";
        return t;
    }
    Shell run(const std::string &line) { return sh("cd " + dir + " && " + line); }
    // Extracts r1 into the target as nobody with the extra flags.
    Shell extract(const std::string &flags) {
        return sh("Release -extract r1 -root " + dir + "/out -node NOMOUNT -become nobody " + flags);
    }
    void write(const std::string &relative, const std::string &bytes) {
        fs::create_directories(fs::path(dir + "/" + relative).parent_path());
        std::ofstream(dir + "/" + relative, std::ios::binary) << bytes;
    }
    std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The number of regular files below the target.
    int extracted() {
        int n = 0;
        for (const auto &e : fs::recursive_directory_iterator(dir + "/out"))
            if (e.is_regular_file()) n++;
        return n;
    }
    // Today as "yy/mm/dd", or with a year offset.
    static std::string today(int years = 0) {
        time_t now = time(nullptr);
        struct tm t{};
        localtime_r(&now, &t);
        char out[48];
        snprintf(out, sizeof out, "%02d/%02d/%02d", (t.tm_year + years) % 100, t.tm_mon + 1, t.tm_mday);
        return out;
    }
    const struct passwd *pw = nullptr;
    std::string dir;
};

TEST_F(ReleaseExtractShell, EveryFileComesBackByteForByteOwnedByTheWritingAccount) {
    // A second version of every third file.
    std::string changed;
    for (int i = 0; i < FILE_COUNT; i += 3) {
        Shell r = run("File -checkout " + name(i) + " -release r1");
        ASSERT_EQ(r.status, 0) << r.err;
        write(name(i), content(i, 1));
        changed += " " + name(i);
    }
    Shell r = run("File -checkin" + changed + " -release r1 -remarks 'second round'");
    ASSERT_EQ(r.status, 0) << r.err;

    for (const char *mode : {"", "-committed"}) {
        fs::remove_all(dir + "/out");
        fs::create_directory(dir + "/out");
        ASSERT_EQ(chown((dir + "/out").c_str(), family.uid, family.gid), 0);
        r = extract(std::string(mode) + " -verbose");
        ASSERT_EQ(r.status, 0) << mode << r.err;
        EXPECT_EQ(r.out, msgGet(485, "r1"));
        EXPECT_EQ(extracted(), FILE_COUNT) << mode;
        for (int i = 0; i < FILE_COUNT; i++) {
            std::string path = dir + "/out/" + name(i);
            EXPECT_EQ(read(path), content(i, i % 3 == 0 ? 1 : 0)) << mode << " " << name(i);
            struct stat st{};
            ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(st.st_uid, family.uid) << path;
        }
    }
}

TEST_F(ReleaseExtractShell, ADateSelectsTheFilesChangedOnThatDayOrLater) {
    // Dates read through the century window: last century's date takes
    // every file, next year's none.
    struct Case {
        std::string date;
        int files;
    } cases[] = {{today(), FILE_COUNT}, {today(-30), FILE_COUNT}, {today(+1), 0}};
    for (const Case &c : cases) {
        fs::remove_all(dir + "/out");
        fs::create_directory(dir + "/out");
        ASSERT_EQ(chown((dir + "/out").c_str(), family.uid, family.gid), 0);
        Shell r = extract("-date " + c.date);
        ASSERT_EQ(r.status, 0) << c.date << r.err;
        EXPECT_EQ(extracted(), c.files) << c.date;
    }
    EXPECT_EQ(read(dir + "/out/" + name(4)), "") << "nothing is written for a future date";
}

TEST_F(ReleaseExtractShell, RefusalsAndWarningsReachTheUser) {
    // A month out of range: refused before anything is written.
    Shell r = extract("-date 26/13/01");
    EXPECT_EQ(r.status, 1);
    std::string expected = msgGet(405, "13");
    expected += msgGet(404, "26/13/01");
    expected += msgGet(540, "r1");
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(extracted(), 0);
    // Ids given for a local target are ignored with a warning.
    r = extract("-uid 0 -gid 0");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE((r.out + r.err).find(msgGet(1667)), std::string::npos) << r.out << r.err;
    EXPECT_EQ(extracted(), FILE_COUNT);
    EXPECT_EQ(read(dir + "/out/" + name(7)), content(7, 0));
    // An unknown release.
    r = sh("Release -extract nowhere -root " + dir + "/out -node NOMOUNT -become nobody");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-"), std::string::npos) << r.err;
}

// The checks of the target that come before anything is mounted or
// written: ids other than the acting user's own in the mount form, and a
// root inside the family's home.
TEST_F(ReleaseExtractShell, TargetsThatCannotBeWrittenSafelyAreRefused) {
    struct Case {
        std::string flags;
        int message;
    } cases[] = {
        {"-root " + dir + "/out -node localhost -uid 0", 838},
        {"-root " + dir + "/out -node localhost -gid 0", 839},
        {"-root " + dir + "/out -node localhost -uid " + std::to_string(pw->pw_uid + 1), 838},
        {"-root " + family.home + "/stolen -node NOMOUNT", 0},
    };
    for (const Case &c : cases) {
        Shell r = sh("Release -extract r1 -become nobody " + c.flags);
        EXPECT_EQ(r.status, 1) << c.flags;
        if (c.message) EXPECT_NE(r.err.find(msgGet(c.message)), std::string::npos) << c.flags << "\n" << r.err;
        else EXPECT_NE(r.err.find(family.home + "/stolen"), std::string::npos) << c.flags << "\n" << r.err;
        EXPECT_EQ(extracted(), 0) << c.flags;
    }
    EXPECT_FALSE(fs::exists(family.home + "/stolen"));

    // A user of the family without a UNIX account has no account to write as.
    Shell r = sh("User -create ghostly -address ghostly@example.com +super");
    ASSERT_EQ(r.status, 0) << r.err;
    r = sh("Host -create root@localhost -login ghostly");
    ASSERT_EQ(r.status, 0) << r.err;
    r = sh("Release -extract r1 -root " + dir + "/out -node NOMOUNT -become ghostly");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-"), std::string::npos) << r.err;
    EXPECT_EQ(extracted(), 0);
}

// Keywords are expanded unless -nokeys, and -crlf ends every line with a
// carriage return and a line feed.
TEST_F(ReleaseExtractShell, KeywordsAndLineEndsFollowTheFlags) {
    write("kw.c", "version %I%\nplain line\n");
    Shell r = run("File -create kw.c -release r1 -component root");
    ASSERT_EQ(r.status, 0) << r.err;
    struct Case {
        std::string flags;
        std::string expected;
    } cases[] = {
        {"", "version 1.1\nplain line\n"},
        {"-nokeys", "version %I%\nplain line\n"},
        {"-crlf", "version 1.1\r\nplain line\r\n"},
        {"-nokeys -crlf", "version %I%\r\nplain line\r\n"},
    };
    for (const Case &c : cases) {
        fs::remove_all(dir + "/out");
        fs::create_directory(dir + "/out");
        ASSERT_EQ(chown((dir + "/out").c_str(), family.uid, family.gid), 0);
        r = extract(c.flags);
        ASSERT_EQ(r.status, 0) << c.flags << r.err;
        EXPECT_EQ(read(dir + "/out/kw.c"), c.expected) << c.flags;
        EXPECT_EQ(extracted(), FILE_COUNT + 1) << c.flags;
    }
}

}  // namespace
