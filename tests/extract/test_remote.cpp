// Remote extraction in a private mount namespace: recording stand-ins of
// the mount and unmount programs (configured by TAVO_MOUNT_PROGRAM and
// TAVO_UMOUNT_PROGRAM) record their argument vectors and bind the "client"
// directory onto the mount point, so the files really travel through it.
#include <sys/mount.h>

#include <chrono>
#include <sstream>

#include "exits.h"
#include "extracttest.h"
#include "needs.h"
#include "sandbox.h"

namespace {

using namespace extracttest;

int extractAll(void *context, char *msg) {
    auto *items = static_cast<std::vector<ExtractItem> *>(context);
    return extractFiles(items->data(), static_cast<int>(items->size()), 1, 0, msg, 0, 0);
}

class Remote : public ExtractTest {
  protected:
    const struct passwd *pw = nullptr;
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
        chmod(tmp.c_str(), 01777);
        client = target + "/client";
        mkdir(client.c_str(), 0755);
        ASSERT_EQ(chown(client.c_str(), pw->pw_uid, pw->pw_gid), 0);
        writeFile(bin + "/standin",
                  "#!/bin/sh\n"
                  "name=$(basename \"$0\")\n"
                  "{ printf '%s\\n' \"$name\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done;"
                  " printf -- '--\\n'; } >> \"$STANDIN_LOG\"\n"
                  "if [ \"$name\" = \"$STANDIN_FAIL\" ]; then exit 32; fi\n"
                  "if [ \"$name\" = mount ]; then exec /bin/mount --bind \"${5#*:}\" \"$6\"; fi\n"
                  "exec /bin/umount \"$1\"\n");
        chmod((bin + "/standin").c_str(), 0755);
        ASSERT_EQ(symlink("standin", (bin + "/mount").c_str()), 0);
        ASSERT_EQ(symlink("standin", (bin + "/umount").c_str()), 0);
        setenv("TAVO_MOUNT_PROGRAM", (bin + "/mount").c_str(), 1);
        setenv("TAVO_UMOUNT_PROGRAM", (bin + "/umount").c_str(), 1);
        setenv("STANDIN_LOG", log.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        unsetenv("STANDIN_FAIL");
        strcpy(gEffectiveUserLogin, "nobody");
        textArchive(41, "over the mount\n");
    }

    void TearDown() override {
        if (!bin.empty()) {
            if (extractState.stub[0]) umount2(extractState.stub, MNT_DETACH);
            extractEnd(0);
            removeTree(bin);
        }
        unsetenv("TMPDIR");
        unsetenv("STANDIN_LOG");
        ExtractTest::TearDown();
    }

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
    EXPECT_EQ(stub.rfind(tmp + "/tavom", 0), 0u) << stub;  // the system's temporary directory
    EXPECT_STREQ(extractState.root, stub.c_str());
    EXPECT_STREQ(extractState.remoteDir, client.c_str());
    EXPECT_EQ(ownerOf(stub), pw->pw_uid);  // made under the user's identity
    EXPECT_EQ(extractState.mountActive, 1);
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0], "mount [-t] [nfs] [-o] [hard,intr,rw,retry=4,timeo=14,retrans=6] [localhost:" + client +
                             "] [" + stub + "]");

    FileRecord stored = fileRow(1, "text", "4755");
    std::vector<ExtractItem> items = {{&stored, 41, "1.1", "src/a.c", ""}};
    ASSERT_EQ(extractRun(extractAll, &items, msg), 0) << msg;
    EXPECT_EQ(readFile(client + "/src/a.c"), "over the mount\n");
    EXPECT_EQ(modeOf(client + "/src/a.c"), 0555u);  // no set-id bits on a remote target
    EXPECT_EQ(ownerOf(client + "/src/a.c"), pw->pw_uid);

    extractEnd(0);
    EXPECT_FALSE(exists(stub));
    EXPECT_EQ(extractState.mountActive, 0);
    ASSERT_EQ(runs().size(), 2u);
    EXPECT_EQ(runs()[1], "umount [" + stub + "]");
    EXPECT_TRUE(exists(client + "/src/a.c"));
}

TEST_F(Remote, RequestedModeAndDosTarget) {
    ASSERT_EQ(initRemote(client, 1, "localhost", 04755), 0) << msg;
    EXPECT_NE(runs()[0].find("[hard,intr,rw,retry=4,timeo=14,retrans=6,rsize=4096,wsize=4096]"),
              std::string::npos);
    FileRecord row = fileRow(1, "text", "644");
    std::vector<ExtractItem> items = {{&row, 41, "1.1", "b", ""}};
    ASSERT_EQ(extractRun(extractAll, &items, msg), 0) << msg;
    EXPECT_EQ(modeOf(client + "/b"), 0755u);
}

TEST_F(Remote, MountNameDirectoryGivesSixCharacterNames) {
    std::string mnt = bin + "/mnt";
    mkdir(mnt.c_str(), 0755);
    chmod(mnt.c_str(), 01777);  // the users make their mount points there
    setenv("TAVO_EXTRACT_MOUNT_NAME", mnt.c_str(), 1);
    ASSERT_EQ(initRemote(client), 0) << msg;
    std::string first = directory;
    EXPECT_EQ(first.substr(0, mnt.size() + 1), mnt + "/");
    EXPECT_EQ(first.size(), mnt.size() + 7);
    extractEnd(0);
    ASSERT_EQ(initRemote(client), 0) << msg;
    std::string second = directory;
    EXPECT_EQ(second.size(), mnt.size() + 7);
    EXPECT_NE(first, second);
    extractEnd(0);
    EXPECT_TRUE(names(mnt).empty());
}

// The mount point is made by the user: a directory the user may not write
// in gives 595, and nothing is mounted.
TEST_F(Remote, MountPointTheUserCannotMakeGives595) {
    std::string mnt = bin + "/closed";
    mkdir(mnt.c_str(), 0755);
    setenv("TAVO_EXTRACT_MOUNT_NAME", mnt.c_str(), 1);
    EXPECT_EQ(initRemote(client), 595);
    EXPECT_TRUE(msgHas(595, (mnt + "/XXXXXX").c_str(), client.c_str(), "localhost"));
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(names(mnt).empty());
}

TEST_F(Remote, MountNameThatCannotBeEnteredGives111) {
    setenv("TAVO_EXTRACT_MOUNT_NAME", (bin + "/missing").c_str(), 1);
    EXPECT_EQ(initRemote(client), 111);
    EXPECT_TRUE(logged(1138, (bin + "/missing").c_str()));
    EXPECT_TRUE(runs().empty());
}

TEST_F(Remote, UnknownOrOptionLikeNodesGive948BeforeAnythingIsMade) {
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
    setenv("TAVO_MOUNT_PROGRAM", "mount", 1);
    EXPECT_EQ(initRemote(client), 401);
    EXPECT_TRUE(logged(426, errnoText(EINVAL), "execv", "mount"));
    EXPECT_TRUE(names(tmp).empty());
}

TEST_F(Remote, NoShellSeesTheDirectory) {
    std::string odd = target + "/it's $(touch pwned) `x` ; a b";
    mkdir(odd.c_str(), 0755);
    ASSERT_EQ(chown(odd.c_str(), pw->pw_uid, pw->pw_gid), 0);
    ASSERT_EQ(initRemote(odd), 0) << msg;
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
    auto timed = [&](int dos) {
        EXPECT_EQ(initRemote(client, dos), 0) << msg;
        clearErrors();
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(extractFile(&row, 41, "1.1", 1, dos ? "dos" : "unix", "", 0, msg, 0, dos), 0) << msg;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        extractEnd(0);
        return ms.count();
    };
    EXPECT_GE(timed(1), 300);
    EXPECT_TRUE(logged(1682));
    EXPECT_LT(timed(0), 150);
    EXPECT_TRUE(exists(client + "/dos"));
    EXPECT_TRUE(exists(client + "/unix"));
}

struct SleepCase {
    int local, dos;
    const char *sleep, *fs;  // NULL: unset
    int want;
};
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
