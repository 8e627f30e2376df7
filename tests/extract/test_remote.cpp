// Remote extraction in a private mount namespace: recording stand-ins of
// the mount and unmount programs (configured by TAVO_MOUNT_PROGRAM and
// TAVO_UMOUNT_PROGRAM) record their argument vectors and bind the "client"
// directory onto the mount point, so the files really travel through it.
#include <signal.h>
#include <sys/mount.h>

#include <chrono>
#include <sstream>

#include "exits.h"
#include "extracttest.h"
#include "needs.h"
#include "sandbox.h"

namespace {

using namespace extracttest;

// Callback that the tests hand to extractRun. The context pointer must be a std::vector of
// ExtractItem that outlives the run, because extractFiles gets a pointer straight into its storage
// together with the element count.
int extractAll(void *context, char *msg) {
    auto *items = static_cast<std::vector<ExtractItem> *>(context);
    return extractFiles(items->data(), static_cast<int>(items->size()), 1, 0, msg, 0, 0);
}

class Remote : public ExtractTest {
  protected:
    const struct passwd *pw = nullptr;
    // bin stays empty until mkdtemp has succeeded. TearDown relies on this to tell whether there
    // is something to unmount and remove.
    std::string bin, log, tmp, client;

    void SetUp() override {
        ExtractTest::SetUp();
        std::string why;
        pw = nobody();
        if (pw == nullptr) TEST_CANNOT_RUN("needs the account nobody");
        if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
        char t[] = "/tmp/extractbinXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        bin = t;
        chmod(bin.c_str(), 0755);  // the user makes the mount point in bin/tmp
        log = bin + "/argv.log";
        tmp = bin + "/tmp";
        mkdir(tmp.c_str(), 01777);
        // mkdir's mode is cut by the umask, so chmod sets the sticky, world-writable mode exactly.
        chmod(tmp.c_str(), 01777);
        client = target + "/client";
        mkdir(client.c_str(), 0755);
        ASSERT_EQ(chown(client.c_str(), pw->pw_uid, pw->pw_gid), 0);
        // One script plays both programs and tells them apart by the name it was started under. It
        // logs before it acts, so a run that STANDIN_FAIL makes exit with 32 is recorded too. For
        // mount the arguments are -t, nfs, -o, the options, node:directory and the mount point, so
        // $5 and $6 are the last two: from "localhost:/x/client" the expansion ${5#*:} leaves
        // "/x/client". The swap runs under the user's ids, and its failure does not stop the mount
        // that follows.
        writeFile(bin + "/standin",
                  "#!/bin/sh\n"
                  "name=$(basename \"$0\")\n"
                  "{ printf '%s\\n' \"$name\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done;"
                  " printf -- '--\\n'; } >> \"$STANDIN_LOG\"\n"
                  "if [ \"$name\" = \"$STANDIN_FAIL\" ]; then exit 32; fi\n"
                  "if [ \"$name\" = mount ] && [ -n \"$STANDIN_SWAP\" ]; then\n"
                  "  setpriv --reuid=\"$STANDIN_UID\" --regid=\"$STANDIN_GID\" --clear-groups"
                  " sh -c 'mv \"$1\" \"$1.gone\" && ln -s \"$2\" \"$1\"' sh \"$6\" \"$STANDIN_SWAP\" 2>/dev/null\n"
                  "fi\n"
                  "if [ \"$name\" = mount ]; then exec /bin/mount --bind \"${5#*:}\" \"$6\"; fi\n"
                  "exec /bin/umount \"$@\"\n");
        chmod((bin + "/standin").c_str(), 0755);
        // The link names matter: basename of $0 yields "mount" or "umount", which chooses the
        // script's branch and is the first word of each recorded run.
        ASSERT_EQ(symlink("standin", (bin + "/mount").c_str()), 0);
        ASSERT_EQ(symlink("standin", (bin + "/umount").c_str()), 0);
        setenv("TAVO_MOUNT_PROGRAM", (bin + "/mount").c_str(), 1);
        setenv("TAVO_UMOUNT_PROGRAM", (bin + "/umount").c_str(), 1);
        setenv("STANDIN_LOG", log.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        // TearDown does not clear these two, and some tests end with one still set. Left in place,
        // STANDIN_FAIL=mount would make the next test's mount fail if it runs in the same process.
        unsetenv("STANDIN_FAIL");
        unsetenv("STANDIN_SWAP");
        setenv("STANDIN_UID", std::to_string(pw->pw_uid).c_str(), 1);
        setenv("STANDIN_GID", std::to_string(pw->pw_gid).c_str(), 1);
        strcpy(gEffectiveUserLogin, "nobody");
        textArchive(41, "over the mount\n");
    }

    void TearDown() override {
        if (!bin.empty()) {
            extractEnd(0);
            // Covers a test that stopped with the mount still in place. MNT_DETACH also works
            // while the mount is busy.
            if (extractState.stub[0]) umount2(extractState.stub, MNT_DETACH);
            removeTree(bin);
        }
        unsetenv("TMPDIR");
        unsetenv("STANDIN_LOG");
        ExtractTest::TearDown();
    }

    // Returns extractInit's result: 0, or the number of the message for the failure. On success
    // extractInit has replaced the client path in directory with the mount point, which is why the
    // tests copy directory right after this call.
    int initRemote(const std::string &dir, int dos = 0, const char *node = "localhost", mode_t fileMode = 0) {
        snprintf(directory, sizeof directory, "%s", dir.c_str());
        return extractInit(node, directory, fileMode, 0, "", "", dos, msg, 0);
    }

    // The recorded runs, each as "word [arg] [arg]...".
    std::vector<std::string> runs() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(log));
        std::string line, run;
        while (std::getline(in, line)) {
            // Arguments are logged in brackets, so even an argument "--" would appear as "[--]"
            // and not end the run. The lines "umount", "[/x]" and "--" become the one entry
            // "umount [/x]".
            if (line == "--") {
                out.push_back(run);
                run.clear();
            } else {
                run += run.empty() ? line : " " + line;
            }
        }
        return out;
    }
};

TEST_F(Remote, FilesTravelThroughTheMountedClientDirectory) {
    ASSERT_EQ(initRemote(client), 0) << msg;
    const std::string stub = directory;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(stub.rfind(tmp + "/tavom", 0), 0u) << stub;  // the system's temporary directory
    EXPECT_STREQ(extractState.root, stub.c_str());
    EXPECT_STREQ(extractState.remoteDir, client.c_str());
    EXPECT_EQ(ownerOf(stub.substr(0, stub.rfind('/'))), 0u);  // in the server's own directory
    EXPECT_EQ(extractState.mountActive, 1);
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0], "mount [-t] [nfs] [-o] [hard,intr,rw,retry=4,timeo=14,retrans=6] [localhost:" + client +
                             "] [" + stub + "]");

    FileRecord stored = fileRow(1, "text", "4755");
    std::vector<ExtractItem> items = {{&stored, 41, "1.1", "src/a.c", ""}};
    ASSERT_EQ(extractRun(extractAll, &items, msg), 0) << msg;
    EXPECT_EQ(readFile(client + "/src/a.c"), "over the mount\n");
    // The stored mode 4755 loses its set-user-id bit and, as no file mode was requested, its write
    // bits as well: 0755 without 0222 is 0555.
    EXPECT_EQ(modeOf(client + "/src/a.c"), 0555u);  // no set-id bits on a remote target
    EXPECT_EQ(ownerOf(client + "/src/a.c"), pw->pw_uid);

    extractEnd(0);
    EXPECT_FALSE(exists(stub));
    EXPECT_EQ(extractState.mountActive, 0);
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1], "umount [" + stub + "]");
    // The file was written through the bind mount into the client directory itself, so it outlasts
    // the mount point.
    EXPECT_TRUE(exists(client + "/src/a.c"));
}

// The user tries to swap the mount point for a link to a directory of root's
// between its creation and the mount: the swap fails, the client directory
// is mounted on the mount point and the directory of root stays as it was.
TEST_F(Remote, MountPointCannotBeSwappedByTheUser) {
    const std::string victim = bin + "/victim";
    mkdir(victim.c_str(), 0755);
    writeFile(victim + "/root-only", "root\n");
    // The two marker files show which directory is visible where. Had the swap worked, the bind
    // mount would have covered victim, hiding root-only and showing from-client there.
    writeFile(client + "/from-client", "client\n");
    setenv("STANDIN_SWAP", victim.c_str(), 1);
    ASSERT_EQ(initRemote(client), 0) << msg;
    const std::string stub = directory;
    EXPECT_TRUE(exists(victim + "/root-only"));
    EXPECT_FALSE(exists(victim + "/from-client"));
    EXPECT_TRUE(exists(stub + "/from-client"));
    struct stat st;
    // lstat does not follow links, so a link left in place of the mount point would fail the
    // directory check.
    ASSERT_EQ(lstat(stub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mount point lies in a directory of the server's own, closed to others.
    const std::string parent = stub.substr(0, stub.rfind('/'));
    ASSERT_EQ(lstat(parent.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    extractEnd(0);
    EXPECT_FALSE(exists(stub));
    EXPECT_FALSE(exists(parent));
}

// A process of the user that still holds the mount (its working directory
// is in it) does not keep the mount alive: it is detached and removed.
TEST_F(Remote, MountHeldByAUserProcessIsDetached) {
    ASSERT_EQ(initRemote(client), 0) << msg;
    const std::string stub = directory;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        // The order matters: chdir needs root's rights to pass the closed parent directory, and
        // the group must change while the process still has the right to change it.
        if (chdir(stub.c_str()) != 0 || setresgid(pw->pw_gid, pw->pw_gid, pw->pw_gid) != 0 ||
            setresuid(pw->pw_uid, pw->pw_uid, pw->pw_uid) != 0)
            _exit(2);
        if (write(ready[1], "x", 1) != 1) _exit(2);
        for (;;) pause();
    }
    // With the parent's copy of the write end closed, read returns 0 if the holder exits early,
    // instead of blocking for good.
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    clearErrors();
    // The holder is killed only after this call, so the mount is really in use while it is being
    // removed.
    extractEnd(0);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(logged(596, stub.c_str()));
    EXPECT_EQ(extractState.mountActive, 0);
    EXPECT_FALSE(exists(stub));
}

TEST_F(Remote, RequestedModeAndDosTarget) {
    // A requested mode takes the place of the stored one: the row says 644, the request 04755, and
    // the file ends as 0755, again without the set-id bit but with the owner's write bit kept. The
    // DOS flag adds rsize and wsize to the options.
    ASSERT_EQ(initRemote(client, 1, "localhost", 04755), 0) << msg;
    EXPECT_NE(runs()[0].find("[hard,intr,rw,retry=4,timeo=14,retrans=6,rsize=4096,wsize=4096]"),
              std::string::npos);
    FileRecord row = fileRow(1, "text", "644");
    std::vector<ExtractItem> items = {{&row, 41, "1.1", "b", ""}};
    ASSERT_EQ(extractRun(extractAll, &items, msg), 0) << msg;
    EXPECT_EQ(modeOf(client + "/b"), 0755u);
}

// With TAVO_EXTRACT_MOUNT_NAME the private directory of each extraction
// gets a new name of six characters there; the mount point is inside it.
TEST_F(Remote, MountNameDirectoryGivesSixCharacterNames) {
    std::string mnt = bin + "/mnt";
    mkdir(mnt.c_str(), 0755);
    chmod(mnt.c_str(), 01777);
    setenv("TAVO_EXTRACT_MOUNT_NAME", mnt.c_str(), 1);
    ASSERT_EQ(initRemote(client), 0) << msg;
    std::string first = directory;
    EXPECT_EQ(first.substr(0, mnt.size() + 1), mnt + "/");
    // A slash and six characters make 7, and "/mnt" makes 4: below a directory path of 20
    // characters the mount point is 31 characters long.
    EXPECT_EQ(first.size(), mnt.size() + 7 + 4);
    EXPECT_EQ(first.substr(mnt.size() + 7), "/mnt");
    extractEnd(0);
    ASSERT_EQ(initRemote(client), 0) << msg;
    std::string second = directory;
    EXPECT_EQ(second.size(), mnt.size() + 7 + 4);
    EXPECT_NE(first, second);
    extractEnd(0);
    // Both the mount points and the private directories around them are gone after extractEnd.
    EXPECT_TRUE(names(mnt).empty());
}

// A directory for the mount points whose path another account could change
// is refused with 595 before anything is made or mounted.
TEST_F(Remote, MountDirectoryOthersCouldChangeGives595) {
    struct Case {
        const char *dir;  // below bin, made in this order
        mode_t mode;
        bool users;       // given to the user
    };
    // The last directory of each row is the one configured. In the third row it has mode 01777,
    // which is accepted elsewhere, so the refusal comes from the parent that belongs to the user.
    const std::vector<std::vector<Case>> cases = {
        {{"open", 0777, false}},                          // writable by all, not sticky
        {{"theirs", 0755, true}},                         // the user's own
        {{"above", 0755, true}, {"above/tmp", 01777, false}},  // sticky, below the user's
        {{"group", 0775, false}},                         // writable by a group
    };
    for (const auto &made : cases) {
        std::string dir;
        for (const Case &c : made) {
            dir = bin + "/" + c.dir;
            mkdir(dir.c_str(), 0700);
            // Sets the mode exactly, whatever the umask; otherwise the group and world write bits
            // under test could be missing.
            chmod(dir.c_str(), c.mode);
            if (c.users) {
                ASSERT_EQ(chown(dir.c_str(), pw->pw_uid, pw->pw_gid), 0);
            }
        }
        setenv("TAVO_EXTRACT_MOUNT_NAME", dir.c_str(), 1);
        msg[0] = '\0';
        EXPECT_EQ(initRemote(client), 595) << dir;
        EXPECT_TRUE(msgHas(595, (dir + "/XXXXXX").c_str(), client.c_str(), "localhost")) << dir;
        EXPECT_TRUE(names(dir).empty()) << dir;
    }
    EXPECT_TRUE(runs().empty());
}

TEST_F(Remote, MountNameThatCannotBeEnteredGives111) {
    setenv("TAVO_EXTRACT_MOUNT_NAME", (bin + "/missing").c_str(), 1);
    EXPECT_EQ(initRemote(client), 111);
    EXPECT_TRUE(logged(1138, (bin + "/missing").c_str()));
    EXPECT_TRUE(runs().empty());
}

TEST_F(Remote, UnknownOrOptionLikeNodesGive948BeforeAnythingIsMade) {
    // In turn: a name that does not resolve, one that mount could take for an option, one with a
    // space, one with a shell separator, and an empty one.
    for (const char *node : {"no-such-node.invalid", "-oremount", "local host", "a;b", ""}) {
        msg[0] = '\0';
        EXPECT_EQ(initRemote(client, 0, node), 948) << node;
        EXPECT_TRUE(msgHas(948, node)) << node;
    }
    std::string tooLong(200, 'a');
    EXPECT_EQ(initRemote(client, 0, tooLong.c_str()), 948);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(names(tmp).empty());
}

TEST_F(Remote, FailedMountLeavesNoMountPoint) {
    setenv("STANDIN_FAIL", "mount", 1);
    EXPECT_EQ(initRemote(client), 401);
    EXPECT_TRUE(msgHas(401, client.c_str(), "localhost"));
    // The failed mount is the only command: no umount follows for something that was never
    // mounted.
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_TRUE(names(tmp).empty());
    EXPECT_EQ(extractState.stub[0], '\0');
}

TEST_F(Remote, FailedUnmountLeavesTheMountPointAndTellsTheOperator) {
    ASSERT_EQ(initRemote(client), 0) << msg;
    std::string stub = directory;
    setenv("STANDIN_FAIL", "umount", 1);
    clearErrors();
    extractEnd(0);
    EXPECT_TRUE(logged(596, stub.c_str()));
    EXPECT_TRUE(exists(stub));
    EXPECT_EQ(extractState.mountActive, 1);
    unsetenv("STANDIN_FAIL");
    extractEnd(0);  // the clean-up that an operator would do
    EXPECT_FALSE(exists(stub));
}

TEST_F(Remote, ProgramPathsMustBeAbsolute) {
    // A bare name is not searched for in PATH. It is logged as an execv failure with EINVAL, and
    // the caller gets the same 401 as for a mount that failed.
    setenv("TAVO_MOUNT_PROGRAM", "mount", 1);
    EXPECT_EQ(initRemote(client), 401);
    EXPECT_TRUE(logged(426, errnoText(EINVAL), "execv", "mount"));
    EXPECT_TRUE(names(tmp).empty());
}

TEST_F(Remote, NoShellSeesTheDirectory) {
    // The name holds a quote, a command substitution, backquotes, a semicolon and spaces. A shell
    // would split it or create the file pwned.
    std::string odd = target + "/it's $(touch pwned) `x` ; a b";
    mkdir(odd.c_str(), 0755);
    ASSERT_EQ(chown(odd.c_str(), pw->pw_uid, pw->pw_gid), 0);
    ASSERT_EQ(initRemote(odd), 0) << msg;
    // One pair of brackets around the whole name shows that it arrived as a single argument.
    EXPECT_NE(runs()[0].find("[localhost:" + odd + "]"), std::string::npos);
    FileRecord row = fileRow(1, "text", "644");
    std::vector<ExtractItem> items = {{&row, 41, "1.1", "f", ""}};
    ASSERT_EQ(extractRun(extractAll, &items, msg), 0) << msg;
    EXPECT_TRUE(exists(odd + "/f"));
    EXPECT_FALSE(exists("pwned"));
    EXPECT_FALSE(exists(target + "/pwned"));
}

TEST_F(Remote, LocalTargetRunsNoCommand) {
    mkdir(at("here").c_str(), 0755);
    snprintf(directory, sizeof directory, "%s", at("here").c_str());
    // With this setting extractIsLocal reports localhost as local, and the closing 1 of
    // extractInit and extractEnd matches that answer, where the remote tests pass 0.
    setenv("TAVO_NFS_DISABLE", "YES", 1);
    ASSERT_EQ(extractIsLocal("localhost"), 1);
    ASSERT_EQ(extractInit("localhost", directory, 0, 0, "", "", 0, msg, 1), 0);
    ASSERT_EQ(extract(fileRow(1, "text", "644"), 41, "f"), 0) << msg;
    extractEnd(1);
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(exists(at("here/f")));
}

// Reliability mode pauses before and after each copy, for the targets that
// TAVO_EXTRACT_SLEEP_FS names (DOS when it is unset, with message 1682).
TEST_F(Remote, ReliabilityPausesOnTheChosenTargets) {
    setenv("TAVO_EXTRACT_RELIABILITY", "yes", 1);
    setenv("TAVO_EXTRACT_SLEEP", "150", 1);
    FileRecord row = fileRow(1, "text", "644");
    // EXPECT is used because ASSERT returns without a value, which a lambda with a result does not
    // allow. The clock runs only around extractFile, so mounting and unmounting do not count.
    auto timed = [&](int dos) {
        EXPECT_EQ(initRemote(client, dos), 0) << msg;
        clearErrors();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(extractFile(&row, 41, "1.1", 1, dos ? "dos" : "unix", "", 0, msg, 0, dos), 0) << msg;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        extractEnd(0);
        return ms.count();
    };
    // Two pauses of 150 ms give at least 300 for the DOS target; the other target must stay below
    // even one pause.
    EXPECT_GE(timed(1), 300);
    EXPECT_TRUE(logged(1682));
    EXPECT_LT(timed(0), 150);
    EXPECT_TRUE(exists(client + "/dos"));
    EXPECT_TRUE(exists(client + "/unix"));
}

// want is the pause in milliseconds that nfsSleepSet should return for the given target and
// environment.
struct SleepCase {
    int local, dos;
    const char *sleep, *fs;  // NULL: unset
    int want;
};
// A pause needs a remote target, a sleep time, and a file system setting that covers the target;
// an unset one covers DOS only. So {0, 0, "100", "UNIX"} gives 100, while the same row with "DOS"
// gives 0.
constexpr SleepCase sleepCases[] = {
    {1, 1, "100", "ALL", 0},  {0, 1, nullptr, "ALL", 0}, {0, 1, "100", nullptr, 100}, {0, 0, "100", nullptr, 0},
    {0, 1, "100", "DOS", 100}, {0, 0, "100", "DOS", 0},  {0, 1, "100", "UNIX", 0},    {0, 0, "100", "UNIX", 100},
    {0, 0, "100", "ALL", 100}, {0, 1, "100", "ALL", 100}, {0, 0, "0", "ALL", 0},
};

TEST(Sleep, PauseTable) {
    for (const SleepCase &c : sleepCases) {
        if (c.sleep) setenv("TAVO_EXTRACT_SLEEP", c.sleep, 1); else unsetenv("TAVO_EXTRACT_SLEEP");
        if (c.fs) setenv("TAVO_EXTRACT_SLEEP_FS", c.fs, 1); else unsetenv("TAVO_EXTRACT_SLEEP_FS");
        clearErrors();
        EXPECT_EQ(nfsSleepSet(c.local, c.dos), c.want) << c.local << c.dos << (c.sleep ? c.sleep : "-")
                                                       << (c.fs ? c.fs : "-");
        // An error is expected exactly when a remote target has a sleep time but no file system
        // setting. That includes the row with dos 0, whose pause is 0 all the same.
        EXPECT_EQ(!loggedErrors().empty(), !c.local && c.sleep && !c.fs);
    }
    unsetenv("TAVO_EXTRACT_SLEEP");
    unsetenv("TAVO_EXTRACT_SLEEP_FS");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nfsSleep(0), 0);
    EXPECT_EQ(nfsSleep(30), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
