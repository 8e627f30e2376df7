// numconv run as the family account on a real family: its command line,
// the release lookup, and the conversion of the release's current binary
// files whose content is text with a line of 511 characters or more, with
// real binary directories made by the version-control layer.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "etc.h"
#include "family.h"
#include "msg.h"
#include "sandbox.h"
#include "vc.h"

namespace {

class Numconv : public ::testing::Test {
  protected:
    static TestFamily family;
    static std::string skip;
    static void SetUpTestSuite() {
        std::string why;
        if (familyMake(&family, &why) != 0) skip = why;
    }
    static void TearDownTestSuite() {
        if (!family.name.empty()) familyRemove(&family);
    }
    void SetUp() override {
        if (!skip.empty()) GTEST_SKIP() << skip;
        (void)!system(("rm -rf '" + family.home + "/vc/0'").c_str());
        sql("DELETE FROM FILES; DELETE FROM VERSIONS; DELETE FROM PATH; DELETE FROM RELEASES;"
            "INSERT INTO RELEASES (ID, NAME, COMPID) VALUES (100,'r1',2),(101,'empty',2);"
            "INSERT INTO RELEASES (ID, NAME, COMPID, DROPDATE) VALUES (102,'gone',2,'126/01/02 03:04:05');");
    }

    // Runs numconv as the family with the family's environment; env changes
    // it ("NAME=value" sets, "-NAME" unsets).
    static int run(const std::vector<std::string> &args, std::string *out, const std::vector<std::string> &env = {}) {
        std::vector<std::string> argv = {"/usr/bin/env", "-i"};
        for (const std::string &e : tavodEnvironment(family)) {
            bool changed = false;
            for (const std::string &c : env) {
                std::string name = c[0] == '-' ? c.substr(1) : c.substr(0, c.find('='));
                changed = changed || e.compare(0, name.size() + 1, name + "=") == 0;
            }
            if (!changed) argv.push_back(e);
        }
        for (const std::string &e : env)
            if (e[0] != '-') argv.push_back(e);
        argv.push_back(reachable(std::string(TOOLS_DIR) + "/numconv"));
        argv.insert(argv.end(), args.begin(), args.end());
        return familyRun(family, argv, out);
    }
    static std::string sql(const std::string &statement) {
        std::string out;
        EXPECT_EQ(familySql(family, statement, &out), 0) << out;
        return out;
    }
    // Makes a binary directory for the source with content as version 1.1,
    // as the family.  Returns 0 when it was made.
    static int makeBinary(long sourceId, const std::string &content) {
        std::string input = family.home + "/input";
        std::ofstream(input, std::ios::binary) << content;
        (void)!chown(input.c_str(), family.uid, family.gid);
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(family.gid) != 0 || setuid(family.uid) != 0) _exit(101);
            for (const std::string &e : tavodEnvironment(family)) putenv(strdup(e.c_str()));
            passwdSet(family.name.c_str(), family.home.c_str());
            vcSessionSetHome(family.home.c_str());
            static char msg[MSG_BUFF_SIZE];
            _exit(vcCreate(VC_BINARY, sourceId, input.c_str(), msg) == 0 ? 0 : 102);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        unlink(input.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Adds file id of the release with its path, source, type and version 1.1.
    static void addFile(int id, int releaseId, const std::string &path, const std::string &type,
                        const std::string &dropDate = "NULL") {
        std::string n = std::to_string(id);
        sql("INSERT INTO PATH VALUES (" + n + ",'" + path + "');"
            "INSERT INTO VERSIONS (ID, SOURCEID, SID) VALUES (" + n + "," + std::to_string(1000 + id) + ",'1.1');"
            "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, TYPE, RELEASEID, DROPDATE) VALUES (" +
            n + ",2," + std::to_string(1000 + id) + "," + n + "," + n + "," + n + ",'" + type + "'," +
            std::to_string(releaseId) + "," + dropDate + ");");
    }
    static std::string typeOf(int id) { return sql("SELECT TYPE FROM FILES WHERE ID=" + std::to_string(id) + ";"); }
};
TestFamily Numconv::family;
std::string Numconv::skip;

std::string label(const std::string &path) { return path + ", root, r1"; }

TEST_F(Numconv, RefusalsBeforeAnyFileIsTouched) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string out;
    } cases[] = {
        {{}, {}, 1, msgGet(1236)},
        {{"r1", "r2"}, {}, 1, msgGet(1236)},
        {{"r1"}, {"TAVO_VCTYPE=pvcs"}, 1, msgGet(1237)},
        {{"r1"}, {"TAVO_VCTYPE=Sccs"}, 1, msgGet(1237)},
        {{"r1"}, {"-TAVO_VCTYPE"}, 1, msgGet(1237)},
        {{"nosuch"}, {}, 219, std::string(msgGet(475, "nosuch")) + "\n"},
        {{"gone"}, {}, 220, std::string(msgGet(476, "gone", "126/01/02 03:04:05")) + "\n"},
        {{std::string(40, 'r')}, {}, 219, std::string(msgGet(475, std::string(40, 'r').c_str())) + "\n"},
        {{"empty"}, {}, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0] + (c.env.empty() ? "" : " " + c.env[0]));
        std::string out;
        EXPECT_EQ(run(c.args, &out, c.env), c.status);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(Numconv, BinaryFilesOfTextWithLongLinesBecomeLong) {
    const std::string longText = "short line\n" + std::string(511, 'x') + "\nend\n";
    const std::string shortText = std::string(510, 'y') + "\n";
    const std::string binary = std::string("abc\0def\n", 8) + std::string(600, 'z') + "\n";
    ASSERT_EQ(makeBinary(1001, longText), 0);
    ASSERT_EQ(makeBinary(1003, binary), 0);
    ASSERT_EQ(makeBinary(1004, shortText), 0);
    ASSERT_EQ(makeBinary(1005, longText), 0);
    addFile(1, 100, "src/long.txt", "binary");
    addFile(2, 100, "src/plain.c", "text");
    addFile(3, 100, "bin/tool", "binary");
    addFile(4, 100, "doc/short.txt", "binary");
    addFile(5, 100, "old/dropped.txt", "binary", "'126/01/01 00:00:00'");

    std::string out;
    EXPECT_EQ(run({"r1"}, &out), 0);
    std::string expected = "\n";  // converted: nothing reported
    expected += std::string(msgGet(1238, label("src/plain.c").c_str())) + "\n";
    expected += std::string(msgGet(1239, label("bin/tool").c_str())) + "\n";
    expected += std::string(msgGet(1240, label("doc/short.txt").c_str())) + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(typeOf(1), "long\n");
    EXPECT_EQ(typeOf(2), "text\n");
    EXPECT_EQ(typeOf(3), "binary\n");
    EXPECT_EQ(typeOf(4), "binary\n");
    EXPECT_EQ(typeOf(5), "binary\n");  // dropped: not a current file
}

TEST_F(Numconv, AFileThatCannotBeReadEndsTheRunWithoutACommit) {
    const std::string longText = std::string(600, 'x') + "\n";
    ASSERT_EQ(makeBinary(1001, longText), 0);
    addFile(1, 100, "src/long.txt", "binary");
    addFile(2, 100, "src/lost.txt", "binary");  // no binary directory
    std::string out;
    EXPECT_EQ(run({"r1"}, &out), 255) << out;
    EXPECT_EQ(out.substr(0, 1), "\n");
    std::string tail = std::string(msgGet(540, "r1")) + "\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(typeOf(1), "binary\n");
}

TEST_F(Numconv, ABinaryFileWithoutACommittedVersionIsNamedAndSkipped) {
    // Under a track process a created file has only its uncommitted version
    // (NUVERSIONID) until the commit.
    const std::string longText = std::string(600, 'x') + "\n";
    ASSERT_EQ(makeBinary(1001, longText), 0);
    ASSERT_EQ(makeBinary(1003, longText), 0);
    addFile(1, 100, "src/long.txt", "binary");
    sql("INSERT INTO PATH VALUES (2,'src/new.txt');"
        "INSERT INTO VERSIONS (ID, SOURCEID, SID) VALUES (2,1002,'1.1');"
        "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, TYPE, RELEASEID) "
        "VALUES (2,2,1002,2,2,0,2,'binary',100);");
    addFile(3, 100, "src/later.txt", "binary");
    std::string out;
    EXPECT_EQ(run({"r1"}, &out), 0) << out;
    EXPECT_NE(out.find(msgGet(1737, label("src/new.txt").c_str())), std::string::npos) << out;
    EXPECT_EQ(typeOf(1), "long\n");
    EXPECT_EQ(typeOf(2), "binary\n");
    EXPECT_EQ(typeOf(3), "long\n") << "the files after it are converted";
}

TEST_F(Numconv, AFailedFinalCommitEndsTheRunAsFailedWithNoFileChanged) {
    // db/ on a small disk that the conversions fill: every file converts,
    // and the commit that would keep them finds no room.
    const std::string longText = std::string(600, 'x') + "\n";
    for (int id = 1; id <= 3; id++) {
        ASSERT_EQ(makeBinary(1000 + id, longText), 0);
        addFile(id, 100, "src/long" + std::to_string(id) + ".txt", "binary");
    }
    std::string db = family.home + "/db", keep = family.home + "/db.keep";
    ASSERT_EQ(system(("cp -a '" + db + "' '" + keep + "'").c_str()), 0);
    struct stat st{};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    std::string options = "size=4m,mode=700,uid=" + std::to_string(st.st_uid) + ",gid=" + std::to_string(st.st_gid);
    ASSERT_EQ(mount("tmpfs", db.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
    ASSERT_EQ(system(("cp -a '" + keep + "/.' '" + db + "/' && rm -rf '" + keep + "'").c_str()), 0);
    // What is left of the disk: room for the session's shared-memory file,
    // none for the changed pages of the commit.
    std::string fill = db + "/fill";
    (void)!system(("dd if=/dev/zero of='" + fill + "' bs=4k 2>/dev/null").c_str());
    struct stat full{};
    ASSERT_EQ(stat(fill.c_str(), &full), 0);
    std::string out;
    int status = -1;
    for (off_t room = 32; room <= 96 && status != 255; room += 8) {
        // room KiB free: a run that could not even open the database is no
        // commit failure and is tried with more.
        ASSERT_EQ(truncate(fill.c_str(), full.st_size - room * 1024), 0);
        status = run({"r1"}, &out);
        if (status == 0) break;  // converted and said so: the commit was ignored, or found room
        if (out.substr(0, 1) != "\n" || out.find(msgGet(540, "r1")) == std::string::npos) status = -1;
    }
    unlink(fill.c_str());
    std::string types = typeOf(1) + typeOf(2) + typeOf(3);
    umount2(db.c_str(), MNT_DETACH);
    EXPECT_EQ(status, 255) << out;
    EXPECT_EQ(types, "binary\nbinary\nbinary\n") << "no file changed type";
}

}  // namespace
