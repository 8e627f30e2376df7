// The File command from a shell against a running tavod: a text and a
// binary file are created in a release, checked out, changed and checked in
// three times, and extracted at version 1.1 and at the latest version; the
// bytes are compared with what went in.  Refused paths, a second check-out,
// lock and unlock, and a download onto a symbolic link are tried as well.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "family.h"
#include "faultinject.h"
#include "msg.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory of the test, removed at the end.
class FileShell : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        char pattern[] = "/tmp/txfileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Shell r = sh("Release -create r1 -component root -process none");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
        ShellFixture::TearDown();
    }
    // Runs the command line in the scratch directory.
    Shell run(const std::string &line) { return sh("cd " + dir + " && " + line); }
    void write(const std::string &name, const std::string &bytes) {
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The account nobody as a superuser of the family from this host.
    void nobodyUser() {
        ASSERT_EQ(sh("User -create nobody -address nobody@example.com +super").status, 0);
        ASSERT_EQ(sh("Host -create nobody@localhost -login nobody").status, 0);
    }
    // Runs the command line in directory work as the account nobody.
    Shell asNobody(const std::string &work, const std::string &line) {
        return sh("cd " + work + " && setpriv --reuid=65534 --regid=65534 --clear-groups " + line);
    }
    // The check-outs that the family's audit log records.
    size_t checkOuts() {
        std::ifstream in(family.home + "/audit/log");
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t at = 0; (at = log.find(",FileCheckOut,", at)) != std::string::npos; at++) n++;
        return n;
    }
    std::string dir;
};

// Bytes of a binary file: every byte value, NUL and 0x01 included.
std::string binaryBytes(int seed) {
    std::string b;
    for (int i = 0; i < 40000; i++) b += static_cast<char>((i * 7 + seed * 13 + i / 255) & 0xff);
    return b;
}

TEST_F(FileShell, TextAndBinaryFilesGoThroughThreeCheckInsAndComeBackAtEveryVersion) {
    write("src/main.c", "int main() { return 0; }\n");
    write("logo.bin", binaryBytes(0));
    Shell r = run("File -create src/main.c -release r1 -component root -verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(87, "src/main.c"));
    r = run("File -create logo.bin -release r1 -component root -binary");
    ASSERT_EQ(r.status, 0) << r.err;

    std::string text = "int main() { return 0; }\n";
    for (int round = 1; round <= 3; round++) {
        fs::remove(dir + "/src/main.c");
        fs::remove(dir + "/logo.bin");
        r = run("File -checkout main.c logo.bin -release r1");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find('\x01'), std::string::npos) << "the path marker is the command's, not the user's";
        EXPECT_EQ(read("src/main.c"), text) << round;
        EXPECT_EQ(read("logo.bin"), binaryBytes(round - 1)) << round;
        text += "/* change " + std::to_string(round) + " */\n";
        write("src/main.c", text);
        write("logo.bin", binaryBytes(round));
        r = run("File -checkin src/main.c logo.bin -release r1 -remarks 'round " + std::to_string(round) + "'");
        ASSERT_EQ(r.status, 0) << r.err;
    }

    fs::remove_all(dir + "/src");
    fs::remove(dir + "/logo.bin");
    r = run("File -extract src/main.c logo.bin -release r1 -version 1.1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("src/main.c"), "int main() { return 0; }\n");
    EXPECT_EQ(read("logo.bin"), binaryBytes(0));
    r = run("File -extract src/main.c -release r1 -stdout");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);
    r = run("File -extract logo.bin -release r1 -relative out");
    ASSERT_EQ(r.status, 1) << "the -relative directory must exist";
    fs::create_directory(dir + "/out");
    r = run("File -extract logo.bin src/main.c -release r1 -relative out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("out/logo.bin"), binaryBytes(3));
    EXPECT_EQ(read("out/src/main.c"), text);
    r = run("File -extract src/main.c -release r1 -version 1.9");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(600, "1.9")), std::string::npos) << r.err;
    r = run("File -extract src/main.c -release r1 -version ../1.1");
    EXPECT_EQ(r.status, 1);
}

// Text of exactly size bytes: lines of letters and digits, the last one
// ending the text with its newline ("" for 0).
std::string textOfSize(size_t size, int seed) {
    std::string t;
    while (t.size() < size) {
        size_t line = std::min<size_t>(64, size - t.size());
        for (size_t i = 0; i + 1 < line; i++) t += static_cast<char>('a' + (seed + t.size() + i) % 26);
        t += '\n';
    }
    return t;
}

// Bytes of exactly size, every byte value among them.
std::string bytesOfSize(size_t size, int seed) {
    std::string b;
    for (size_t i = 0; i < size; i++) b += static_cast<char>((i * 7 + static_cast<size_t>(seed) * 29) & 0xff);
    return b;
}

TEST_F(FileShell, FilesOfNoBytesAndAroundTheUploadBlockSizeComeBackByteForByte) {
    // The upload travels in blocks of 2048 bytes ended by an empty block:
    // a file of no bytes, of exactly one block and of one block and a byte.
    struct {
        size_t first, second;
        bool binary;
    } cases[] = {
        {0, 2048, false}, {2048, 2049, false}, {2049, 0, false},
        {0, 2048, true},  {2048, 2049, true},  {2049, 0, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::string name = std::string(c.binary ? "b" : "t") + std::to_string(n++) + (c.binary ? ".bin" : ".txt");
        std::string first = c.binary ? bytesOfSize(c.first, n) : textOfSize(c.first, n);
        std::string second = c.binary ? bytesOfSize(c.second, n + 1) : textOfSize(c.second, n + 1);
        std::string what = name + " " + std::to_string(c.first) + " then " + std::to_string(c.second);
        write(name, first);
        Shell r = run("File -create " + name + " -release r1 -component root" + (c.binary ? " -binary" : ""));
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        fs::remove(dir + "/" + name);
        r = run("File -checkout " + name + " -release r1");
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_TRUE(fs::exists(dir + "/" + name)) << what;
        EXPECT_EQ(read(name), first) << what;
        write(name, second);
        r = run("File -checkin " + name + " -release r1");
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        fs::remove(dir + "/" + name);
        r = run("File -extract " + name + " -release r1 -version 1.1");
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_TRUE(fs::exists(dir + "/" + name)) << what;
        EXPECT_EQ(read(name), first) << what;
        fs::remove(dir + "/" + name);
        r = run("File -extract " + name + " -release r1");
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_TRUE(fs::exists(dir + "/" + name)) << what;
        EXPECT_EQ(read(name), second) << what;
        EXPECT_EQ(read(name).size(), c.second) << what;
    }
}

TEST_F(FileShell, PathsThatCannotBeStoredAreRefusedAtCreate) {
    write("ok.txt", "ok\n");
    struct {
        const char *path;
    } cases[] = {{"/etc/passwd"}, {"a/../ok.txt"}, {"a//ok.txt"}, {"./ok.txt"}};
    for (const auto &c : cases) {
        Shell r = run(std::string("File -create '") + c.path + "' -release r1 -component root");
        EXPECT_EQ(r.status, 1) << c.path;
    }
    // Over 195 characters; a '|', which the local file may hold.
    std::string longName(196, 'y');
    write(longName, "x\n");
    Shell r = run("File -create " + longName + " -release r1 -component root");
    EXPECT_EQ(r.status, 1);
    write("a|b", "x\n");
    r = run("File -create 'a|b' -release r1 -component root");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-"), std::string::npos) << r.err;
    r = run("File -create ok.txt -release r1 -component root");
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("File -create ok.txt -release r1 -component root");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(80, "ok.txt", "r1")), std::string::npos) << r.err;
}

TEST_F(FileShell, ACheckedOutFileIsRefusedUntilItIsUnlocked) {
    write("a.txt", "one\n");
    ASSERT_EQ(run("File -create a.txt -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -lock a.txt -release r1").status, 0);
    Shell r = run("File -checkout a.txt -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-053"), std::string::npos) << r.err;
    r = run("File -checkin a.txt -release r1");
    EXPECT_EQ(r.status, 0) << "a lock is a check-out without the copy: " << r.err;
    r = run("File -unlock a.txt -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(337, "a.txt", "r1")), std::string::npos) << r.err;
    ASSERT_EQ(run("File -checkout a.txt -release r1").status, 0);
    r = run("File -unlock a.txt -release r1 -verbose");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(94, "a.txt"));
    ASSERT_EQ(run("File -checkout a.txt -release r1").status, 0);
}

TEST_F(FileShell, ADownloadDoesNotFollowASymbolicLink) {
    write("a.txt", "one\n");
    ASSERT_EQ(run("File -create a.txt -release r1 -component root").status, 0);
    write("victim", "keep\n");
    fs::remove(dir + "/a.txt");
    fs::create_symlink(dir + "/victim", dir + "/a.txt");
    Shell r = run("File -extract a.txt -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("victim"), "keep\n");
    fs::remove(dir + "/a.txt");
    r = run("File -extract a.txt -release r1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("a.txt"), "one\n");
}

// An upload reads only a regular file reached without a symbolic link: a
// link, a file below a linked directory and a fifo are refused, promptly
// and before anything is sent, for a create and a check-in alike.
TEST_F(FileShell, AnUploadFollowsNoSymbolicLink) {
    write("secret", "not for the family\n");
    write("real/b.txt", "b\n");
    write("c.txt", "c\n");
    ASSERT_EQ(run("File -create c.txt -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -checkout c.txt -release r1").status, 0);
    fs::create_symlink(dir + "/secret", dir + "/a.txt");
    fs::create_symlink(dir + "/real", dir + "/linked");
    ASSERT_EQ(mkfifo((dir + "/f.txt").c_str(), 0644), 0);
    fs::remove(dir + "/c.txt");
    fs::create_symlink(dir + "/secret", dir + "/c.txt");
    const char *lines[][2] = {
        {"File -create a.txt -release r1 -component root", "a.txt"},
        {"File -create linked/b.txt -release r1 -component root", "linked/b.txt"},
        {"File -create f.txt -release r1 -component root", "f.txt"},
        {"File -checkin c.txt -release r1", "c.txt"},
    };
    for (const auto &line : lines) {
        Shell r = run(std::string("timeout 60 ") + line[0]);
        EXPECT_EQ(r.status, 1) << line[0];
        EXPECT_EQ(r.err, msgGet(1896, line[1])) << line[0];
    }
    Shell r = run("File -view a.txt -release r1");
    EXPECT_EQ(r.status, 1) << "nothing was created";
    r = run("File -extract c.txt -release r1 -stdout");
    EXPECT_EQ(r.out, "c\n") << "nothing was checked in";
    fs::remove(dir + "/c.txt");
    write("c.txt", "c2\n");
    r = run("File -checkin c.txt -release r1");
    EXPECT_EQ(r.status, 0) << "the check-out is still there: " << r.err;
}

// The permission bits of a local file.
unsigned modeOf(const std::string &path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0xffffu;
}

TEST_F(FileShell, CopiesNeverCarrySetIdBitsAndAModeHasAtMostFourDigits) {
    write("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(run("File -create tool.sh -release r1 -component root").status, 0);
    struct {
        const char *line;
        unsigned mode;
    } cases[] = {
        {"File -modify tool.sh -release r1 -mode 4755 && File -checkout tool.sh -release r1", 0755},
        {"File -unlock tool.sh -release r1 && File -modify tool.sh -release r1 -fmode 6777 && "
         "File -extract tool.sh -release r1",
         0555},
        {"File -modify tool.sh -release r1 -fmode 1644 && File -checkout tool.sh -release r1", 0644},
        {"File -unlock tool.sh -release r1 && File -extract tool.sh -release r1 -fmask 4750", 0},
        {"File -extract tool.sh -release r1 -fmask 750", 0750},
    };
    for (const auto &c : cases) {
        fs::remove(dir + "/tool.sh");
        Shell r = run(c.line);
        EXPECT_EQ(r.status, c.mode == 0 ? 1 : 0) << c.line << "\n" << r.err;
        if (c.mode != 0) EXPECT_EQ(modeOf(dir + "/tool.sh"), c.mode) << c.line;
    }
    // Five digits are refused before anything changes.
    ASSERT_EQ(run("File -modify tool.sh -release r1 -mode 644").status, 0);
    for (const char *mode : {"10644", "06440"}) {
        Shell r = run(std::string("File -modify tool.sh -release r1 -mode ") + mode);
        EXPECT_EQ(r.status, 1) << mode;
        EXPECT_EQ(r.err, msgGet(214, mode)) << "refused as a mode, not as a name";
    }
    Shell r = run("File -view tool.sh -release r1");
    EXPECT_NE(r.out.find("file mode       644\n"), std::string::npos) << r.out;
    // -dmask gives the directories that the extraction makes their mode.
    write("deep/er/x.c", "x\n");
    ASSERT_EQ(run("File -create deep/er/x.c -release r1 -component root").status, 0);
    fs::remove_all(dir + "/deep");
    fs::create_directory(dir + "/deep");
    r = run("File -extract deep/er/x.c -release r1 -dmask 700 -fmask 600");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(dir + "/deep/er"), 0700u);
    EXPECT_EQ(modeOf(dir + "/deep/er/x.c"), 0600u);
    EXPECT_EQ(modeOf(dir + "/deep"), 0755u) << "a directory that was there stays as it was";
}

TEST_F(FileShell, ACheckOutReplacesTheUsersReadOnlyCopyAndRefusesOneItCannotWrite) {
    nobodyUser();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string work = dir + "/work";
    fs::create_directory(work);
    ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
    write("work/a.txt", "one\n");
    write("work/b.txt", "two\n");
    write("work/sub/c.txt", "three\n");
    ASSERT_EQ(run("cd work && File -create a.txt b.txt sub/c.txt -release r1 -component root").status, 0);
    fs::remove(work + "/a.txt");
    Shell r = asNobody(work, "File -extract a.txt -release r1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(work + "/a.txt"), 0444u);
    r = asNobody(work, "File -checkout a.txt -release r1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("work/a.txt"), "one\n");
    EXPECT_EQ(modeOf(work + "/a.txt"), 0644u) << "the check-out's copy is writable";
    // Root's read-only copy in a directory that others may write, named by
    // its path or by its base name (the copy goes to the file's path): the
    // check-out is refused before it is asked for, so none is ever recorded.
    ASSERT_EQ(chmod((work + "/b.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod((work + "/sub/c.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
    ASSERT_EQ(chmod((work + "/sub").c_str(), 0777), 0);
    const size_t before = checkOuts();
    ASSERT_GT(before, 0u) << "the audit records check-outs";
    for (const auto &[name, path] : {std::pair{"b.txt", "b.txt"}, {"c.txt", "sub/c.txt"}}) {
        r = asNobody(work, std::string("File -checkout ") + name + " -release r1");
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, msgGet(603, path)) << name;
        EXPECT_EQ(checkOuts(), before) << name << " was checked out";
        r = run(std::string("File -lock ") + path + " -release r1");
        EXPECT_EQ(r.status, 0) << path << " is not checked out: " << r.err;
    }
    EXPECT_EQ(read("work/b.txt"), "two\n");
    EXPECT_EQ(read("work/sub/c.txt"), "three\n");
}

// A directory that the user may not write (0555) holding the user's own
// writable file: an extraction and a check-out write the copy into the
// file in place; a file that is missing or that the user may not write is
// refused with the directory named, before any check-out is asked for.
TEST_F(FileShell, ACopyIntoADirectoryTheUserMayNotWriteGoesInPlaceOrNamesTheDirectory) {
    nobodyUser();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string work = dir + "/work";
    fs::create_directory(work);
    write("work/a.txt", "the release's text\n");
    write("work/b.txt", "b\n");
    ASSERT_EQ(run("cd work && File -create a.txt b.txt -release r1 -component root").status, 0);
    fs::remove(work + "/b.txt");
    write("work/a.txt", "the user's own older and longer text\n");
    ASSERT_EQ(chown((work + "/a.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((work + "/a.txt").c_str(), 0644), 0);
    ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(work.c_str(), 0555), 0);
    struct Case {
        std::string line;
        unsigned mode;  // of a.txt after
    } written[] = {{"File -extract a.txt -release r1", 0444}, {"File -checkout a.txt -release r1", 0644}};
    for (const Case &c : written) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(chmod((work + "/a.txt").c_str(), 0644), 0);
        Shell r = asNobody(work, c.line);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read("work/a.txt"), "the release's text\n");
        EXPECT_EQ(modeOf(work + "/a.txt"), c.mode);
        EXPECT_EQ(fs::directory_iterator(work)->path().filename(), "a.txt");
    }
    ASSERT_EQ(run("File -unlock a.txt -release r1").status, 0);
    // Nothing to write in place: a new name, the user's read-only file.
    ASSERT_EQ(chmod((work + "/a.txt").c_str(), 0444), 0);
    const size_t before = checkOuts();
    for (const std::string &line : {std::string("File -extract b.txt -release r1"),
                                    std::string("File -checkout b.txt -release r1"),
                                    std::string("File -checkout a.txt -release r1")}) {
        SCOPED_TRACE(line);
        std::string name = line.substr(line.find(".txt") - 1, 5);
        Shell r = asNobody(work, line);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, msgGet(1925, work.c_str(), name.c_str()));
        EXPECT_EQ(checkOuts(), before) << "checked out";
        EXPECT_FALSE(fs::exists(work + "/b.txt"));
        EXPECT_EQ(read("work/a.txt"), "the release's text\n");
    }
    ASSERT_EQ(chmod(work.c_str(), 0755), 0);
}

// A copy written in place that the disk cannot hold whole (a small file
// system in a directory the user may not write) says so: the file may
// hold a part of it.
TEST_F(FileShell, ACopyInPlaceThatIsNotWholeSaysSo) {
    nobodyUser();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::string big(200000, 'x');
    write("big.txt", big);
    ASSERT_EQ(run("File -create big.txt -release r1 -component root").status, 0);
    std::string work = dir + "/small";
    fs::create_directory(work);
    ASSERT_EQ(mount("tmpfs", work.c_str(), "tmpfs", 0, "size=64k,mode=0755,uid=65534,gid=65534"), 0)
        << strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{work};
    write("small/big.txt", "the user's own text\n");
    ASSERT_EQ(chown((work + "/big.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(work.c_str(), 0555), 0);
    Shell r = asNobody(work, "File -extract big.txt -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(1926, "big.txt"));
    EXPECT_EQ(fs::directory_iterator(work)->path().filename(), "big.txt") << "a file was made";
}

// Names as long as the columns hold go through every action of the File
// program, by their path and by their base name; a base name one longer
// is refused by name at every action that gives a file its path, and the
// server goes on serving the session.
TEST_F(FileShell, NamesAsLongAsTheColumnsHoldGoThroughEveryAction) {
    ASSERT_EQ(sh("Release -create r2 -component root -process none").status, 0);
    const std::string b127(127, 'n');
    const std::string p195 = std::string(67, 'd') + "/" + std::string(127, 'p');
    for (const std::string &path : {b127, p195}) {
        const std::string base = path.substr(path.rfind('/') + 1);
        const std::string renamed = path.substr(0, path.size() - 1) + "z";
        write(path, "one\n");
        struct {
            std::string line;
            std::string out;  // "" for any
        } steps[] = {
            {"File -create " + path + " -release r1 -component root", ""},
            {"File -resolve " + base + " -release r1 -quiet", path + "\n"},
            {"File -view " + base + " -release r1", ""},
            {"File -checkout " + base + " -release r1", ""},
            {"File -checkin " + path + " -release r1", ""},
            {"File -extract " + base + " -release r1 -stdout", "one\n"},
            {"File -extract " + path + " -release r1 -version 1.1", ""},
            {"File -lock " + base + " -release r1", ""},
            {"File -unlock " + path + " -release r1", ""},
            {"File -modify " + base + " -release r1 -mode 640", ""},
            {"File -link " + base + " -release r1 -to r2", ""},
            {"File -rename " + path + " -release r2 -name " + renamed, ""},
            {"File -view " + renamed + " -release r2 -long", ""},
            {"File -delete " + base + " -release r1", ""},
            {"File -recreate " + base + " -release r1", ""},
            {"File -destroy " + base + " -release r1", ""},
        };
        for (const auto &step : steps) {
            Shell r = run(step.line);
            EXPECT_EQ(r.status, 0) << step.line << "\n" << r.err;
            if (!step.out.empty()) EXPECT_EQ(r.out, step.out) << step.line;
        }
    }
    // One character more in the base name.
    write("short.c", "s\n");
    ASSERT_EQ(run("File -create short.c -release r1 -component root").status, 0);
    const std::string b128(128, 'm');
    const std::string p195b128 = std::string(66, 'e') + "/" + std::string(128, 'q');
    for (const std::string &path : {b128, p195b128}) {
        write(path, "x\n");
        for (const std::string &line : {"File -create " + path + " -release r1 -component root",
                                        "File -rename short.c -release r1 -name " + path}) {
            Shell r = run(line);
            EXPECT_EQ(r.status, 1) << line;
            EXPECT_NE(r.err.find(msgGet(1153, 128, 127)), std::string::npos) << line << "\n" << r.err;
            r = run("File -view short.c -release r1");
            EXPECT_EQ(r.status, 0) << "after " << line << ": " << r.err;
        }
    }
    Shell r = run("File -view " + b128.substr(0, 127) + "x -release r1");
    EXPECT_EQ(r.status, 1) << "nothing was cut to 127";
}

// A stored mode of 0 is the copy's mode: it does not give a writable copy.
TEST_F(FileShell, AStoredModeOfNoBitsGivesACopyOfNoBits) {
    write("z.txt", "z\n");
    ASSERT_EQ(run("File -create z.txt -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -modify z.txt -release r1 -mode 0").status, 0);
    for (const char *line : {"File -extract z.txt -release r1", "File -checkout z.txt -release r1"}) {
        fs::remove(dir + "/z.txt");
        Shell r = run(line);
        ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
        EXPECT_EQ(modeOf(dir + "/z.txt"), 0u) << line;
        EXPECT_EQ(read("z.txt"), "z\n") << line;
    }
}

// A copy that standard output does not take (a full disk behind it) is
// said to be the output's failure, not the server's; the session stays in
// step for the next file, and a check-out is taken back.
TEST_F(FileShell, ACopyThatStandardOutputRefusesSaysSo) {
    write("a.c", "int a;\n");
    write("b.c", "int b;\n");
    ASSERT_EQ(run("File -create a.c b.c -release r1 -component root").status, 0);
    for (const char *action : {"-extract", "-checkout"}) {
        Shell r = run(std::string("File ") + action + " a.c b.c -release r1 -stdout > /dev/full");
        EXPECT_EQ(r.status, 2) << action << ": one failure a file";
        EXPECT_EQ(r.err, std::string(msgGet(1897)) + msgGet(1897)) << action;
        for (const char *name : {"a.c", "b.c"}) {
            r = run(std::string("File -lock ") + name + " -release r1");
            EXPECT_EQ(r.status, 0) << action << " " << name << " stayed checked out: " << r.err;
            ASSERT_EQ(run(std::string("File -unlock ") + name + " -release r1").status, 0);
        }
    }
}

// A copy is written where no process file system is mounted (a chroot, a
// container), for an extraction and a check-out alike.
TEST_F(FileShell, ACopyIsWrittenWithoutAProcessFileSystem) {
    write("a.c", "int a;\n");
    ASSERT_EQ(run("File -create a.c -release r1 -component root").status, 0);
    for (const char *action : {"-extract", "-checkout"}) {
        write("a.c", "the earlier copy\n");
        Shell r = run(std::string("unshare -m sh -c 'mount -t tmpfs none /proc && File ") + action +
                      " a.c -release r1'");
        EXPECT_EQ(r.status, 0) << action << "\n" << r.err;
        EXPECT_EQ(read("a.c"), "int a;\n") << action;
    }
    Shell r = run("File -unlock a.c -release r1");
    EXPECT_EQ(r.status, 0) << "the check-out was made: " << r.err;
}

// Blanks at either end of a path name are refused alike by a create and a
// rename (a leading one of a rename with its own message).
TEST_F(FileShell, BlanksAtEitherEndOfAPathAreRefusedByCreateAndRename) {
    write("a.txt", "a\n");
    write(" lead.txt", "l\n");
    write("trail.txt ", "t\n");
    ASSERT_EQ(run("File -create a.txt -release r1 -component root").status, 0);
    struct {
        std::string line;
        std::string said;
    } cases[] = {
        {"File -create ' lead.txt' -release r1 -component root", msgGet(1895, " lead.txt")},
        {"File -create 'trail.txt ' -release r1 -component root", msgGet(1895, "trail.txt ")},
        {"File -rename a.txt -name 'trail.txt ' -release r1", msgGet(1895, "trail.txt ")},
        {"File -rename a.txt -name ' lead.txt' -release r1", msgGet(1499)},
    };
    for (const auto &c : cases) {
        Shell r = run(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.line << "\n" << r.err;
    }
    Shell r = run("File -resolve a.txt -release r1 -quiet");
    EXPECT_EQ(r.out, "a.txt\n");
}

// Tracks are named in the releases that a call changes: the -to release
// of a link, and beside -release every -common release of a check-in.
TEST_F(FileShell, TracksAreLookedUpInTheReleasesThatTheCallChanges) {
    for (const char *r : {"rt", "ru"}) {
        ASSERT_EQ(sh(std::string("Release -create ") + r + " -component root -process track").status, 0);
    }
    ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID,"
                                " OWNERID) SELECT 90001, 'defect', 'd', 'd1', ID, 'working', 'an item', 1, 1"
                                " FROM COMPONENTS WHERE NAME='root';"),
              0);
    for (const char *r : {"rt", "ru"}) {
        Shell t = sh(std::string("Track -create -defect d1 -release ") + r);
        ASSERT_EQ(t.status, 0) << t.err;
    }
    write("a.c", "one\n");
    ASSERT_EQ(run("File -create a.c -release r1 -component root").status, 0);
    Shell r = run("File -link a.c -release r1 -to rt -defect d1");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("File -link a.c -release rt -to ru -defect d1");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run("File -checkout a.c -release rt").status, 0);
    write("a.c", "one\ntwo\n");
    r = run("File -checkin a.c -release rt -defect d1 -common ru");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *rel : {"rt", "ru"}) {
        r = run(std::string("File -extract a.c -stdout -release ") + rel);
        EXPECT_EQ(r.out, "one\ntwo\n") << rel << " " << r.err;
    }
    r = run("File -extract a.c -stdout -release r1");
    EXPECT_EQ(r.out, "one\n") << "the release that was not named stays";
}

// The actions and flags that the clients send beside those of the usage
// text's first lines: the configurable fields, destroy, resolve, a rename
// by -path, an unlock from a directory, a mode by -fmode.
TEST_F(FileShell, TheActionsOfTheClientsRunFromTheShell) {
    write("src/a.txt", "one\n");
    write("b.txt", "two\n");
    ASSERT_EQ(run("File -create src/a.txt b.txt -release r1 -component root").status, 0);
    struct {
        std::string line;
        int status;
        std::string out;
    } steps[] = {
        {"File -raw -configInfo", 0, ""},
        {"File -configInfo -release r1", 1, ""},
        {"File -resolve a.txt -release r1 -quiet", 0, "src/a.txt\n"},
        {"File -checkout src/a.txt -release r1 -relative " + dir, 0, ""},
        {"File -unlock src/a.txt -release r1 -relative " + dir + " -verbose", 0, msgGet(94, "src/a.txt")},
        {"File -rename src/a.txt -path src/c.txt -release r1 -verbose", 0, msgGet(96, "src/a.txt")},
        {"File -rename c.txt -path src/d.txt -name src/e.txt -release r1", 1, ""},
        {"File -modify c.txt -release r1 -fmode 640 -mode 640", 1, ""},
        {"File -modify c.txt -release r1 -fmode 640", 0, ""},
        {"File -view c.txt -release r1 -platform x86", 1, ""},
        {"File -destroy b.txt -release r1", 0, ""},
        {"File -view b.txt -release r1", 1, ""},
    };
    for (const auto &step : steps) {
        Shell r = run(step.line);
        EXPECT_EQ(r.status, step.status) << step.line << "\n" << r.err;
        EXPECT_EQ(r.out, step.out) << step.line;
    }
    Shell r = run("File -configInfo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out, "") << "the table of the fields";
    r = run("File -view c.txt -release r1");
    EXPECT_NE(r.out.find("file mode       640\n"), std::string::npos) << r.out;
}

TEST_F(FileShell, TheViewShowsTheStanzaTheLongListingAndTheReportForms) {
    write("src/a.txt", "one\n");
    ASSERT_EQ(run("File -create src/a.txt -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -checkout a.txt -release r1").status, 0);
    write("src/a.txt", "one\ntwo\n");
    Shell in = run("File -checkin src/a.txt -release r1 -remarks 'the second'");
    ASSERT_EQ(in.status, 0) << in.err;

    Shell r = run("File -view a.txt -release r1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\nbaseName        a.txt\nreleaseName     r1\ncompName        root\nversionSID      1.2\n"), 0u)
        << r.out;
    EXPECT_NE(r.out.find("nuPathName      src/a.txt\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("locks:"), std::string::npos) << "the stanza alone";

    ASSERT_EQ(run("File -lock a.txt -release r1").status, 0);
    r = run("File -view a.txt -release r1 -long");
    ASSERT_EQ(r.status, 0) << r.err;
    // A lock, no common files, no changes (no tracking), two versions, the
    // newest first with its remarks; the first has the creation's remarks.
    EXPECT_NE(r.out.find(std::string("locks:") + msgGet(709)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("common files:") + msgGet(636)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("changes:") + msgGet(636)), std::string::npos) << r.out;
    size_t versions = r.out.find(std::string("versions:") + msgGet(729));
    ASSERT_NE(versions, std::string::npos) << r.out;
    size_t second = r.out.find(" 1.2", versions), first = r.out.find(" 1.1", versions);
    EXPECT_LT(second, first) << r.out;
    EXPECT_NE(r.out.find("the second\n", second), std::string::npos) << r.out;
    ASSERT_EQ(run("File -unlock a.txt -release r1").status, 0);

    r = run("File -view nosuch.txt -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(84, "nosuch.txt", "r1")), std::string::npos) << r.err;

    // The generic report of the file views, in the table form with the
    // path by its right end.
    std::string deep = std::string(50, 'd') + "/b.txt";
    write(deep, "b\n");
    ASSERT_EQ(run("File -create " + deep + " -release r1 -component root").status, 0);
    r = run("Report -table -view fileView -where \"baseName = 'b.txt'\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + deep.substr(deep.size() - 44) + " r1 "), std::string::npos) << r.out;
    r = run("Report -raw -view fileView -where \"baseName = 'a.txt'\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("a.txt|r1|root|1.2|"), 0u) << r.out;
    ASSERT_EQ(run("File -lock a.txt -release r1").status, 0);
    r = run("Report -raw -view filesOutView -where \"releaseName = 'r1'\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("src/a.txt|r1|"), 0u) << r.out;
}

TEST_F(FileShell, DeleteRecreateRenameLinkModifyAndUndoFromTheShell) {
    ASSERT_EQ(sh("Release -create r2 -component root -process none").status, 0);
    ASSERT_EQ(sh("Component -create lib -parent root -process none").status, 0);
    write("a.txt", "one\n");
    ASSERT_EQ(run("File -create a.txt -release r1 -component root").status, 0);
    struct {
        std::string line;
        int status;
        std::string out;  // with -verbose
    } steps[] = {
        {"File -delete a.txt -release r1 -verbose", 0, msgGet(91, "a.txt")},
        {"File -delete a.txt -release r1", 1, ""},
        {"File -view a.txt -release r1", 0, ""},
        {"File -recreate a.txt -release r1 -verbose", 0, msgGet(95, "a.txt")},
        {"File -rename a.txt -name src/b.txt -release r1 -verbose", 0, msgGet(96, "a.txt")},
        {"File -rename b.txt -name . -release r1", 1, ""},
        {"File -link b.txt -release r1 -to r2 -verbose", 0, msgGet(97, "b.txt")},
        {"File -modify b.txt -release r1 -component lib -mode 600", 0, ""},
        {"File -modify b.txt -release r1", 1, ""},
        {"File -modify b.txt -release r1 -mode 9", 1, ""},
        {"File -undo b.txt -release r1", 1, ""},
        {"File -view b.txt -release r2 -long -force", 1, ""},
    };
    for (const auto &step : steps) {
        Shell r = run(step.line);
        EXPECT_EQ(r.status, step.status) << step.line << "\n" << r.err;
        if (!step.out.empty()) EXPECT_EQ(r.out, step.out) << step.line;
    }
    Shell r = run("File -view b.txt -release r2 -long");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("nuPathName      src/b.txt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("common files:") + msgGet(707)), std::string::npos) << r.out;
    r = run("File -view b.txt -release r1");
    EXPECT_NE(r.out.find("compName        lib\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("file mode       600\n"), std::string::npos) << r.out;

    // A check-in taken back from the shell: the copy is the first version.
    ASSERT_EQ(run("File -checkout b.txt -release r1").status, 0);
    write("src/b.txt", "one\ntwo\n");
    ASSERT_EQ(run("File -checkin src/b.txt -release r1").status, 0);
    r = run("File -undo b.txt -release r1 -verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(86, "b.txt"));
    r = run("File -extract b.txt -release r1 -stdout");
    EXPECT_EQ(r.out, "one\n");
}

TEST_F(FileShell, MigrateBringsAnSccsHistoryIntoARelease) {
    // An archive of three versions made with CSSC.
    std::string bin = "/usr/lib/x86_64-linux-gnu/cssc";
    write("m.c", "one\n");
    Shell r = run(bin + "/admin -im.c '-yfirst one' s.m.c && rm m.c && " + bin + "/get -e s.m.c && echo two >>m.c && " +
                  bin + "/delta '-ysecond one' s.m.c && " + bin + "/get -e s.m.c && echo three >>m.c && " + bin +
                  "/delta -ythird s.m.c");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("Migrate -create src/m.c -release r1 -component root -archive s.m.c -version 1.2 -verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, msgGet(87, "src/m.c"));
    r = run("File -extract m.c -release r1 -stdout");
    EXPECT_EQ(r.out, "one\ntwo\n");
    r = run("File -view m.c -release r1 -long");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t second = r.out.find(" 1.2 "), first = r.out.find(" 1.1 ");
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(second, first) << r.out;
    EXPECT_NE(r.out.find("second one\n", second), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("first one\n", first), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" 1.3 "), std::string::npos) << "the versions after 1.2 stay out";
    r = run("Migrate -create n.c -release r1 -component root -archive s.m.c -version 1.7");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(853, "1.7", "s.n.c")), std::string::npos) << r.err;
    r = run("Migrate -create n.c -release r1 -component root -archive nosuch");
    EXPECT_EQ(r.status, 1);
    // An archive named by a symbolic link is not sent.
    fs::create_symlink(dir + "/s.m.c", dir + "/s.link.c");
    r = run("Migrate -create l.c -release r1 -component root -archive s.link.c");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(1896, "s.link.c"));
    r = run("Migrate -create n.c -release r1 -component root -archive s.m.c -verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("File -extract n.c -release r1 -stdout");
    EXPECT_EQ(r.out, "one\ntwo\nthree\n") << "without -version the newest";
}

}  // namespace

// A copy that the local file system refuses at a write (a full disk), at
// its sync or only at its close (as NFS and quotas do), or whose temporary
// cannot be made or renamed, is reported as not written, for an extract
// and a check-out alike: the user's earlier copy stays as it was, nothing
// of the failed one is left, the next file of the command is written, and
// the check-out is taken back.
TEST_F(FileShell, ACopyWhoseCloseFailsIsReportedAsNotWritten) {
    std::string big = textOfSize(400 * 1024, 3);  // many blocks of the download
    write("a.c", big);
    write("b.c", "int b;\n");
    Shell r = run("File -create a.c b.c -release r1 -component root");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ctl = dir + "/fault";
    ASSERT_EQ(faultControlMake(ctl, getuid(), getgid()), 0);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (int kind : {FK_CLOSE, FK_WRITE, FK_SYNC, FK_OPEN, FK_RENAME})
    for (const char *command : {"File -extract a.c b.c -release r1", "File -checkout a.c b.c -release r1"}) {
        std::string what = std::string(faultKindName(kind)) + ": " + command;
        for (const char *name : {"a.c", "b.c"}) fs::remove(dir + "/" + name);
        write("a.c", "the earlier copy\n");
        ASSERT_EQ(chmod((dir + "/a.c").c_str(), 0444), 0);
        const std::vector<std::string> before = entries();
        ASSERT_EQ(faultArm(ctl, {kind, 1, FA_FAIL, kind == FK_WRITE ? ENOSPC : EIO}), 0);
        r = sh("cd " + dir + " && " + command, faultEnvironment(ctl));
        FaultShot shot = faultRead(ctl);
        faultDisarm(ctl);
        ASSERT_TRUE(shot.fired) << what;
        EXPECT_NE(shot.what.find("a.c"), std::string::npos) << what << ": " << shot.what;
        EXPECT_EQ(r.status, 1) << what << ": " << r.out;
        EXPECT_EQ(r.err, msgGet(1743, "a.c")) << what;
        EXPECT_EQ(read("a.c"), "the earlier copy\n") << what;
        EXPECT_EQ(modeOf(dir + "/a.c"), 0444u) << what;
        EXPECT_EQ(read("b.c"), "int b;\n") << what << ": the session stayed in step";
        fs::remove(dir + "/b.c");
        EXPECT_EQ(entries(), before) << what << ": a temporary was left";
        r = run("File -unlock b.c -release r1");
        r = run("File -lock a.c -release r1");
        EXPECT_EQ(r.status, 0) << what << ": the failed check-out was taken back: " << r.err;
        ASSERT_EQ(run("File -unlock a.c -release r1").status, 0);
    }
    r = run("File -checkout a.c -release r1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("a.c"), big);
}

// Whose an existing local file is and who may write its directory decide
// whether a copy may take its name; the copy is never written through the
// file (its other name keeps the bytes it had), for root as for a user.
TEST_F(FileShell, ACopyNeverGoesThroughAnotherAccountsFile) {
    ASSERT_EQ(sh("User -create nobody -address nobody@example.com +super").status, 0);
    ASSERT_EQ(sh("Host -create nobody@localhost -login nobody").status, 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    write("a.txt", "one\n");
    ASSERT_EQ(run("File -create a.txt -release r1 -component root").status, 0);
    fs::create_directory(dir + "/keep");
    constexpr uid_t ROOT = 0, NOBODY = 65534;
    struct {
        uid_t actor, dirOwner;
        unsigned dirMode;
        uid_t fileOwner;
        unsigned fileMode;
        bool replaced;
    } cases[] = {
        {ROOT, NOBODY, 0755, NOBODY, 0644, false},    // root in another account's directory
        {ROOT, ROOT, 0777, NOBODY, 0644, false},      // root's directory that others may write
        {ROOT, ROOT, 0755, NOBODY, 0666, true},       // root's own directory
        {ROOT, NOBODY, 0755, ROOT, 0444, true},       // root's own copy
        {NOBODY, NOBODY, 0777, ROOT, 0666, false},    // a world-writable file of root
        {NOBODY, ROOT, 01777, ROOT, 0666, false},     // a shared sticky directory
        {NOBODY, NOBODY, 0775, ROOT, 0644, false},    // a directory its group may write
        {NOBODY, NOBODY, 0755, ROOT, 0444, true},     // the user's own directory
        {NOBODY, NOBODY, 0755, NOBODY, 0444, true},   // the user's own read-only copy
    };
    int n = 0;
    for (const auto &c : cases)
    for (const char *action : {"-extract", "-checkout"}) {
        std::string place = dir + "/c" + std::to_string(n), kept = dir + "/keep/" + std::to_string(n++);
        std::string what = std::string(action) + " by " + std::to_string(c.actor) + " into " + place;
        fs::create_directory(place);
        write(place.substr(dir.size() + 1) + "/a.txt", "theirs\n");
        ASSERT_EQ(link((place + "/a.txt").c_str(), kept.c_str()), 0);
        ASSERT_EQ(chown((place + "/a.txt").c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(chmod((place + "/a.txt").c_str(), c.fileMode), 0);
        ASSERT_EQ(chown(place.c_str(), c.dirOwner, c.dirOwner), 0);
        ASSERT_EQ(chmod(place.c_str(), c.dirMode), 0);
        std::string line = std::string("File ") + action + " a.txt -release r1";
        if (c.actor != ROOT) line = "setpriv --reuid=65534 --regid=65534 --clear-groups " + line;
        Shell r = sh("cd " + place + " && " + line);
        EXPECT_EQ(r.status, c.replaced ? 0 : 1) << what << "\n" << r.err;
        if (!c.replaced) EXPECT_EQ(r.err, msgGet(603, "a.txt")) << what;
        EXPECT_EQ(read(place.substr(dir.size() + 1) + "/a.txt"), c.replaced ? "one\n" : "theirs\n") << what;
        EXPECT_EQ(read("keep/" + std::to_string(n - 1)), "theirs\n") << what << ": written through";
        struct stat st{};
        ASSERT_EQ(lstat((place + "/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.replaced ? c.actor : c.fileOwner) << what;
        // A refused check-out was never asked for.
        r = run(std::string(c.replaced && action[1] == 'c' ? "File -unlock" : "File -lock") + " a.txt -release r1");
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        if (!(c.replaced && action[1] == 'c')) ASSERT_EQ(run("File -unlock a.txt -release r1").status, 0);
    }
}


