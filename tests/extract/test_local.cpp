// Local extraction of versions from real CSSC archives and the server's
// binary store: contents, modes, directories, CR-LF conversion, existing
// targets, links in the target tree, unsafe paths and failures.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "extracttest.h"
#include "needs.h"
#include "testerror.h"

namespace {

using namespace extracttest;

class Local : public ExtractTest {
  protected:
    // Descriptors the process has open.
    static int openDescriptors() { return static_cast<int>(names("/proc/self/fd").size()); }
};

TEST_F(Local, TextVersionWithDirectoriesAndStoredMode) {
    textArchive(11, "line one\nline two\n");
    ASSERT_EQ(initLocal(), 0) << msg;
    EXPECT_STREQ(directory, target.c_str());
    EXPECT_EQ(extractState.mountActive, 1);
    FileRecord row = fileRow(1, "text", "755");
    ASSERT_EQ(extract(row, 11, "src/lib/a.c"), 0) << msg;
    EXPECT_EQ(readFile(at("src/lib/a.c")), "line one\nline two\n");
    EXPECT_EQ(modeOf(at("src/lib/a.c")), 0555u);  // write bits taken away
    EXPECT_EQ(extractState.fMode, 0555u);
    EXPECT_EQ(modeOf(at("src")), 0750u);  // directory mode 0 asks for 0750
    EXPECT_EQ(modeOf(at("src/lib")), 0750u);
    // Nothing but the file itself is left in its directory.
    EXPECT_EQ(names(at("src/lib")), std::vector<std::string>{"a.c"});
    extractEnd(1);
    EXPECT_EQ(extractState.mountActive, 0);
    EXPECT_TRUE(exists(target));  // a local target is the user's own directory
    EXPECT_EQ(msg[0], '\0');
}

struct ModeCase {
    mode_t fileMode;   // requested, 0 for the stored one
    const char *stored;
    mode_t dirMode;
    mode_t wantFile;
    mode_t wantDir;
};

// Set-id and sticky bits are dropped, of a request and of the stored mode.
constexpr ModeCase modeCases[] = {
    {0, "755", 0, 0555, 0750},   {0, "644", 0755, 0444, 0755},   {04755, "644", 02775, 0755, 0775},
    {0640, "755", 0700, 0640, 0700}, {0, "4755", 0, 0555, 0750}, {0, "", 0, 0440, 0750},
    {0, "9x", 0, 0440, 0750},    {0, "6777", 0, 0555, 0750},  {0, "1644", 0, 0444, 0750},
};

TEST_F(Local, ModesTable) {
    textArchive(12, "x\n");
    int n = 0;
    for (const ModeCase &c : modeCases) {
        ASSERT_EQ(initLocal(c.fileMode, c.dirMode), 0);
        std::string rel = "d" + std::to_string(n++) + "/f";
        FileRecord row = fileRow(1, "text", c.stored);
        ASSERT_EQ(extract(row, 12, rel), 0) << msg;
        EXPECT_EQ(modeOf(at(rel)), c.wantFile) << rel << " stored " << c.stored;
        EXPECT_EQ(modeOf(at(rel.substr(0, rel.find('/')))), c.wantDir) << rel;
    }
}

TEST_F(Local, CarriageReturnsForTextKindsOnly) {
    textArchive(13, "a\nb\n");
    textArchive(14, "a\nb\n", VC_SPECIAL);
    ASSERT_EQ(create(VC_LONG, 15, "raw\nbytes\n"), 0) << msg;
    ASSERT_EQ(create(VC_BINARY, 16, "bin\n"), 0) << msg;
    ASSERT_EQ(initLocal(), 0);
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 13, "text.txt", 1), 0) << msg;
    EXPECT_EQ(readFile(at("text.txt")), "a\r\nb\r\n");
    ASSERT_EQ(extract(fileRow(2, "special", "644"), 14, "special.txt", 1), 0) << msg;
    EXPECT_EQ(readFile(at("special.txt")), "a\r\nb\r\n\x1a");
    ASSERT_EQ(extract(fileRow(3, "long", "644"), 15, "long.txt", 1), 0) << msg;
    EXPECT_EQ(readFile(at("long.txt")), "raw\r\nbytes\r\n");
    ASSERT_EQ(extract(fileRow(4, "binary", "644"), 16, "bin.dat", 1), 0) << msg;
    EXPECT_EQ(readFile(at("bin.dat")), "bin\n");
    ASSERT_EQ(extract(fileRow(5, "text", "644"), 13, "plain.txt", 0), 0) << msg;
    EXPECT_EQ(readFile(at("plain.txt")), "a\nb\n");
}

TEST_F(Local, ConversionKeepsAnExistingCarriageReturnAndWorksInBlocks) {
    std::string in = path("in"), out = path("out");
    writeFile(in, "dos\r\nline\n");
    ASSERT_EQ(crlfConversion(out.c_str(), in.c_str(), VC_TEXT, msg), 0);
    EXPECT_EQ(readFile(out), "dos\r\r\nline\r\n");
    EXPECT_FALSE(exists(in));
    // Across several 2048-byte blocks, with line feeds at the block edges.
    std::string big, want;
    for (int i = 0; i < 3000; i++) {
        std::string line(i % 7 == 0 ? 2047 : i % 50, 'x');
        big += line + "\n";
        want += line + "\r\n";
    }
    writeFile(in, big);
    ASSERT_EQ(crlfConversion(out.c_str(), in.c_str(), VC_LONGSP, msg), 0);
    EXPECT_EQ(readFile(out), want + "\x1a");
    EXPECT_EQ(crlfConversion(out.c_str(), path("missing").c_str(), VC_TEXT, msg), -1);
}

TEST_F(Local, ConversionWithoutATemporaryFileFails427) {
    std::string in = path("in");
    writeFile(in, "a\n");
    clearErrors();
    EXPECT_EQ(crlfConversion("/proc/no-such-dir/out", in.c_str(), VC_TEXT, msg), -1);
    EXPECT_TRUE(msgHas(427));
    EXPECT_FALSE(exists(in));
}

TEST_F(Local, ReadOnlyTargetIsReplacedAndOwnerOnlyWritable) {
    textArchive(17, "new\n");
    ASSERT_EQ(initLocal(), 0);
    writeFile(at("ro.txt"), "old\n");
    chmod(at("ro.txt").c_str(), 0444);
    ASSERT_EQ(extract(fileRow(1, "text", "664"), 17, "ro.txt"), 0) << msg;
    EXPECT_EQ(readFile(at("ro.txt")), "new\n");
    EXPECT_EQ(modeOf(at("ro.txt")), 0444u);
}

// A read-only target that is also a link of another file is replaced by
// name; the other file keeps its contents and its mode.
TEST_F(Local, ReadOnlyTargetLinkedElsewhereKeepsItsMode) {
    textArchive(29, "new\n");
    ASSERT_EQ(initLocal(), 0);
    const std::string elsewhere = path("elsewhere.txt");
    writeFile(elsewhere, "keep\n");
    chmod(elsewhere.c_str(), 0444);
    ASSERT_EQ(link(elsewhere.c_str(), at("ro.txt").c_str()), 0);
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 29, "ro.txt"), 0) << msg;
    EXPECT_EQ(readFile(at("ro.txt")), "new\n");
    EXPECT_EQ(readFile(elsewhere), "keep\n");
    EXPECT_EQ(modeOf(elsewhere), 0444u);
}

// A read-only file of another account cannot be taken over: 603 names the
// file as the user sees it.
TEST_F(Local, ReadOnlyTargetOfAnotherAccountGives603) {
    const struct passwd *pw = nobody();
    if (geteuid() != 0 || pw == nullptr) TEST_CANNOT_RUN("needs root and the account nobody");
    textArchive(18, "new\n");
    ASSERT_EQ(chown(target.c_str(), pw->pw_uid, pw->pw_gid), 0);
    writeFile(at("theirs.txt"), "theirs\n");
    chmod(at("theirs.txt").c_str(), 0444);
    ASSERT_EQ(initLocal(), 0);
    int rc = inChild([&] {
        if (setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) return 2;
        int r = extract(fileRow(1, "text", "644"), 18, "theirs.txt");
        EXPECT_EQ(r, 603);
        EXPECT_TRUE(msgHas(603, (target + "/theirs.txt").c_str()));
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(at("theirs.txt")), "theirs\n");
}

// A directory this process made with a mode that lets another account
// write (-dmask) may hold that account's files: a read-only one planted
// there between two files is not taken over (603).
TEST_F(Local, ReadOnlyFilePlantedInAMadeSharedDirectoryGives603) {
    const struct passwd *pw = nobody();
    if (geteuid() != 0 || pw == nullptr) TEST_CANNOT_RUN("needs root and the account nobody");
    textArchive(34, "new\n");
    ASSERT_EQ(chmod(target.c_str(), 0777), 0);
    const uid_t writer = 65533;  // the extracting account; nobody shares its group
    for (mode_t dirMode : {0777, 0775}) {
        const std::string dir = "shared" + std::to_string(dirMode);
        int planted[2], done[2];
        ASSERT_EQ(pipe(planted), 0);
        ASSERT_EQ(pipe(done), 0);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            char c = 0;
            if (setgroups(0, nullptr) != 0 || setgid(writer) != 0 || setuid(writer) != 0) _exit(9);
            if (initLocal(0, dirMode) != 0) _exit(8);
            if (extract(fileRow(1, "text", "644"), 34, dir + "/first") != 0) _exit(7);
            if (write(done[1], &c, 1) != 1 || read(planted[0], &c, 1) != 1) _exit(6);
            int rc = extract(fileRow(1, "text", "644"), 34, dir + "/second");
            extractEnd(1);
            _exit(rc == 603 && msgHas(603, (target + "/" + dir + "/second").c_str()) ? 0 : 1);
        }
        char c = 0;
        ASSERT_EQ(read(done[0], &c, 1), 1);
        EXPECT_EQ(modeOf(at(dir)), dirMode);
        EXPECT_EQ(inChild([&] {
                      if (setgroups(0, nullptr) != 0 || setgid(writer) != 0 || setuid(pw->pw_uid) != 0) return 9;
                      writeFile(at(dir + "/second"), "theirs\n");
                      return chmod(at(dir + "/second").c_str(), 0444) == 0 ? 0 : 8;
                  }),
                  0);
        ASSERT_EQ(write(planted[1], &c, 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dirMode << " " << status;
        EXPECT_EQ(readFile(at(dir + "/second")), "theirs\n") << dirMode;
        for (int fd : {planted[0], planted[1], done[0], done[1]}) close(fd);
    }
}

TEST_F(Local, LinksInTheTargetTreeAreNeverFollowed) {
    textArchive(19, "payload\n");
    std::string outside = path("outside");
    mkdir(outside.c_str(), 0755);
    writeFile(outside + "/victim", "keep\n");
    ASSERT_EQ(initLocal(), 0);
    // A directory component that is a link: 402, nothing written through it.
    ASSERT_EQ(symlink(outside.c_str(), at("sub").c_str()), 0);
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 19, "sub/victim"), 402);
    EXPECT_TRUE(msgHas(402, (target + "/sub").c_str()));
    EXPECT_EQ(readFile(outside + "/victim"), "keep\n");
    // A target name that is a link is replaced by the file; its target stays.
    ASSERT_EQ(symlink((outside + "/victim").c_str(), at("file").c_str()), 0);
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 19, "file"), 0) << msg;
    EXPECT_EQ(readFile(outside + "/victim"), "keep\n");
    struct stat st;
    ASSERT_EQ(lstat(at("file").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readFile(at("file")), "payload\n");
}

TEST_F(Local, PathsThatLeaveTheTargetAreRefused) {
    textArchive(20, "x\n");
    ASSERT_EQ(initLocal(), 0);
    for (const char *rel : {"/etc/passwd", "../escape", "a/../../escape", "a//b", "a/", "", "..", "a/.."}) {
        msg[0] = '\0';
        EXPECT_EQ(extract(fileRow(1, "text", "644"), 20, rel), 402) << rel;
        EXPECT_TRUE(msgHasStart(402)) << rel;
    }
    EXPECT_FALSE(exists(path("escape")));
    EXPECT_FALSE(exists(target + "/../escape"));
    EXPECT_TRUE(names(target).empty());
    // A name with dots that is no ".." is an ordinary name.
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 20, "..a/.b/c.."), 0) << msg;
    EXPECT_TRUE(exists(at("..a/.b/c..")));
}

TEST_F(Local, FailedVersionLeavesTheEarlierTargetAndNoTemporaryFile) {
    ASSERT_EQ(initLocal(), 0);
    writeFile(at("kept.txt"), "earlier\n");
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 99, "kept.txt"), 1);  // no archive for source 99
    EXPECT_TRUE(msgEndsWith(36));
    EXPECT_EQ(readFile(at("kept.txt")), "earlier\n");
    EXPECT_EQ(names(target), std::vector<std::string>{"kept.txt"});
}

TEST_F(Local, DirectoryInThePlaceOfTheFile) {
    textArchive(21, "x\n");
    ASSERT_EQ(initLocal(), 0);
    mkdir(at("name").c_str(), 0755);
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 21, "name"), 1);
    EXPECT_TRUE(msgHas(867, (target + "/name").c_str()));
    EXPECT_TRUE(msgEndsWith(36));
}

// In a directory the extraction made itself a directory in the way is
// refused alike, and no temporary file stays.
TEST_F(Local, DirectoryInThePlaceOfTheFileInAMadeDirectory) {
    textArchive(21, "x\n");
    ASSERT_EQ(initLocal(), 0);
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 21, "made/first"), 0) << msg;
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 21, "made/name/inner"), 0) << msg;
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 21, "made/name"), 1);
    EXPECT_TRUE(msgHas(867, (target + "/made/name").c_str()));
    EXPECT_TRUE(msgEndsWith(36));
    EXPECT_EQ(names(at("made")), (std::vector<std::string>{"first", "name"}));
    EXPECT_EQ(names(at("made/name")), std::vector<std::string>{"inner"});
}

TEST_F(Local, RowlessFileTakesItsTypeFromTheArchive) {
    textArchive(22, "text archive\n");
    ASSERT_EQ(create(VC_BINARY, 23, "binary store\n"), 0) << msg;
    ASSERT_EQ(initLocal(), 0);
    ASSERT_EQ(extract(fileRow(-1, "", "644"), 22, "t", 1), 0) << msg;
    EXPECT_EQ(readFile(at("t")), "text archive\r\n");  // a text archive: converted
    ASSERT_EQ(extract(fileRow(-1, "", "644"), 23, "b", 1), 0) << msg;
    EXPECT_EQ(readFile(at("b")), "binary store\n");
}

TEST_F(Local, LaterVersionsAndKeywords) {
    textArchive(24, "%W%\nv1\n");
    std::string newSid;
    checkout(VC_TEXT, 24, "1.1", &newSid);
    ASSERT_EQ(checkin(VC_TEXT, 24, newSid, "%W%\nv2\n"), 0) << msg;
    ASSERT_EQ(initLocal(), 0);
    FileRecord row = fileRow(1, "text", "644");
    ASSERT_EQ(extractFile(&row, 24, "1.1", 1, "old", "", 0, msg, 1, 0), 0) << msg;
    EXPECT_EQ(readFile(at("old")), "%W%\nv1\n");
    ASSERT_EQ(extractFile(&row, 24, newSid.c_str(), 0, "new", "a.c, comp, rel", 0, msg, 1, 0), 0) << msg;
    std::string text = readFile(at("new"));
    EXPECT_NE(text.find("a.c, comp, rel"), std::string::npos) << text;
    EXPECT_NE(text.find("v2"), std::string::npos);
}

int forks = 0;
// Counts forks through the seam.
pid_t countingFork() {
    forks++;
    return fork();
}

// Versions the layer reads itself go straight into the target, with no
// command run; one holding keywords to expand is still written by get.
TEST_F(Local, PlainTextVersionsAreWrittenWithoutACommand) {
    textArchive(29, "plain\n100% text\n");
    textArchive(30, "id %I%\n");
    int before = openDescriptors();
    ASSERT_EQ(initLocal(), 0);
    OsEnv saved = osEnv;
    osEnv.fork = countingFork;
    FileRecord row = fileRow(1, "text", "644");
    for (int noKeywords : {1, 0}) {
        std::string rel = "k" + std::to_string(noKeywords) + "/f";
        ASSERT_EQ(extractFile(&row, 29, "1.1", noKeywords, rel.c_str(), "", 0, msg, 1, 0), 0) << msg;
        EXPECT_EQ(readFile(at(rel)), "plain\n100% text\n");
        EXPECT_EQ(names(at(rel.substr(0, 2))), std::vector<std::string>{"f"});
    }
    EXPECT_EQ(forks, 0);
    ASSERT_EQ(extractFile(&row, 30, "1.1", 0, "k0/g", "", 0, msg, 1, 0), 0) << msg;
    EXPECT_GT(forks, 0);
    EXPECT_EQ(readFile(at("k0/g")), "id 1.1\n");
    osEnv = saved;
    extractEnd(1);
    EXPECT_EQ(openDescriptors(), before) << "the target's directories are closed at the end";
}

// A directory of the target is opened once per extraction: a link put in
// its place later redirects nothing; the file lands in the directory itself.
TEST_F(Local, ADirectoryOpenedOnceIsNotRedirectedByALinkPutInItsPlace) {
    textArchive(31, "one\n");
    std::string outside = path("elsewhere");
    mkdir(outside.c_str(), 0755);
    ASSERT_EQ(initLocal(), 0);
    FileRecord row = fileRow(1, "text", "644");
    ASSERT_EQ(extract(row, 31, "a/1"), 0) << msg;
    ASSERT_EQ(rename(at("a").c_str(), at("b").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), at("a").c_str()), 0);
    EXPECT_EQ(extract(row, 31, "a/2"), 0) << msg;
    EXPECT_EQ(names(outside), std::vector<std::string>{});
    EXPECT_EQ(names(at("b")), (std::vector<std::string>{"1", "2"}));
    extractEnd(1);
    // A new extraction opens the path anew and refuses the link.
    ASSERT_EQ(initLocal(), 0);
    EXPECT_EQ(extract(row, 31, "a/3"), 402);
    EXPECT_EQ(names(outside), std::vector<std::string>{});
}

// A directory opened before and then moved out of the target, with a link
// to its new place put in its old one, never starts a new path: the path is
// walked from the target again and the link refused.
TEST_F(Local, ADirectoryMovedOutOfTheTargetStartsNoNewPath) {
    textArchive(32, "x\n");
    std::string outside = path("away");
    mkdir(outside.c_str(), 0755);
    ASSERT_EQ(initLocal(), 0) << msg;
    FileRecord row = fileRow(1, "text", "644");
    ASSERT_EQ(extract(row, 32, "a/f1"), 0) << msg;
    ASSERT_EQ(rename(at("a").c_str(), (outside + "/moved").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), at("a").c_str()), 0);
    EXPECT_EQ(extract(row, 32, "a/b/f2"), 402);
    EXPECT_EQ(extract(row, 32, "a/moved/c/f3"), 402);
    EXPECT_EQ(names(outside + "/moved"), std::vector<std::string>{"f1"});
}

// What may happen to the directories an extraction made between two of its
// files, and where the next new path below them must then go.  A new path
// starts from a directory made here only while every level above it is
// still in place; otherwise it is walked from the target, which refuses a
// link and takes a directory now standing in the old one's place.
struct MovedLevelCase {
    const char *what;
    mode_t dirMode;      // the extraction's directory mode (0: 0750, which no other account may write)
    bool asOther;        // the change is made by another account (nobody), else by root
    const char *shared;  // a directory of that account's own in the target, made first ("" for none)
    const char *first;   // extracted before the change
    const char *moved;   // the directory moved away (below the target),
    const char *to;      // to this path below the scratch directory "away" ("" for nowhere: renamed
                         // in place as moved + "~")
    bool link;           // a link to "away" put in its place, else a new directory of the same name
    const char *then;    // extracted after the change
    int rc;              // extractFile's result for it
    const char *lands;   // where then's file is found below the target ("" for nowhere)
};

const MovedLevelCase movedLevelCases[] = {
    {"nothing changed", 0, false, "", "a/b/f1", "", "", false, "a/b/c/f2", 0, "a/b/c/f2"},
    {"the start moved out, a link in its place", 0, false, "", "a/b/f1", "a/b", "moved", true, "a/b/c/f2", 402,
     ""},
    {"a level above the start moved out, a link in its place", 0, false, "", "a/b/f1", "a", "moved", true,
     "a/b/c/f2", 402, ""},
    {"a level above the start replaced by a new directory", 0, false, "", "a/b/f1", "a", "moved", false,
     "a/b/c/f2", 0, "a/b/c/f2"},
    {"another account renames a level in the target and links it away", 0, true, "", "a/b/f1", "a", "", true,
     "a/b/c/f2", 402, ""},
    {"another account moves its own directory above the start out", 0, true, "s", "s/a/f1", "s", "moved", true,
     "s/a/c/f2", 402, ""},
    {"another account moves a directory it may write out", 0777, true, "", "w/f1", "w", "moved", true, "w/c/f2",
     402, ""},
};

TEST_F(Local, ANewPathBelowADirectoryMadeHereStartsThereOnlyWhileItsLevelsAreInPlace) {
    textArchive(35, "x\n");
    const struct passwd *other = nobody();
    ASSERT_NE(other, nullptr);
    std::string away = path("away");
    for (const MovedLevelCase &c : movedLevelCases) {
        SCOPED_TRACE(c.what);
        removeTree(target);
        removeTree(away);
        ASSERT_EQ(mkdir(target.c_str(), 0777), 0);
        ASSERT_EQ(chmod(target.c_str(), 0777), 0);  // another account may write the target itself
        ASSERT_EQ(mkdir(away.c_str(), 0777), 0);
        ASSERT_EQ(chmod(away.c_str(), 0777), 0);
        if (c.shared[0] != '\0') {
            ASSERT_EQ(mkdir(at(c.shared).c_str(), 0777), 0);
            ASSERT_EQ(chown(at(c.shared).c_str(), other->pw_uid, other->pw_gid), 0);
        }
        ASSERT_EQ(initLocal(0, c.dirMode), 0) << msg;
        FileRecord row = fileRow(1, "text", "644");
        ASSERT_EQ(extract(row, 35, c.first), 0) << msg;
        if (c.moved[0] != '\0') {
            auto change = [&] {
                std::string from = at(c.moved), to = c.to[0] ? away + "/" + c.to : from + "~";
                if (rename(from.c_str(), to.c_str()) != 0) return 2;
                if (c.link ? symlink(away.c_str(), from.c_str()) : mkdir(from.c_str(), 0755)) return 3;
                return 0;
            };
            EXPECT_EQ(inChild([&] {
                          if (c.asOther && (setgid(other->pw_gid) != 0 || setuid(other->pw_uid) != 0)) return 4;
                          return change();
                      }),
                      0);
        }
        EXPECT_EQ(extract(row, 35, c.then), c.rc) << msg;
        if (c.lands[0] != '\0') {
            EXPECT_EQ(readFile(at(c.lands)), "x\n");
        }
        // Nothing new ever lands outside the target: what was moved away
        // holds only the first file.
        std::vector<std::string> outside;
        for (const auto &e : std::filesystem::recursive_directory_iterator(away))
            if (!e.is_symlink() && !e.is_directory()) outside.push_back(e.path().string().substr(away.size() + 1));
        const std::string first = c.first;
        const std::vector<std::string> none, moved = {std::string(c.to) + "/" + first.substr(strlen(c.moved) + 1)};
        EXPECT_EQ(outside, c.to[0] != '\0' ? moved : none);
        extractEnd(1);
    }
    removeTree(away);
}

// A directory is made with the requested mode whatever the umask of the
// process, which may differ from one extraction to the next.
TEST_F(Local, DirectoriesGetTheirModeWhateverTheUmask) {
    textArchive(36, "x\n");
    const mode_t saved = umask(022);
    int n = 0;
    for (mode_t mask : {022, 077, 0, 0777, 002})
        for (mode_t dirMode : {0750, 0775, 0700, 0777}) {
            umask(mask);
            ASSERT_EQ(initLocal(0, dirMode), 0) << msg;
            std::string dir = "u" + std::to_string(n++);
            EXPECT_EQ(extract(fileRow(1, "text", "644"), 36, dir + "/d/f"), 0) << msg;
            EXPECT_EQ(extract(fileRow(1, "text", "644"), 36, dir + "/d/e/f"), 0) << msg;
            for (const std::string &d : {dir, dir + "/d", dir + "/d/e"})
                EXPECT_EQ(modeOf(at(d)), dirMode) << d << " umask " << std::oct << mask;
            extractEnd(1);
        }
    umask(saved);
}

// Every file gets its mode whatever the umask takes away from a create,
// also when the files of one directory ask for different modes (one that
// came out whole says nothing of a wider one), in a directory made by the
// extraction and in one that was there before.
TEST_F(Local, FilesGetTheirModeWhateverTheUmaskAndTheModesBeforeThem) {
    textArchive(37, "x\n");
    const mode_t saved = umask(022);
    struct Case {
        mode_t mask;
        std::vector<const char *> stored;  // the files of one directory, in turn
    } cases[] = {
        {077, {"600", "644", "755", "600"}},  // 0400 whole, then 0444 and 0555 narrowed
        {027, {"644", "755", "600", "644"}},  // 0444 narrowed to 0440
        {022, {"644", "755", "700"}},         // all whole
        {0, {"700", "755", "644"}},
        {0777, {"644", "600"}},               // nothing comes out of a create
        {0222, {"755", "644"}},               // the write bits a copy never has
    };
    int n = 0;
    for (const Case &c : cases)
        for (bool existing : {false, true}) {
            umask(c.mask);
            ASSERT_EQ(initLocal(), 0) << msg;
            std::string dir = "m" + std::to_string(n++);
            if (existing) ASSERT_EQ(mkdir(at(dir).c_str(), 0755), 0);
            int i = 0;
            for (const char *stored : c.stored) {
                std::string rel = dir + "/f" + std::to_string(i++);
                EXPECT_EQ(extract(fileRow(1, "text", stored), 37, rel), 0) << msg;
                const mode_t want = static_cast<mode_t>(strtol(stored, nullptr, 8)) & 0555;
                EXPECT_EQ(modeOf(at(rel)), want) << rel << " umask " << std::oct << c.mask << " stored " << stored
                                                 << (existing ? " in an existing directory" : "");
            }
            extractEnd(1);
        }
    umask(saved);
}

// A directory that was there before may take other bits away from one
// create to the next (its owner gives it a default ACL, or takes it away,
// between two files of the extraction): each file gets its mode all the
// same, whatever the files before it showed.
TEST_F(Local, FilesGetTheirModeWhenAnExistingDirectoryChangesWhatItTakesAway) {
    textArchive(38, "x\n");
    const mode_t saved = umask(027);
    // A default ACL of owner rwx, group r-x and others as given.
    auto defaultAcl = [](const std::string &dir, uint16_t other) {
        struct { uint32_t version; struct { uint16_t tag, perm; uint32_t id; } e[3]; } acl = {
            2, {{0x01, 7, 0xffffffff}, {0x04, 5, 0xffffffff}, {0x20, other, 0xffffffff}}};
        return setxattr(dir.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0);
    };
    struct Case {
        const char *what;
        int before;  // the default ACL's bits for others while the first file is made; -1 none
        int after;   // and while the second one is
        const char *stored;
        mode_t first;  // what the first file shows
    } cases[] = {
        {"a default ACL given", 5, 0, "555", 0555},
        {"a default ACL taken away", 5, -1, "555", 0555},
        {"a narrower default ACL", 4, 0, "444", 0444},
    };
    ASSERT_EQ(initLocal(), 0) << msg;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = "acl" + std::to_string(n++);
        ASSERT_EQ(mkdir(at(dir).c_str(), 0755), 0);
        if (c.before >= 0 && defaultAcl(at(dir), static_cast<uint16_t>(c.before)) != 0)
            GTEST_SKIP() << "no ACLs here: " << strerror(errno);
        EXPECT_EQ(extract(fileRow(1, "text", c.stored), 38, dir + "/f0"), 0) << msg;
        ASSERT_EQ(modeOf(at(dir + "/f0")), c.first) << "the first file comes out whole";
        if (c.after >= 0) ASSERT_EQ(defaultAcl(at(dir), static_cast<uint16_t>(c.after)), 0);
        else ASSERT_EQ(removexattr(at(dir).c_str(), "system.posix_acl_default"), 0);
        EXPECT_EQ(extract(fileRow(1, "text", c.stored), 38, dir + "/f1"), 0) << msg;
        EXPECT_EQ(modeOf(at(dir + "/f1")), c.first) << "the second one too";
    }
    extractEnd(1);
    umask(saved);
}

// With few descriptors allowed, the opened directories stay within them:
// many directories and a deep path are all extracted.
TEST_F(Local, OpenedDirectoriesStayWithinTheDescriptorLimit) {
    textArchive(33, "x\n");
    EXPECT_EQ(inChild([&] {
                  struct rlimit limit{40, 40};
                  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
                  EXPECT_EQ(initLocal(), 0) << msg;
                  for (int i = 0; i < 120; i++)
                      EXPECT_EQ(extract(fileRow(1, "text", "644"), 33,
                                        "x" + std::to_string(i % 60) + "/y/z/f" + std::to_string(i)),
                                0)
                          << i << " " << msg;
                  std::string deep;
                  for (int i = 0; i < 100; i++) deep += "d/";
                  EXPECT_EQ(extract(fileRow(1, "text", "644"), 33, deep + "f"), 0) << msg;
                  EXPECT_EQ(extract(fileRow(1, "text", "644"), 33, deep + "e/f"), 0) << msg;
                  EXPECT_LT(names("/proc/self/fd").size(), 40u);
                  extractEnd(1);
                  return 0;
              }),
              0);
    EXPECT_EQ(readFile(at("x59/y/z/f119")), "x\n");
}

// An extraction that reaches more directories than it keeps open tells
// the operator once (the extraction slows down from there on), and one
// that stays within them says nothing.
TEST_F(Local, AnExtractionThatOutgrowsItsOpenDirectoriesSaysSoOnce) {
    textArchive(34, "x\n");
    auto said = [] {
        std::string text = msgGet(1920, "", "");
        std::string head = text.substr(0, text.find(' '));  // its MessageId
        return std::count_if(loggedErrors().begin(), loggedErrors().end(),
                             [&](const std::string &e) { return e.rfind(head, 0) == 0; });
    };
    EXPECT_EQ(inChild([&] {
                  struct rlimit limit{40, 40};  // 16 directories kept open
                  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
                  clearErrors();
                  EXPECT_EQ(initLocal(), 0) << msg;
                  for (int i = 0; i < 10; i++)
                      EXPECT_EQ(extract(fileRow(1, "text", "644"), 34, "few" + std::to_string(i) + "/f"), 0) << msg;
                  EXPECT_EQ(said(), 0);
                  for (int i = 0; i < 60; i++)
                      EXPECT_EQ(extract(fileRow(1, "text", "644"), 34, "many" + std::to_string(i) + "/f"), 0) << msg;
                  EXPECT_EQ(said(), 1);
                  EXPECT_NE(lastError().find(target), std::string::npos) << lastError();
                  extractEnd(1);
                  // The next extraction is told again.
                  EXPECT_EQ(initLocal(), 0) << msg;
                  for (int i = 0; i < 60; i++)
                      EXPECT_EQ(extract(fileRow(1, "text", "644"), 34, "again" + std::to_string(i) + "/f"), 0) << msg;
                  EXPECT_EQ(said(), 2);
                  extractEnd(1);
                  return 0;
              }),
              0);
}

// statvfs through the system-call seam.
int lowSpace(const char *, struct statvfs *buf) {
    memset(buf, 0, sizeof *buf);
    buf->f_bsize = buf->f_frsize = 4096;
    buf->f_blocks = 1000;
    buf->f_bavail = 4;
    return 0;
}
int noStatvfs(const char *, struct statvfs *) {
    errno = EIO;
    return -1;
}

TEST_F(Local, FreeSpaceIsCheckedAfterEachFile) {
    textArchive(25, "x\n");
    ASSERT_EQ(initLocal(), 0);
    OsEnv saved = osEnv;
    osEnv.statvfs = lowSpace;
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 25, "d/f"), 1);
    EXPECT_TRUE(msgHas(953, "d/f", "NOMOUNT"));
    osEnv.statvfs = noStatvfs;
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 25, "d/g"), 1);
    osEnv = saved;
    EXPECT_TRUE(msgHas(954, "d/g"));
}

// A file system of freeBlocks free blocks of 4 KB to begin with, filled
// by what lies below the target (its allocated blocks), seen through the
// system-call seam; calls counts the measurements.
struct SmallDisk {
    std::string tree;
    long freeBlocks;
    int calls;
} smallDisk;
long allocatedBlocks(const std::string &dir) {
    long blocks = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) == 0) blocks += (st.st_blocks * 512 + 4095) / 4096;
    }
    return blocks;
}
int smallStatvfs(const char *, struct statvfs *buf) {
    smallDisk.calls++;
    memset(buf, 0, sizeof *buf);
    buf->f_bsize = buf->f_frsize = 4096;
    buf->f_blocks = 100000;
    long left = smallDisk.freeBlocks - allocatedBlocks(smallDisk.tree);
    buf->f_bavail = buf->f_bfree = static_cast<fsblkcnt_t>(left < 0 ? 0 : left);
    return 0;
}

// The free space is measured after every file: the refusal comes after the
// very file that leaves fewer than 5 blocks, with no file written past it.
TEST_F(Local, FreeSpaceRefusalComesAtTheFileThatLeavesTooLittle) {
    textArchive(27, std::string(8000, 'x') + "\n");  // two blocks a file
    OsEnv saved = osEnv;
    osEnv.statvfs = smallStatvfs;
    for (long freeBlocks : {40L, 41L, 1000000L}) {
        std::filesystem::remove_all(target);
        mkdir(target.c_str(), 0755);
        ASSERT_EQ(initLocal(), 0);
        smallDisk = {target, freeBlocks, 0};
        int written = 0, rc = 0;
        for (; written < 130 && rc == 0; written++)
            rc = extract(fileRow(1, "text", "644"), 27, "d/f" + std::to_string(written));
        if (freeBlocks < 1000) {
            EXPECT_EQ(rc, 1) << freeBlocks;
            EXPECT_TRUE(msgHas(953, ("d/f" + std::to_string(written - 1)).c_str(), "NOMOUNT")) << msg;
            // Per file the check before this one passed, this one did not.
            EXPECT_LT(freeBlocks - allocatedBlocks(target), 5) << freeBlocks;
            std::filesystem::remove(at("d/f" + std::to_string(written - 1)));
            EXPECT_GE(freeBlocks - allocatedBlocks(target), 5) << freeBlocks;
        } else {
            EXPECT_EQ(rc, 0) << msg;
            EXPECT_EQ(smallDisk.calls, 130);
        }
        extractEnd(1);
        msg[0] = '\0';
    }
    osEnv = saved;
}

// Another process fills the target's file system between two files: the
// very next file is refused (953), with the real file system's own figures.
TEST_F(Local, FreeSpaceTakenByAnotherWriterRefusesTheNextFile) {
    if (geteuid() != 0) TEST_CANNOT_RUN("needs root to mount a small file system");
    textArchive(28, "small\n");
    int rc = inChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", target.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 9;
        EXPECT_EQ(initLocal(), 0) << msg;
        EXPECT_EQ(extract(fileRow(1, "text", "644"), 28, "d/f0"), 0) << msg;
        struct statvfs fs;
        EXPECT_EQ(statvfs(target.c_str(), &fs), 0);
        // The other writer leaves 3 blocks.
        writeFile(at("other"), std::string(static_cast<size_t>((fs.f_bavail - 3) * fs.f_frsize), 'z'));
        EXPECT_EQ(extract(fileRow(1, "text", "644"), 28, "d/f1"), 1);
        EXPECT_TRUE(msgHas(953, "d/f1", "NOMOUNT")) << msg;
        extractEnd(1);
        umount(target.c_str());
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// write through the system-call seam: the disk fills while the target is
// copied.
ssize_t fullDisk(int, const void *, size_t) {
    errno = ENOSPC;
    return -1;
}

// write through the system-call seam: the process is killed halfway
// through the copy.
ssize_t killedMidWrite(int fd, const void *data, size_t length) {
    ::write(fd, data, length / 2);
    raise(SIGKILL);
    return -1;
}

// A process killed while writing a new file leaves nothing behind when the
// file is unnamed until complete, and at most a private temporary file
// where the file system has no unnamed files: never a partial copy with the
// file's final mode.  Nor does it leave a scratch directory (a version read
// in the process needs none): the child sees a /var/tmp of its own.
TEST_F(Local, KilledWhileWritingLeavesNothingOrOnlyAPrivateTemporaryFile) {
    textArchive(29, std::string(100000, 'q') + "\n");
    const std::string varTmp = target + ".vartmp";
    ASSERT_EQ(mkdir(varTmp.c_str(), 01777), 0);
    for (int unnamed : {1, 0}) {
        std::filesystem::remove_all(target);
        mkdir(target.c_str(), 0755);
        ASSERT_EQ(initLocal(), 0) << msg;
        EXPECT_EQ(inChild([&] {
                      if (unshare(CLONE_NEWNS) != 0 ||
                          mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                          mount(varTmp.c_str(), "/var/tmp", nullptr, MS_BIND, nullptr) != 0)
                          return 9;
                      extractSetUnnamedFiles(unnamed);
                      osEnv.write = killedMidWrite;
                      return extract(fileRow(1, "text", "755"), 29, "c/tool");
                  }),
                  -1);
        EXPECT_EQ(names(varTmp), std::vector<std::string>{}) << unnamed;
        const std::vector<std::string> left = names(at("c"));
        extractEnd(1);
        if (unnamed) {
            EXPECT_TRUE(left.empty()) << left.size();
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].substr(left[0].size() - 4), ".tmp");
        EXPECT_EQ(modeOf(at("c/" + left[0])), 0600u);
    }
    removeTree(varTmp);
}

// What write through the seam saw in the directory being written, and
// what it plants under the file's name at its first call.
struct {
    std::string dir;                    // the directory listed at each write
    std::vector<std::string> seen;      // its names at the first write
    std::function<void()> plant;        // run once, at the first write
    int writes;                         // the calls made
} writing;
ssize_t watchedWrite(int fd, const void *data, size_t length) {
    writing.writes++;
    if (writing.seen.empty()) {
        std::vector<std::string> now;
        std::error_code e;
        for (const auto &entry : std::filesystem::directory_iterator(writing.dir, e))
            now.push_back(entry.path().filename());
        std::sort(now.begin(), now.end());
        writing.seen = now.empty() ? std::vector<std::string>{"(none)"} : now;
    }
    if (writing.plant) {
        auto plant = std::move(writing.plant);
        writing.plant = nullptr;
        plant();
    }
    return ::write(fd, data, length);
}

// While a new name is written nothing at all is in its directory yet (the
// file has no name until it is complete); an existing name, and a file
// system with no unnamed files, go through a temporary name beside it.
// The file ends with its contents and mode either way, and nothing else;
// it is written once.
TEST_F(Local, ANewNameShowsNothingUntilItsFileIsComplete) {
    textArchive(35, "complete\n");
    const struct {
        int unnamed;
        const char *rel;
        bool existing;
        size_t seenBeside;  // names seen beside the file's own while it was written
        bool temporary;     // one of them a temporary name
    } cases[] = {
        {1, "f", false, 0, false},     // the target itself (not made here)
        {1, "m/f", false, 0, false},   // a directory made here
        {1, "f", true, 1, true},       // existing: replaced by a renamed copy
        {0, "f", false, 1, true},      // no unnamed files
        {0, "m/f", false, 1, true},
    };
    OsEnv saved = osEnv;
    for (const auto &c : cases) {
        std::filesystem::remove_all(target);
        mkdir(target.c_str(), 0755);
        ASSERT_EQ(initLocal(), 0);
        extractSetUnnamedFiles(c.unnamed);
        if (c.existing) writeFile(at(c.rel), "earlier\n");
        const std::string rel = c.rel;
        writing = {target + (rel.find('/') == std::string::npos ? "" : "/m"), {}, nullptr, 0};
        osEnv.write = watchedWrite;
        EXPECT_EQ(extract(fileRow(1, "text", "640"), 35, rel), 0) << msg;
        osEnv = saved;
        std::vector<std::string> seen = writing.seen;
        if (seen == std::vector<std::string>{"(none)"}) seen.clear();
        std::erase(seen, "f");
        std::erase(seen, "m");
        EXPECT_EQ(seen.size(), c.seenBeside) << c.unnamed << " " << c.rel;
        EXPECT_EQ(!seen.empty() && seen[0].ends_with(".tmp"), c.temporary) << c.unnamed << " " << c.rel;
        EXPECT_EQ(readFile(at(rel)), "complete\n");
        EXPECT_EQ(modeOf(at(rel)), 0440u);
        EXPECT_EQ(writing.writes, 1) << c.unnamed << " " << c.rel;
        EXPECT_EQ(names(writing.dir), std::vector<std::string>{"f"});
        extractEnd(1);
    }
}

// A name taken while the new file is written is then an existing target,
// checked as one: a file that may be taken over is replaced (no temporary
// name stays), a directory is refused (867) and a read-only file of
// another account is not taken over (603).
TEST_F(Local, ANameTakenWhileTheNewFileIsWrittenIsCheckedAsAnExistingTarget) {
    const struct passwd *pw = nobody();
    if (geteuid() != 0 || pw == nullptr) TEST_CANNOT_RUN("needs root and the account nobody");
    textArchive(36, "ours\n");
    ASSERT_EQ(chmod(target.c_str(), 0777), 0);
    const uid_t writer = 65533;  // the extracting account
    enum Planted { File, ReadOnlyFile, Directory };
    const struct {
        const char *rel;
        mode_t dirMode;  // of the directories the extraction makes
        bool byNobody;   // planted by nobody, else by the extracting account
        Planted planted;
        int rc;
        const char *contents;  // of the name afterwards (NULL: a directory)
    } cases[] = {
        {"n", 0755, true, File, 0, "ours\n"},              // in the target itself
        {"n", 0755, true, ReadOnlyFile, 603, "planted\n"},
        {"s/n", 0777, true, ReadOnlyFile, 603, "planted\n"},  // in a shared directory made here
        {"s/n", 0777, true, Directory, 1, nullptr},
        {"p/n", 0755, false, Directory, 1, nullptr},          // in a private directory made here
        {"p/n", 0755, false, File, 0, "ours\n"},
    };
    for (const auto &c : cases) {
        const std::string name = at(c.rel);
        auto plant = [&] {
            if (c.planted == Directory) {
                mkdir(name.c_str(), 0755);
                return;
            }
            writeFile(name, "planted\n");
            if (c.planted == ReadOnlyFile) chmod(name.c_str(), 0444);
        };
        EXPECT_EQ(inChild([&] {
                      int go[2], done[2];
                      if (pipe(go) != 0 || pipe(done) != 0) return 10;
                      char byte = 0;
                      if (c.byNobody && fork() == 0) {
                          if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0 ||
                              read(go[0], &byte, 1) != 1)
                              _exit(1);
                          plant();
                          _exit(write(done[1], &byte, 1) == 1 ? 0 : 1);
                      }
                      if (setgroups(0, nullptr) != 0 || setgid(writer) != 0 || setuid(writer) != 0) return 9;
                      if (initLocal(0, c.dirMode) != 0) return 8;
                      writing = {"", {"-"}, [&] {
                                     if (!c.byNobody) return plant();
                                     if (write(go[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(7);
                                 }};
                      osEnv.write = watchedWrite;
                      EXPECT_EQ(extract(fileRow(1, "text", "644"), 36, c.rel), c.rc) << msg;
                      if (c.rc == 603) {
                          EXPECT_TRUE(msgHas(603, name.c_str())) << msg;
                      } else if (c.rc == 1) {
                          EXPECT_TRUE(msgHas(867, name.c_str())) << msg;
                      }
                      extractEnd(1);
                      return 0;
                  }),
                  0)
            << c.rel << " " << c.planted;
        if (c.contents) {
            EXPECT_EQ(readFile(name), c.contents) << c.rel << " " << c.planted;
            if (c.rc == 0) {
                EXPECT_EQ(modeOf(name), 0444u) << c.rel;
            }
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(name)) << c.rel;
        }
        std::vector<std::string> left = names(std::filesystem::path(name).parent_path());
        std::erase(left, "s");
        std::erase(left, "p");
        EXPECT_EQ(left, std::vector<std::string>{"n"}) << c.rel << " " << c.planted;
        std::filesystem::remove_all(name);
    }
}

TEST_F(Local, WriteFailureLeavesTheEarlierTargetIntact) {
    textArchive(26, "new contents\n");
    ASSERT_EQ(initLocal(), 0);
    writeFile(at("f"), "earlier\n");
    OsEnv saved = osEnv;
    osEnv.write = fullDisk;
    EXPECT_EQ(extract(fileRow(1, "text", "644"), 26, "f"), 1);
    osEnv = saved;
    EXPECT_TRUE(msgHas(426, errnoText(ENOSPC), "cp", (target + "/f").c_str()));
    EXPECT_EQ(readFile(at("f")), "earlier\n");
    EXPECT_EQ(names(target), std::vector<std::string>{"f"});
}

TEST_F(Local, ListStopsAtTheFirstFailure) {
    textArchive(27, "one\n");
    textArchive(28, "two\n");
    ASSERT_EQ(initLocal(), 0);
    FileRecord row = fileRow(1, "text", "644");
    const ExtractItem items[] = {{&row, 27, "1.1", "a/1", ""},
                                 {&row, 28, "1.1", "a/2", ""},
                                 {&row, 98, "1.1", "a/3", ""},
                                 {&row, 27, "1.1", "a/4", ""}};
    EXPECT_EQ(extractFiles(items, 4, 1, 0, msg, 1, 0), 1);
    EXPECT_EQ(names(at("a")), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(readFile(at("a/2")), "two\n");
}

TEST_F(Local, DeleteFileLogs426) {
    std::string f = path("gone");
    writeFile(f, "x");
    EXPECT_EQ(deleteFile(f.c_str()), 0);
    EXPECT_FALSE(exists(f));
    EXPECT_EQ(deleteFile(f.c_str()), 1);
    EXPECT_TRUE(logged(426, errnoText(ENOENT), "remove", f.c_str()));
}

TEST(Target, LocalAndDosDecisions) {
    unsetenv("TAVO_NFS_DISABLE");
    EXPECT_EQ(extractIsLocal("NOMOUNT"), 1);
    EXPECT_EQ(extractIsLocal("nomount"), 1);
    EXPECT_EQ(extractIsLocal("NoMount"), 0);
    EXPECT_EQ(extractIsLocal("client"), 0);
    setenv("TAVO_NFS_DISABLE", " yes ", 1);
    EXPECT_EQ(extractIsLocal("client"), 1);
    setenv("TAVO_NFS_DISABLE", "NO", 1);
    EXPECT_EQ(extractIsLocal("client"), 0);
    unsetenv("TAVO_NFS_DISABLE");
    EXPECT_EQ(extractIsDosTarget("c:\\work"), 1);
    EXPECT_EQ(extractIsDosTarget("Z:"), 1);
    EXPECT_EQ(extractIsDosTarget("\\\\server\\share"), 1);
    EXPECT_EQ(extractIsDosTarget("/home/c:"), 0);
    EXPECT_EQ(extractIsDosTarget("1:x"), 0);
}

}  // namespace
