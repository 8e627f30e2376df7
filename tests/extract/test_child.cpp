// The writing child of an extraction: the identity it takes, the directory
// checks, and its messages and result passed back through the pipe.
#include <grp.h>
#include <signal.h>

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
    // A local file of the user's own keeps its stored set-id bit.
    EXPECT_EQ(modeOf(at("d/f")), 04555u);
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

}  // namespace
