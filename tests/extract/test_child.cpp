// The writing child of an extraction: the identity it takes, the directory
// checks, and its messages and result passed back through the pipe.
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>

#include <sstream>

#include "dbtest.h"
#include "exits.h"
#include "extracttest.h"
#include "needs.h"

namespace {

using namespace extracttest;

// What the bodies of these tests extract.
struct Job {
    FileRecord row;
    long sourceId;
    const char *path;
    int extraMessage;  // a message the body loads after the file, 0 for none
};

int extractJob(void *context, char *msg) {
    auto *job = static_cast<Job *>(context);
    const ExtractItem item = {&job->row, job->sourceId, "1.1", job->path, ""};
    int rc = extractFiles(&item, 1, 1, 0, msg, 1, 0);
    if (rc != 0) return rc;
    if (job->extraMessage) return msgLoad(msg, job->extraMessage, "rel");
    return 0;
}

// A body given as a function of the message buffer.
using Steps = std::function<int(char *)>;
int runSteps(void *context, char *msg) { return (*static_cast<Steps *>(context))(msg); }

class Child : public ExtractTest {
  protected:
    const struct passwd *pw = nullptr;
    void SetUp() override {
        ExtractTest::SetUp();
        pw = nobody();
        if (geteuid() != 0 || pw == nullptr) TEST_CANNOT_RUN("needs root and the account nobody");
        textArchive(31, "as the user\n");
    }
    // Makes dir owned by nobody.
    void giveToNobody(const std::string &dir) { ASSERT_EQ(chown(dir.c_str(), pw->pw_uid, pw->pw_gid), 0); }
};

TEST_F(Child, WritesAsTheUsersOwnAccount) {
    giveToNobody(target);
    strcpy(gEffectiveUserLogin, "nobody");
    ASSERT_EQ(initLocal(), 0);
    Job job = {fileRow(1, "text", "4755"), 31, "d/f", 0};
    ASSERT_EQ(extractRun(extractJob, &job, msg), 0) << msg;
    EXPECT_EQ(gc_pid, 0);
    EXPECT_EQ(readFile(at("d/f")), "as the user\n");
    EXPECT_EQ(ownerOf(at("d/f")), pw->pw_uid);
    EXPECT_EQ(ownerOf(at("d")), pw->pw_uid);
    // Not even a local file of the user's own carries its stored set-id bit.
    EXPECT_EQ(modeOf(at("d/f")), 0555u);
    EXPECT_EQ(msg[0], '\0');
}

TEST_F(Child, MessagesAndTheWholeResultComeBack) {
    giveToNobody(target);
    strcpy(gEffectiveUserLogin, "nobody");
    ASSERT_EQ(initLocal(), 0);
    strcpy(msg, "before\n");
    Job job = {fileRow(1, "text", "644"), 31, "f", 540};  // a number above 255
    EXPECT_EQ(extractRun(extractJob, &job, msg), 540);
    EXPECT_EQ(std::string(msg), "before\n" + std::string(msgGet(540, "rel")));
    // A failing file: its messages, the body's result.
    msg[0] = '\0';
    Job missing = {fileRow(1, "text", "644"), 77, "g", 0};
    EXPECT_EQ(extractRun(extractJob, &missing, msg), 1);
    EXPECT_TRUE(msgEndsWith(36));
}

TEST_F(Child, RootAndRootlessIdentitiesAreRefused) {
    giveToNobody(target);
    ASSERT_EQ(initLocal(), 0);
    Job job = {fileRow(1, "text", "644"), 31, "f", 0};
    for (const char *login : {"root", "no-such-account-here"}) {
        msg[0] = '\0';
        strcpy(gEffectiveUserLogin, login);
        EXPECT_EQ(extractRun(extractJob, &job, msg), 595) << login;
        EXPECT_TRUE(msgHas(595, target.c_str(), target.c_str(), "NOMOUNT")) << login;
    }
    EXPECT_FALSE(exists(at("f")));
}

TEST_F(Child, UnwritableDirectoryGives593) {
    strcpy(gEffectiveUserLogin, "nobody");  // target belongs to root, mode 0700
    ASSERT_EQ(initLocal(), 0);
    Job job = {fileRow(1, "text", "644"), 31, "f", 0};
    EXPECT_EQ(extractRun(extractJob, &job, msg), 593);
    EXPECT_TRUE(msgHas(593, target.c_str(), "NOMOUNT"));
    EXPECT_FALSE(exists(at("f")));
}

TEST_F(Child, KilledChildIsAFailure) {
    giveToNobody(target);
    strcpy(gEffectiveUserLogin, "nobody");
    ASSERT_EQ(initLocal(), 0);
    auto killed = [](void *, char *) -> int {
        raise(SIGKILL);
        return 0;
    };
    EXPECT_EQ(extractRun(killed, nullptr, msg), 1);
    EXPECT_EQ(gc_pid, 0);
}

TEST_F(Child, BoundedMessageText) {
    giveToNobody(target);
    strcpy(gEffectiveUserLogin, "nobody");
    ASSERT_EQ(initLocal(), 0);
    memset(msg, 'x', 30000);
    msg[30000] = '\0';
    auto chatty = [](void *, char *m) -> int {
        for (int i = 0; i < 400; i++) msgLoad(m, 593, "a directory", "a node");
        return 593;
    };
    EXPECT_EQ(extractRun(chatty, nullptr, msg), 593);
    EXPECT_EQ(strlen(msg), MSG_BUFF_SIZE - 1);
}

// A daemon without privilege cannot take the user's account: the files are
// written as the family's own, never into the family's home, and without
// set-id bits.
TEST_F(Child, WithoutPrivilegeWritesAsTheFamilyOutsideItsHome) {
    giveToNobody(target);
    std::string inside = home + "/inside";
    mkdir(inside.c_str(), 0755);
    giveToNobody(inside);
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    int rc = inChild([&] {
        // This process is a family whose account is nobody's.
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return 2;
        passwdSet("fam", home.c_str());
        strcpy(gEffectiveUserLogin, "root");  // refused whatever the privileges
        ExtractIdentity id;
        EXPECT_EQ(extractIdentityChoose("root", &id), 1);
        strcpy(gEffectiveUserLogin, "tavonoaccount");  // a family user without a UNIX account
        EXPECT_EQ(extractIdentityChoose("tavonoaccount", &id), 1);
        strcpy(gEffectiveUserLogin, "daemon");  // an account the family cannot take
        EXPECT_EQ(extractIdentityChoose("daemon", &id), 0);
        EXPECT_EQ(id.asFamily, 1);
        EXPECT_EQ(id.change, 0);
        EXPECT_EQ(id.uid, uid);

        EXPECT_EQ(initLocal(), 0);
        Job job = {fileRow(1, "text", "4755"), 31, "f", 0};
        EXPECT_EQ(extractRun(extractJob, &job, msg), 0) << msg;
        EXPECT_EQ(modeOf(at("f")), 0555u);
        EXPECT_EQ(ownerOf(at("f")), uid);

        snprintf(directory, sizeof directory, "%s", inside.c_str());
        EXPECT_EQ(extractInit("NOMOUNT", directory, 0, 0, "", "", 0, msg, 1), 0);
        msg[0] = '\0';
        EXPECT_EQ(extractRun(extractJob, &job, msg), 593);
        EXPECT_TRUE(msgHas(593, inside.c_str(), "NOMOUNT"));
        EXPECT_FALSE(exists(inside + "/f"));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// The target, or a directory above it, is swapped for a link into the
// family's home after the first of many files: every file still goes into
// the directory that was checked, none into the home.
struct SwapCase {
    const char *swapped;  // below target: the component replaced by the link
    const char *into;     // below the home: where the link points
    const char *landing;  // below the home: where a followed link would write
};
constexpr SwapCase swapCases[] = {
    {"work/sub", "inside", "inside"},
    {"work", "inside", "inside/sub"},
};

TEST_F(Child, TargetSwappedForALinkIntoTheHomeIsNotFollowed) {
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    giveToNobody(target);
    int n = 0;
    for (const SwapCase &c : swapCases) {
        const std::string work = target + "/w" + std::to_string(n), inside = home + "/h" + std::to_string(n);
        n++;
        for (const std::string &d : {work, work + "/work", work + "/work/sub", inside, inside + "/inside",
                                     inside + "/inside/sub"}) {
            mkdir(d.c_str(), 0755);
            giveToNobody(d);
        }
        const std::string swapped = work + "/" + c.swapped, landing = inside + "/" + c.landing;
        int rc = inChild([&] {
            // The family's own account is nobody's; it cannot take the user's.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0)
                return 2;
            passwdSet("fam", inside.c_str());
            strcpy(gEffectiveUserLogin, "daemon");
            snprintf(directory, sizeof directory, "%s/work/sub", work.c_str());
            EXPECT_EQ(extractInit("NOMOUNT", directory, 0, 0, "", "", 0, msg, 1), 0);
            FileRecord row = fileRow(1, "text", "644");
            Steps steps = [&](char *m) {
                for (int i = 0; i < 20; i++) {
                    const std::string name = "f" + std::to_string(i);
                    const ExtractItem item = {&row, 31, "1.1", name.c_str(), ""};
                    int r = extractFiles(&item, 1, 1, 0, m, 1, 0);
                    if (r != 0) return r;
                    if (i == 0 && (rename(swapped.c_str(), (swapped + ".old").c_str()) != 0 ||
                                   symlink((inside + "/" + c.into).c_str(), swapped.c_str()) != 0))
                        return 2;
                }
                return 0;
            };
            msg[0] = '\0';
            EXPECT_EQ(extractRun(runSteps, &steps, msg), 0) << msg;
            return 0;
        });
        EXPECT_EQ(rc, 0) << c.swapped;
        for (const std::string &name : names(landing)) EXPECT_EQ(name, "sub") << c.swapped;
        const std::string written = std::string(c.swapped) == "work" ? work + "/work.old/sub" : work + "/work/sub.old";
        EXPECT_EQ(names(written).size(), 20u) << c.swapped;
    }
}

// A target reached through a link into the family's home is refused.
TEST_F(Child, TargetThroughALinkIntoTheHomeGives593) {
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    giveToNobody(target);
    const std::string inside = home + "/inside";
    mkdir(inside.c_str(), 0755);
    giveToNobody(inside);
    ASSERT_EQ(symlink(inside.c_str(), at("link").c_str()), 0);
    mkdir(at("real").c_str(), 0755);
    giveToNobody(at("real"));
    ASSERT_EQ(symlink(home.c_str(), at("real/up").c_str()), 0);
    int rc = inChild([&] {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return 2;
        passwdSet("fam", home.c_str());
        strcpy(gEffectiveUserLogin, "daemon");
        Job job = {fileRow(1, "text", "644"), 31, "f", 0};
        for (const std::string &dir : {at("link"), at("real/up/inside")}) {
            snprintf(directory, sizeof directory, "%s", dir.c_str());
            EXPECT_EQ(extractInit("NOMOUNT", directory, 0, 0, "", "", 0, msg, 1), 0);
            msg[0] = '\0';
            EXPECT_EQ(extractRun(extractJob, &job, msg), 593) << dir;
            EXPECT_TRUE(msgHas(593, dir.c_str(), "NOMOUNT")) << dir;
        }
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(names(inside).empty());
}

// What a program run by the writing child finds open: the descriptors of
// /proc/self/fd as ls shows them, one per line.
std::string listedByAChild(const std::string &out) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        execl("/bin/ls", "ls", "-l", "/proc/self/fd", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Standard input, output and error are the program's own.
    std::istringstream in(readFile(out));
    std::string line, kept;
    while (std::getline(in, line)) {
        size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        size_t start = line.rfind(' ', arrow - 1) + 1;
        if (atoi(line.c_str() + start) > 2) kept += line + "\n";
    }
    return kept;
}

// A program that the writing child runs as the user sees none of the
// server's descriptors: neither the audit log, the database and its lock,
// nor the pipe to the worker or a descriptor opened without close-on-exec.
TEST_F(Child, ProgramsOfTheWritingChildSeeNoDescriptorOfTheServer) {
    giveToNobody(target);
    strcpy(gEffectiveUserLogin, "nobody");
    ScratchFamily family;
    ASSERT_EQ(makeScratchFamily(&family), 0);
    setenv("ORACLE_PASS", "secret", 1);
    dbForgetPassword();
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
    FILE *auditLog = nullptr;
    int auditLogFd = -1;
    ASSERT_EQ(auditOpen((home + "/audit.log").c_str(), &auditLog, &auditLogFd), 0);
    const int plain = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(plain, 0);

    // The server's own descriptors close on any exec.
    const std::string own = listedByAChild(home + "/own.fds");
    EXPECT_EQ(own.find("audit.log"), std::string::npos) << own;
    EXPECT_EQ(own.find(family.name + ".db"), std::string::npos) << own;
    EXPECT_NE(own.find("socket:"), std::string::npos) << own;  // the test's own inheritable one

    ASSERT_EQ(initLocal(), 0);
    const std::string out = at("fds");
    std::string seen;
    Steps steps = [&](char *) {
        writeFile(out + ".seen", listedByAChild(out));
        return 0;
    };
    EXPECT_EQ(extractRun(runSteps, &steps, msg), 0) << msg;
    seen = readFile(out + ".seen");
    for (const std::string &word : {std::string("audit.log"), family.name + ".db", std::string("socket:"),
                                    std::string("pipe:")})
        EXPECT_EQ(seen.find(word), std::string::npos) << word << "\n" << seen;
    EXPECT_NE(seen.find("/proc/"), std::string::npos) << seen;  // ls's own listing

    close(plain);
    fclose(auditLog);
    dbExit();
    removeScratchFamily(family);
}

}  // namespace
