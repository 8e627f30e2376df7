// test_keptchange.cpp - an archive with removal over a change of a version
// control file that a killed worker left unsettled: an undo killed after its
// rmdel, with tavod stopped before any command settled it.  The archive
// settles it first (the database still holds the version, so the archive
// file gets its delta back), archives and removes the file whole, leaves no
// record, and the family restored from the archive serves every version.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archivetest.h"
#include "msg.h"
#include "sendsignal.h"
#include "shellfixture.h"

namespace {

// The body of the stand-in of rmdel (after its line that sets REAL, the
// directory of CSSC): runs CSSC's own, then holds while
// $HOME/hold/rmdel.after is there, its pid in $HOME/hold/pid.
constexpr const char *HOLDING_RMDEL =
    "h=$HOME/hold\n"
    "\"$REAL/rmdel\" \"$@\"; rc=$?\n"
    "if [ -f $h/rmdel.after ]; then echo $$ >$h/pid.new && mv $h/pid.new $h/pid;"
    " while [ -f $h/rmdel.after ]; do sleep 0.05; done; fi\n"
    "exit $rc\n";

// Family A (ShellFixture) served with the holding rmdel, a scratch
// directory of work files, and the family B that the archive is restored
// into.
class KeptArchive : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        std::string why;
        ASSERT_EQ(archiveInstallMake(family, &why), 0) << why;
        char pattern[] = "/tmp/keptarchXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        work = pattern;
        hold = familyDir(family, family.home + "/hold", 0755);
        std::string bin = familyDir(family, family.home + "/vcbin", 0755);
        std::string real;
        for (const std::string &e : tavodEnvironment(family))
            if (e.rfind("TAVO_VCBIN=", 0) == 0) real = e.substr(11);
        ASSERT_FALSE(real.empty());
        ASSERT_EQ(system(("for t in '" + real + "'/*; do ln -s \"$t\" '" + bin + "'/; done; rm -f '" + bin +
                          "/rmdel'").c_str()),
                  0);
        std::string text = "#!/bin/sh\nREAL='" + real + "'\n" + HOLDING_RMDEL;
        std::ofstream(bin + "/rmdel") << text;
        ASSERT_EQ(chmod((bin + "/rmdel").c_str(), 0755), 0);
        ASSERT_EQ(tavodStop(family), 0);
        TavodOptions options;
        options.env = {"TAVO_VCBIN=" + bin};
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }
    void TearDown() override {
        if (!b.name.empty()) familyRemove(&b);
        for (const std::string &d : {work, dest})
            if (!d.empty()) system(("rm -rf '" + d + "'").c_str());
        ShellFixture::TearDown();
    }
    // Runs line in the scratch directory.
    Shell run(const std::string &line) { return sh("cd '" + work + "' && " + line); }
    void write(const std::string &name, const std::string &text) { std::ofstream(work + "/" + name) << text; }
    // The SIDs of the deltas of SCCS file path (prs), one a line.
    std::string deltas(const TestFamily &f, const std::string &path) {
        std::string real, out;
        for (const std::string &e : tavodEnvironment(f))
            if (e.rfind("TAVO_VCBIN=", 0) == 0) real = e.substr(11);
        familyRun(f, {real + "/prs", "-d:I:", "-e", path}, &out);
        return out;
    }
    // The archive file of source id below home.
    static std::string archiveFile(const std::string &home, const std::string &id) {
        std::string digits = std::string(id.size() < 6 ? 6 - id.size() : 0, '0') + id;
        return home + "/vc/" + digits.substr(0, 1) + "/" + digits.substr(1, 1) + "/" + digits.substr(2, 1) + "/" +
               digits.substr(3, 1) + "/s." + digits.substr(4);
    }
    std::string work, hold, dest;
    TestFamily b;
};

TEST_F(KeptArchive, AnUndoKilledAfterItsRmdelIsSettledBeforeTheArchiveAndEveryVersionComesBack) {
    Shell made = run("Release -create r1 -component root -process none");
    ASSERT_EQ(made.status, 0) << made.err;
    write("g.c", "first\n");
    ASSERT_EQ(run("File -create g.c -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -checkout g.c -release r1").status, 0);
    write("g.c", "second\n");
    Shell in = run("File -checkin g.c -release r1 -remarks two");
    ASSERT_EQ(in.status, 0) << in.err;
    std::string source = sql(family, "SELECT SOURCEID FROM FILES;");
    ASSERT_FALSE(source.empty());
    source.pop_back();
    std::string history = archiveFile(family.home, source);
    ASSERT_EQ(deltas(family, history), "1.2\n1.1\n");

    // The undo holds after its rmdel; its worker is killed there, and tavod
    // is stopped before any command settles the change.
    std::ofstream(hold + "/rmdel.after") << "";
    run("(timeout 60 File -undo g.c -release r1 >undo.out 2>&1; echo $? >undo.rc) </dev/null >/dev/null 2>&1 &");
    pid_t stand = 0;
    ASSERT_TRUE(waitFor(15000, [&] {
        std::ifstream p(hold + "/pid");
        return static_cast<bool>(p >> stand);
    })) << "the rmdel never held";
    int slots = 0;
    std::vector<BoardRecord> board;
    ASSERT_EQ(boardRead(family, &slots, &board), 0);
    ASSERT_FALSE(board.empty());
    ASSERT_EQ(signalOwned(board[0].pid, family.uid, SIGKILL), 0);
    EXPECT_TRUE(waitFor(20000, [&] { return access((work + "/undo.rc").c_str(), F_OK) == 0; }));
    unlink((hold + "/rmdel.after").c_str());
    // The stand-in ends with its worker; the test, the subreaper, reaps it.
    EXPECT_TRUE(waitFor(5000, [&] { return waitpid(stand, nullptr, WNOHANG) == stand || kill(stand, 0) != 0; }));
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(tavodStop(family), 0);
    ASSERT_EQ(deltas(family, history), "1.1\n") << "the killed undo's rmdel stays unsettled";
    ASSERT_EQ(sql(family, "SELECT SID FROM VERSIONS WHERE SOURCEID = " + source + " ORDER BY SID;"), "1.1\n1.2\n");
    std::string record = family.home + "/vc/.intent/" + source;
    ASSERT_EQ(access(record.c_str(), F_OK), 0) << "the killed undo left its record";

    // The archive with removal settles it, archives the whole history and
    // removes it; no record is left pointing at the removed file.
    char dir[] = "/tmp/keptdestXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dest = dir;
    ASSERT_EQ(chown(dir, family.uid, family.gid), 0);
    ArchiveRun arch = runArchive(family, "2\n2\nr1\n2\n2\n1\n" + dest + "\n");
    ASSERT_EQ(arch.status, 0) << arch.out;
    EXPECT_EQ(deltas(family, archiveFile(dest, source)), "1.2\n1.1\n") << "the archived copy has its delta back";
    EXPECT_NE(access(history.c_str(), F_OK), 0) << "removed after the archive";
    EXPECT_NE(access(record.c_str(), F_OK), 0);
    EXPECT_NE(access((record + ".keep").c_str(), F_OK), 0);

    // The family restored from the archive serves the current version and
    // the first.
    std::string why;
    ASSERT_EQ(archiveFamilyMake(&b, &why), 0) << why;
    ASSERT_EQ(system(("chown -R " + std::to_string(b.uid) + ":" + std::to_string(b.gid) + " '" + dest + "'").c_str()), 0);
    ArchiveRun restored = runRestore(b, "1\n" + dest + "\n");
    ASSERT_EQ(restored.status, 0) << restored.out;
    EXPECT_EQ(deltas(b, archiveFile(b.home, source)), "1.2\n1.1\n");
    TavodStart start;
    ASSERT_EQ(tavodStart(b, {b.name, "1"}, &start), 0);
    ASSERT_EQ(start.status, 0) << start.err;
    ASSERT_EQ(tavodWaitReady(b, 1, 20000), 0);
    address = b.name + "@127.0.0.1@" + std::to_string(b.port);
    Shell current = run("File -extract g.c -release r1 -stdout");
    EXPECT_EQ(current.status, 0) << current.err;
    EXPECT_EQ(current.out, "second\n");
    Shell first = run("File -extract g.c -release r1 -version 1.1 -stdout");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "first\n");
}

}  // namespace
