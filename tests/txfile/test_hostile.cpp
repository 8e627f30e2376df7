// The file and release commands from a shell under hostile conditions: the
// version-control tree or the database on a small file system that fills up
// part way, a worker killed while it links, two clients on one release at
// once, and names that carry the shell's and the database's special
// characters.  After every case the database and the version-control tree
// must agree (familyCheck, familycheck.h): every source of a FILES row has
// its archive with exactly the deltas of its VERSIONS rows, no archive or
// version row that no file knows, and no lock or temporary file that no
// check-out holds.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "family.h"
#include "sandbox.h"
#include "familycheck.h"
#include "faultinject.h"
#include "hostilerun.h"
#include "msg.h"
#include "rawclient.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

using hostile::hex;
using hostile::lines;
using hostile::quoted;

// The SIDs of the deltas that an SCCS archive holds ("" when unreadable).
std::set<std::string> archiveDeltas(const fs::path &archive) {
    std::ifstream in(archive, std::ios::binary);
    std::set<std::string> sids;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("\x01" "d D ", 0) == 0) sids.insert(l.substr(5, l.find(' ', 5) - 5));
        if (l.rfind("\x01" "T", 0) == 0) break;  // the end of the header
    }
    return sids;
}

// Two releases r1 and r2 on the root component without tracking, and a
// scratch directory of the test's files.
class Hostile : public HostileShell {
  protected:
    void SetUp() override {
        HostileShell::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        for (const char *r : {"r1", "r2"}) {
            Shell s = sh(std::string("Release -create ") + r + " -component root -process none");
            ASSERT_EQ(s.status, 0) << s.err;
        }
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
        HostileShell::TearDown();
    }

    // Puts a tmpfs of size bytes over a directory of the family's home,
    // keeping what it holds (owner and modes as they were).
    void smallDisk(const std::string &relative, long size) {
        std::string target = family.home + "/" + relative;
        std::string keep = dir + "/keep-" + std::to_string(mounts.size());
        ASSERT_EQ(system(("cp -a " + target + " " + keep).c_str()), 0);
        struct stat st{};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        char octal[8];
        snprintf(octal, sizeof octal, "%o", st.st_mode & 07777);
        std::string options = "size=" + std::to_string(size) + ",mode=" + octal + ",uid=" + std::to_string(st.st_uid) +
                  ",gid=" + std::to_string(st.st_gid);
        ASSERT_EQ(mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
        mounts.push_back(target);
        ASSERT_EQ(system(("cp -a " + keep + "/. " + target + "/").c_str()), 0);
        fs::remove_all(keep);
    }
    // Gives the tmpfs over a directory of the home the new size.
    void resize(const std::string &relative, long size) {
        std::string target = family.home + "/" + relative;
        std::string options = "size=" + std::to_string(size);
        ASSERT_EQ(mount("tmpfs", target.c_str(), "tmpfs", MS_REMOUNT, options.c_str()), 0) << strerror(errno);
    }

    // What is wrong with the family (familycheck.h), one line per fault;
    // "" when the database, the archives and the home agree.  The cases
    // here kill workers outright, and a killed worker's transfer directory
    // stays in /var/tmp: allowed (the sweep in tests/sweep reports it).
    std::string consistency() {
        FamilyCheckOptions o;
        o.transferDirsAllowed = true;
        return familyCheck(family, o);
    }
    // The names of the files of a release.
    std::set<std::string> filesOf(const std::string &release) {
        auto r = rows("SELECT p.NAME FROM FILES f JOIN PATH p ON p.ID = f.NUPATHID JOIN RELEASES r ON r.ID ="
                      " f.RELEASEID WHERE r.NAME = '" + release + "';");
        return {r.begin(), r.end()};
    }
    // Creates count text files f<i>.c of about bytes each in release r1.
    std::string manyFiles(int count, size_t bytes) {
        std::string names;
        for (int i = 0; i < count; i++) {
            std::string name = "f" + std::to_string(i) + ".c";
            std::string text;
            while (text.size() < bytes) text += name + " line " + std::to_string(text.size()) + "\n";
            write(name, text);
            names += " " + name;
        }
        return names;
    }

    // The current text of a file of r1.
    std::string extracted(const std::string &path) {
        Shell s = run("File -extract " + path + " -release r1 -stdout");
        return s.status == 0 ? s.out : "error: " + s.err;
    }
    // The free bytes of the file system of a directory of the home.
    long freeBytes(const std::string &relative) {
        struct statvfs v{};
        statvfs((family.home + "/" + relative).c_str(), &v);
        return static_cast<long>(v.f_bavail * v.f_frsize);
    }
    long usedBytes(const std::string &relative) {
        struct statvfs v{};
        statvfs((family.home + "/" + relative).c_str(), &v);
        return static_cast<long>((v.f_blocks - v.f_bfree) * v.f_frsize);
    }

    std::vector<std::string> mounts;
};

TEST_F(Hostile, TheConsistencyCheckSeesEveryKindOfFault) {
    write("a.c", "a\n");
    ASSERT_EQ(run("File -create a.c -release r1 -component root").status, 0);
    ASSERT_EQ(consistency(), "");
    std::string source = one("SELECT SOURCEID FROM FILES;");
    ASSERT_EQ(familySql(family, "INSERT INTO VERSIONS (ID, SOURCEID, SID) VALUES (999999, " + source + ", '1.2');"), 0);
    EXPECT_NE(consistency().find("archive and versions differ"), std::string::npos);
    ASSERT_EQ(familySql(family, "DELETE FROM VERSIONS WHERE ID = 999999;"), 0);
    std::ofstream(family.home + "/vc/0/0/0/0/z.99") << "lock";
    EXPECT_NE(consistency().find("stray file in vc: 0/0/0/0/z.99"), std::string::npos) << consistency();
}

// A check-in whose delta does not fit into what is left of the archive's
// file system fails with a message, leaves the file checked out with its
// archive as it was, and goes through once there is room.
TEST_F(Hostile, ACheckInThatFillsTheDiskFailsWholeAndGoesThroughLater) {
    smallDisk("vc", 16 << 20);
    std::string first, second;
    for (int i = 0; first.size() < 400000; i++) first += "first line " + std::to_string(i) + "\n";
    for (int i = 0; second.size() < 400000; i++) second += "second text " + std::to_string(i * 7) + "\n";
    write("big.c", first);
    Shell s = run("File -create big.c -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    s = run("File -checkout big.c -release r1");
    ASSERT_EQ(s.status, 0) << s.err;
    write("big.c", second);
    // Room for the check's estimate (the archive and a tenth, and the new
    // text), not for the new archive beside the recovery copy of the old.
    resize("vc", usedBytes("vc") + 900000);
    s = run("File -checkin big.c -release r1 -remarks full");
    EXPECT_NE(s.status, 0);
    EXPECT_FALSE(s.err.empty());
    EXPECT_EQ(consistency(), "") << s.err;
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "1") << "the file stays checked out";
    EXPECT_EQ(extracted("big.c"), first);

    resize("vc", 16 << 20);
    s = run("File -checkin big.c -release r1 -remarks room");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(consistency(), "");
    EXPECT_EQ(extracted("big.c"), second);
}

// A creation of many files that runs out of room part way creates the files
// that fitted, refuses the others with a message, leaves no half-made
// archive, and the refused ones are created once there is room.
TEST_F(Hostile, ACreationOfManyFilesThatFillsTheDiskKeepsWhatFitted) {
    smallDisk("vc", 16 << 20);
    std::string names = manyFiles(60, 300);
    resize("vc", usedBytes("vc") + 120 * 1024);
    Shell s = run("File -create" + names + " -release r1 -component root");
    EXPECT_NE(s.status, 0);
    EXPECT_FALSE(s.err.empty());
    EXPECT_EQ(consistency(), "") << s.err;
    std::set<std::string> made = filesOf("r1");
    EXPECT_LT(made.size(), 60u) << "the disk filled";
    EXPECT_GT(made.size(), 0u) << "the first files fitted";

    resize("vc", 16 << 20);
    std::string rest;
    for (int i = 0; i < 60; i++) {
        std::string name = "f" + std::to_string(i) + ".c";
        if (!made.count(name)) rest += " " + name;
    }
    s = run("File -create" + rest + " -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(filesOf("r1").size(), 60u);
    EXPECT_EQ(consistency(), "");
}

// A link of many files whose database runs out of room part way fails with
// a message, keeps the files linked before, and completes once there is room.
TEST_F(Hostile, ALinkThatFillsTheDatabaseDiskCompletesLater) {
    Shell s = run("File -create" + manyFiles(40, 100) + " -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    ASSERT_EQ(tavodStop(family), 0);
    // Workers that log out together may all leave the write-ahead log for
    // the next open to fold in: folded now, so the room given is all there is.
    ASSERT_EQ(familySql(family, "PRAGMA wal_checkpoint(TRUNCATE);"), 0);
    smallDisk("db", 64 << 20);
    resize("db", usedBytes("db") + 48 * 1024);
    TavodStart started;
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &started), 0);
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    s = sh("Release -link r1 -to r2");
    EXPECT_NE(s.status, 0);
    EXPECT_FALSE(s.err.empty());
    size_t linked = filesOf("r2").size();
    EXPECT_LT(linked, 40u) << "the disk filled";

    resize("db", 64 << 20);
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    s = sh("Release -link r1 -to r2");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(filesOf("r2"), filesOf("r1"));
    EXPECT_EQ(consistency(), "");
}

// A worker killed while it links leaves the files linked so far linked and
// whole, no lock that stops the next command, and a second link completes.
TEST_F(Hostile, AWorkerKilledWhileItLinksLeavesWholeFilesAndTheLinkCompletes) {
    Shell s = run("File -create" + manyFiles(150, 40) + " -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    // The kill is meant to land while the link runs: a link that ended
    // first is tried again into a fresh target, a few times.
    std::string target;
    bool midway = false;
    for (int attempt = 0; attempt < 4 && !midway; attempt++) {
        target = "k" + std::to_string(attempt);
        ASSERT_EQ(sh("Release -create " + target + " -component root -process none").status, 0);
        fs::remove(dir + "/link.rc");
        // The link's first commits grow the write-ahead log: watched by
        // stat, which is quick enough to see the link under way.
        std::string wal = family.home + "/db/" + family.name + ".db-wal";
        struct stat before{}, now{};
        stat(wal.c_str(), &before);
        start("link", "Release -link r1 -to " + target);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end &&
               (stat(wal.c_str(), &now) != 0 || (now.st_size <= before.st_size + 65536 &&
                                                  now.st_mtim.tv_nsec == before.st_mtim.tv_nsec))) {
        }
        int slots = 0;
        std::vector<BoardRecord> board;
        ASSERT_EQ(boardRead(family, &slots, &board), 0);
        ASSERT_EQ(slots, 1);
        pid_t worker = board[0].pid;  // the one slot's worker serves the link
        ASSERT_GT(worker, 1) << board[0].activity;
        signalOwned(worker, family.uid, SIGKILL);
        s = finish("link");
        EXPECT_NE(s.status, 124) << "the client did not wait for ever";
        midway = filesOf(target).size() < 150;
        if (midway) EXPECT_NE(s.status, 0) << "a killed link is no success";
        EXPECT_EQ(consistency(), "");
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }
    // On a fast machine the link may end before the kill lands; the
    // invariants below hold either way.

    // The files linked before the kill are refused as already linked (each
    // with its message), the rest are linked.
    s = sh("timeout 60 Release -link r1 -to " + target);
    EXPECT_TRUE(s.status == 0 || s.status == 1) << s.err;
    for (const std::string &l : lines(s.err)) {
        if (l.rfind("0010-", 0) == 0) EXPECT_TRUE(l.rfind("0010-498", 0) == 0 || l.rfind("0010-895", 0) == 0) << l;
    }
    EXPECT_EQ(filesOf(target), filesOf("r1"));
    EXPECT_EQ(consistency(), "");
    s = run("File -checkout f0.c -release " + target);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(consistency(), "");
}

// The family's user exit that holds a link where the test wants it: it notes
// every call's first argument (the file's path, or the link's source
// release); on the call whose argument is the one in linkwait/stop it takes
// that mark away, gives its pid and sleeps, so that the worker waits in the
// exit while the test kills it.
constexpr const char *LINK_WAIT_EXIT =
    "#!/bin/sh\n"
    "d=$HOME/linkwait\n"
    "echo \"$1\" >>$d/calls\n"
    "if [ -f $d/stop ] && [ \"$1\" = \"$(cat $d/stop)\" ]; then\n"
    "    rm -f $d/stop\n"
    "    echo $$ >$d/pid.new && mv $d/pid.new $d/pid\n"
    "    exec sleep 30\n"
    "fi\n"
    "exit 0\n";

// The parent pid of a process (0 when it has ended).
pid_t parentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    return state == "Z" ? 0 : static_cast<pid_t>(ppid);
}

// A worker killed while its link waits in a user exit: in the link's own
// exit before any file, or in the exit of one file part way through.  The
// files whose exits ran before are linked and committed, the file of the
// exit is not linked at all, the client ends at once with an error, the
// exit does not outlive its worker, and the same link run again links the
// rest (the files linked before each refused as already linked).
TEST_F(Hostile, AWorkerKilledInALinksUserExitLeavesTheFilesBeforeLinkedAndTheLinkCompletes) {
    const int count = 40;
    Shell s = run("File -create" + manyFiles(count, 40) + " -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    for (const char *made : {"/bin", "/linkwait"}) {
        std::string d = family.home + made;
        ASSERT_TRUE(mkdir(d.c_str(), 0755) == 0 || errno == EEXIST) << d;
        ASSERT_EQ(chown(d.c_str(), family.uid, family.gid), 0);
    }
    std::string program = family.home + "/bin/linkwait";
    std::ofstream(program) << LINK_WAIT_EXIT;
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(chown(program.c_str(), family.uid, family.gid), 0);
    std::string exits = family.home + "/config/userExits";
    std::ofstream(exits) << "ReleaseLink 1 linkwait\nFileLink 1 linkwait\n";
    ASSERT_EQ(chown(exits.c_str(), family.uid, family.gid), 0);
    restart(1);  // the daemon parent reads the user exits when it starts

    struct Case {
        const char *target;
        const char *stopAt;  // the exit's first argument where the worker is killed
        bool inFile;         // the exit of a file (else the link's own)
    } cases[] = {
        {"w0", "r1", false},
        {"w1", "f20.c", true},
    };
    const std::string wait = family.home + "/linkwait/";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(sh(std::string("Release -create ") + c.target + " -component root -process none").status, 0);
        for (const char *f : {"calls", "pid", "stop"}) fs::remove(wait + f);
        std::ofstream(wait + "stop") << c.stopAt << "\n";
        fs::remove(dir + "/link.rc");
        start("link", std::string("Release -link r1 -to ") + c.target);
        pid_t held = 0;
        ASSERT_TRUE(waitFor(10000, [&] {
            std::ifstream in(wait + "pid");
            return static_cast<bool>(in >> held);
        })) << "the exit never reached its mark";
        std::vector<BoardRecord> board;
        int slots = 0;
        ASSERT_EQ(boardRead(family, &slots, &board), 0);
        ASSERT_EQ(slots, 1);
        pid_t worker = board[0].pid;
        ASSERT_GT(worker, 1) << board[0].activity;
        ASSERT_EQ(parentOf(held), worker) << "the exit runs in the link's worker";
        ASSERT_EQ(signalOwned(worker, family.uid, SIGKILL), 0);

        s = finish("link", 10000);
        EXPECT_NE(s.status, -1) << "the client still waits after its worker was killed";
        EXPECT_NE(s.status, 0) << "a killed link is no success";
        EXPECT_TRUE(waitFor(5000, [&] { return parentOf(held) == 0; })) << "the exit outlived its worker";
        if (parentOf(held) != 0) signalOwned(held, family.uid, SIGKILL);
        waitpid(held, nullptr, 0);  // the orphan is the test's to wait for

        // The files whose exits passed were each committed before the next
        // file's exit ran; the file of the killed exit has no row at all.
        std::vector<std::string> calls;
        {
            std::ifstream in(wait + "calls");
            for (std::string l; std::getline(in, l);) calls.push_back(l);
        }
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.stopAt);
        std::set<std::string> before;
        if (c.inFile) before.insert(calls.begin() + 1, calls.end() - 1);  // behind the link's own exit
        EXPECT_EQ(filesOf(c.target), before);
        if (c.inFile) {
            EXPECT_GT(before.size(), 0u) << "the kill landed part way";
        }
        EXPECT_LT(before.size(), static_cast<size_t>(count));
        EXPECT_EQ(consistency(), "");
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);

        // Nothing the killed worker held stops the next link or check-out.
        s = sh(std::string("timeout 20 Release -link r1 -to ") + c.target);
        if (before.empty()) {
            EXPECT_EQ(s.status, 0) << s.err;
        } else {
            EXPECT_EQ(s.status, 1) << s.err;
        }
        size_t refused = 0;
        for (const std::string &l : lines(s.err)) {
            if (l.rfind("0010-", 0) != 0) continue;
            EXPECT_TRUE(l.rfind("0010-498", 0) == 0 || l.rfind("0010-895", 0) == 0) << l;
            refused += l.rfind("0010-498", 0) == 0;
        }
        EXPECT_EQ(refused, before.size()) << s.err;
        EXPECT_EQ(filesOf(c.target), filesOf("r1"));
        EXPECT_EQ(consistency(), "");
        std::string stopped = c.inFile ? c.stopAt : "f0.c";
        s = run("timeout 20 File -checkout " + stopped + " -release " + c.target);
        EXPECT_EQ(s.status, 0) << s.err;
        s = run("timeout 20 File -checkin " + stopped + " -release " + c.target + " -remarks after");
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(consistency(), "");
    }
}

// Two links into one target at once, and a link while another client checks
// files of the source out and in: each ends in bounded time with success or
// a message, and the end state is whole.
TEST_F(Hostile, TwoClientsOnOneReleaseAtOnce) {
    restart(2);
    Shell s = run("File -create" + manyFiles(20, 40) + " -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    for (int round = 0; round < 3; round++) {
        std::string target = "t" + std::to_string(round);
        s = sh("Release -create " + target + " -component root -process none");
        ASSERT_EQ(s.status, 0) << s.err;
        start("a", "Release -link r1 -to " + target);
        start("b", "Release -link r1 -to " + target);
        for (const char *tag : {"a", "b"}) {
            Shell r = finish(tag);
            EXPECT_TRUE(r.status == 0 || (r.status != 124 && r.status > 0 && !r.err.empty()))
                << tag << " " << r.status << " " << r.err;
            fs::remove(dir + "/" + tag + ".rc");
        }
        EXPECT_EQ(filesOf(target), filesOf("r1")) << round;
        EXPECT_EQ(consistency(), "") << round;
    }
    for (int round = 0; round < 3; round++) {
        std::string target = "u" + std::to_string(round);
        s = sh("Release -create " + target + " -component root -process none");
        ASSERT_EQ(s.status, 0) << s.err;
        start("a", "Release -link r1 -to " + target);
        s = run("timeout 60 File -checkout f1.c f2.c -release r1");
        EXPECT_EQ(s.status, 0) << s.err;
        write("f1.c", "changed " + std::to_string(round) + "\n");
        write("f2.c", "changed " + std::to_string(round) + "\n");
        s = run("timeout 60 File -checkin f1.c f2.c -release r1 -remarks r");
        EXPECT_EQ(s.status, 0) << s.err;
        Shell r = finish("a");
        EXPECT_EQ(r.status, 0) << r.err;
        fs::remove(dir + "/a.rc");
        EXPECT_EQ(filesOf(target), filesOf("r1")) << round;
        EXPECT_EQ(consistency(), "") << round;
    }
}

// Names that carry the shell's and the database's special characters: a
// release made under one (or refused with a message) holds it literally,
// links from and to it take it literally, and a file created under one is
// stored literally or refused; nothing is written outside the home and no
// row is made but the literal one.
TEST_F(Hostile, NamesWithSpecialCharactersAreTakenLiterallyOrRefused) {
    const std::string probe = dir + "/pwned";
    const std::string names[] = {
        "new\nline", "tab\there", "quote'd", "double\"q", "back`touch " + probe + "`q", "semi;colon",
        "dollar$(touch " + probe + ")", "-dash", std::string(40, 'l'), "high\xff\xfe", "x' OR '1'='1",
        "pct%s%n",
    };
    write("plain.c", "plain\n");
    Shell s = run("File -create plain.c -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    for (const std::string &name : names) {
        SCOPED_TRACE(hex(name));
        std::string before = one("SELECT COUNT(*) FROM RELEASES;");
        s = sh("Release -create " + quoted(name) + " -component root -process none");
        std::string count = one("SELECT COUNT(*) FROM RELEASES WHERE hex(NAME) = '" + hex(name) + "';");
        if (s.status == 0) {
            EXPECT_EQ(count, "1");
            EXPECT_EQ(std::stoi(one("SELECT COUNT(*) FROM RELEASES;")), std::stoi(before) + 1);
            s = sh("Release -link r1 -to " + quoted(name));
            EXPECT_EQ(s.status, 0) << s.err;
            EXPECT_EQ(filesOf("r1").size(), 1u);
            EXPECT_EQ(one("SELECT COUNT(*) FROM FILES f JOIN RELEASES r ON r.ID = f.RELEASEID WHERE hex(r.NAME) = '" +
                          hex(name) + "';"),
                      "1");
            std::string target = "to" + std::to_string(&name - names);
            ASSERT_EQ(sh("Release -create " + target + " -component root -process none").status, 0);
            s = sh("Release -link " + quoted(name) + " -to " + target);
            EXPECT_EQ(s.status, 0) << s.err;
        } else {
            EXPECT_FALSE(s.err.empty());
            EXPECT_EQ(count, "0");
            EXPECT_EQ(one("SELECT COUNT(*) FROM RELEASES;"), before);
            s = sh("Release -link r1 -to " + quoted(name));
            EXPECT_NE(s.status, 0);
            EXPECT_FALSE(s.err.empty());
        }
        EXPECT_FALSE(fs::exists(probe));
        EXPECT_EQ(consistency(), "");
    }

    // File paths: stored literally or refused.
    const std::string paths[] = {
        "d/new\nline.c", "tab\t.c", "quote'd.c", "semi;colon.c", "back`touch " + probe + "`.c", "-dash.c",
        "x' OR '1'='1.c", "high\xff.c", "d/" + std::string(220, 'p') + ".c",
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(hex(path));
        write(path, "text of a path\n");
        std::string before = one("SELECT COUNT(*) FROM PATH;");
        s = run("File -create " + quoted(path) + " -release r1 -component root");
        std::string count = one("SELECT COUNT(*) FROM PATH WHERE hex(NAME) = '" + hex(path) + "';");
        if (s.status == 0) {
            EXPECT_EQ(count, "1");
            s = sh("File -extract " + quoted(path) + " -release r1 -stdout");
            EXPECT_EQ(s.out, "text of a path\n") << s.err;
        } else {
            EXPECT_FALSE(s.err.empty());
            EXPECT_EQ(count, "0");
            EXPECT_EQ(one("SELECT COUNT(*) FROM PATH;"), before);
        }
        EXPECT_FALSE(fs::exists(probe));
        EXPECT_EQ(consistency(), "");
    }
    // Paths that would leave the release's tree are refused.
    for (const std::string path : {"../outside.c", "/tmp/absolute.c", "d/../../up.c"}) {
        SCOPED_TRACE(path);
        s = run("File -create " + quoted(path) + " -release r1 -component root");
        EXPECT_NE(s.status, 0);
        EXPECT_EQ(one("SELECT COUNT(*) FROM PATH WHERE NAME LIKE '%..%' OR NAME LIKE '/%';"), "0");
    }
    EXPECT_EQ(consistency(), "");
}


// --- Archive changes and their commits ------------------------------------

// The stand-ins of the commands that change an archive (delta, rmdel,
// admin): each holds while hold/<word>.before is there, before it runs the
// real command, or while hold/<word>.after is there, after it; its pid goes
// to hold/pid as it holds.  Every other command is CSSC's own.
constexpr const char *HOLDING_COMMAND =
    "#!/bin/sh\n"
    "h=$HOME/hold; w=$(basename \"$0\")\n"
    "held() { echo $$ >$h/pid.new && mv $h/pid.new $h/pid; while [ -f $h/$w.$1 ]; do sleep 0.05; done; }\n"
    "if [ -f $h/$w.before ]; then held before; fi\n"
    "if [ -f $h/$w.after ]; then \"$REAL/$w\" \"$@\"; rc=$?; held after; exit $rc; fi\n"
    "exec \"$REAL/$w\" \"$@\"\n";

class KeptChange : public Hostile {
  protected:
    void SetUp() override {
        Hostile::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hold = family.home + "/hold";
        std::string bin = family.home + "/vcbin";
        for (const std::string &d : {hold, bin}) {
            ASSERT_TRUE(mkdir(d.c_str(), 0755) == 0 || errno == EEXIST) << d;
            ASSERT_EQ(chown(d.c_str(), family.uid, family.gid), 0);
        }
        std::string real;
        for (const std::string &e : tavodEnvironment(family))
            if (e.rfind("TAVO_VCBIN=", 0) == 0) real = e.substr(11);
        ASSERT_FALSE(real.empty());
        for (const auto &e : fs::directory_iterator(real)) {
            std::string word = e.path().filename();
            std::string mine = bin + "/" + word;
            if (word == "delta" || word == "rmdel" || word == "admin" || word == "get") {
                std::string text = HOLDING_COMMAND;
                text.replace(text.find("h=$HOME"), 0, "REAL=" + real + "; ");
                std::ofstream(mine) << text;
                ASSERT_EQ(chmod(mine.c_str(), 0755), 0);
            } else {
                ASSERT_EQ(symlink(e.path().c_str(), mine.c_str()), 0) << mine;
            }
        }
        vcEnv = "TAVO_VCBIN=" + bin;
        startWith(1, {vcEnv});
    }
    // Restarts tavod with slots and the environment changes given.
    void startWith(int slots, const std::vector<std::string> &changes) {
        ASSERT_EQ(tavodStop(family), 0);
        TavodOptions options;
        options.env = changes;
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, std::to_string(slots)}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, slots, 20000), 0);
    }
    // Waits until a stand-in holds; returns its pid (0 when none did).
    pid_t held() {
        pid_t pid = 0;
        waitFor(15000, [&] {
            std::ifstream in(hold + "/pid");
            return static_cast<bool>(in >> pid);
        });
        return pid;
    }
    // The pid of the one slot's worker.
    pid_t worker() {
        int slots = 0;
        std::vector<BoardRecord> board;
        if (boardRead(family, &slots, &board) != 0 || board.empty()) return 0;
        return board[0].pid;
    }
    std::string hold, vcEnv;
};

// A check-in, an undo and a creation whose worker is killed outright while
// the command that changes the archive holds before or after its work, and
// a check-in whose commit meets a full database disk: afterwards (settled at
// tavod's start or by the next command) the archive and the database agree,
// the command goes through when run again, and the file is checked out and
// in again.
TEST_F(KeptChange, AWorkerKilledAtEachPointLeavesArchiveAndDatabaseInStep) {
    struct Case {
        const char *op;    // checkin, undo, create
        const char *word;  // the command that holds
        const char *when;  // before or after its work
        bool restart;      // settled by tavod's start, else by the next command
        bool unlock = false;  // that command is the unlock of the check-out
    } cases[] = {
        {"checkin", "delta", "before", false}, {"checkin", "delta", "after", true},
        {"checkin", "delta", "after", false},  {"undo", "rmdel", "before", true},
        {"undo", "rmdel", "after", false},     {"undo", "rmdel", "after", true},
        {"create", "admin", "before", false},  {"create", "admin", "after", true},
        {"create", "admin", "after", false},  {"checkin", "delta", "after", false, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "k" + std::to_string(n++) + ".c";
        SCOPED_TRACE(std::string(c.op) + " " + c.when + " " + (c.restart ? "restart" : "next") + " " + name);
        std::string op = c.op;
        std::string first = "first of " + name + "\n", second = "second of " + name + "\n";
        write(name, first);
        if (op != "create") {
            ASSERT_EQ(run("File -create " + name + " -release r1 -component root").status, 0);
            ASSERT_EQ(run("File -checkout " + name + " -release r1").status, 0);
            write(name, second);
        }
        if (op == "undo") ASSERT_EQ(run("File -checkin " + name + " -release r1 -remarks two").status, 0);
        std::string command = op == "checkin" ? "File -checkin " + name + " -release r1 -remarks k"
                              : op == "undo"  ? "File -undo " + name + " -release r1"
                                              : "File -create " + name + " -release r1 -component root";
        std::string holdFile = hold + "/" + c.word + "." + c.when;
        fs::remove(hold + "/pid");
        std::ofstream(holdFile) << "";
        start("k", command);
        pid_t stand = held();
        ASSERT_GT(stand, 0) << "the command never held";
        pid_t w = worker();
        ASSERT_GT(w, 1);
        ASSERT_EQ(signalOwned(w, family.uid, SIGKILL), 0);
        Shell r = finish("k", 20000);
        EXPECT_NE(r.status, -1) << "the client still waits";
        EXPECT_NE(r.status, 0) << "a killed command is no success";
        EXPECT_TRUE(waitFor(5000, [&] { return parentOf(stand) == 0; })) << "the command outlived its worker";
        fs::remove(holdFile);
        waitpid(stand, nullptr, WNOHANG);  // an orphan is the test's to wait for
        usleep(500000);  // a command that outlived its worker would go on now
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);

        if (c.restart) {
            startWith(1, {vcEnv});
            EXPECT_EQ(consistency(), "") << "settled at the start";
        }
        Shell again = run(c.unlock ? "File -unlock " + name + " -release r1" : command);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(consistency(), "");
        EXPECT_EQ(extracted(name), op == "checkin" && !c.unlock ? second : first);
        EXPECT_EQ(run("File -checkout " + name + " -release r1").status, 0);
        write(name, "third\n");
        Shell in = run("File -checkin " + name + " -release r1 -remarks three");
        EXPECT_EQ(in.status, 0) << in.err;
        EXPECT_EQ(extracted(name), "third\n");
        EXPECT_EQ(consistency(), "");
    }
}

// A check-in whose worker is killed after its delta is settled by the next
// request of any kind, one that never touches an archive too: afterwards
// nothing is kept and the archive and the database agree.
TEST_F(KeptChange, AKilledChangeIsSettledByTheNextRequestWhateverItIs) {
    write("v.c", "first\n");
    ASSERT_EQ(run("File -create v.c -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -checkout v.c -release r1").status, 0);
    write("v.c", "second\n");
    std::string holdFile = hold + "/delta.after";
    fs::remove(hold + "/pid");
    std::ofstream(holdFile) << "";
    start("v", "File -checkin v.c -release r1 -remarks v");
    pid_t stand = held();
    ASSERT_GT(stand, 0) << "the command never held";
    pid_t w = worker();
    ASSERT_GT(w, 1);
    ASSERT_EQ(signalOwned(w, family.uid, SIGKILL), 0);
    finish("v", 20000);
    fs::remove(holdFile);
    EXPECT_TRUE(waitFor(5000, [&] { return parentOf(stand) == 0; }));
    waitpid(stand, nullptr, WNOHANG);
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    Shell view = run("Release -view r1");
    EXPECT_EQ(view.status, 0) << view.err;
    std::string log;
    for (const std::string &l : sandboxLogLines()) log += l + "\n";
    EXPECT_EQ(consistency(), "") << "settled by the release view\n" << log;
}

// A session whose worker looked for dead changes before (and found none)
// settles a check-in that another worker left when it was killed in
// mid-change at its very next request, a request that never touches an
// archive, though nothing of its own changed: the look that a worker skips
// while no change began is made again once one began on any worker.
TEST_F(KeptChange, AKilledChangeIsSettledByTheNextRequestOfAWorkerThatLookedBefore) {
    startWith(2, {vcEnv});
    write("s.c", "first\n");
    ASSERT_EQ(run("File -create s.c -release r1 -component root").status, 0);
    ASSERT_EQ(run("File -checkout s.c -release r1").status, 0);
    write("s.c", "second\n");
    RawClient c;
    RawReply reply;
    ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
    ASSERT_EQ(rawCall(&c, 14, 2100), 'A');
    ASSERT_EQ(rawSendString(&c, "root"), 0);
    ASSERT_EQ(rawSendString(&c, "root"), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawReadReply(&c, 0, &reply), 0);
    ASSERT_EQ(reply.rc, 0) << reply.text;
    auto reportTest = [&] { return rawCall(&c, 101, 2100) == 'A' && rawReadReply(&c, 0, &reply) == 0 && reply.rc == 0; };
    ASSERT_TRUE(reportTest()) << "the first request looks and meets nothing";
    ASSERT_TRUE(reportTest()) << "the second need not look";
    std::string holdFile = hold + "/delta.after";
    fs::remove(hold + "/pid");
    std::ofstream(holdFile) << "";
    start("s", "File -checkin s.c -release r1 -remarks s");
    pid_t stand = held();
    ASSERT_GT(stand, 0) << "the command never held";
    pid_t w = parentOf(stand);
    ASSERT_GT(w, 1);
    ASSERT_EQ(signalOwned(w, family.uid, SIGKILL), 0);
    finish("s", 20000);
    fs::remove(holdFile);
    EXPECT_TRUE(waitFor(5000, [&] { return parentOf(stand) == 0; }));
    waitpid(stand, nullptr, WNOHANG);
    EXPECT_NE(consistency(), "") << "the archive holds a delta that the database lacks";
    ASSERT_TRUE(reportTest()) << "the session's next request";
    EXPECT_EQ(consistency(), "") << "settled by the next request of the session";
    rawKill(&c);
    rawClose(&c);
}

// A worker's requests make no look for dead workers' changes while no
// change began since its last look that met nothing, and make one at the
// next request once a change began and ended on another worker.  A record
// that no change counted (put in by hand, as a look in full would move it
// aside) shows whether a request looked.
TEST_F(KeptChange, ARequestLooksForDeadChangesOnlyOnceAChangeBegan) {
    startWith(2, {vcEnv});
    write("s.c", "first\n");
    ASSERT_EQ(run("File -create s.c -release r1 -component root").status, 0);
    RawClient c;
    RawReply reply;
    ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
    ASSERT_EQ(rawCall(&c, 14, 2100), 'A');
    ASSERT_EQ(rawSendString(&c, "root"), 0);
    ASSERT_EQ(rawSendString(&c, "root"), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawReadReply(&c, 0, &reply), 0);
    ASSERT_EQ(reply.rc, 0) << reply.text;
    auto reportTest = [&] { return rawCall(&c, 101, 2100) == 'A' && rawReadReply(&c, 0, &reply) == 0 && reply.rc == 0; };
    ASSERT_TRUE(reportTest()) << "the first request looks and meets nothing";
    const std::string junk = family.home + "/vc/.intent/77";
    auto putJunk = [&] {
        std::ofstream(junk) << "no record\n";
        return chown(junk.c_str(), family.uid, family.gid) == 0;
    };
    ASSERT_TRUE(putJunk());
    for (int i = 0; i < 3; i++) ASSERT_TRUE(reportTest()) << "request " << i;
    EXPECT_TRUE(fs::exists(junk)) << "a request looked though no change began";
    ASSERT_EQ(run("File -checkout s.c -release r1").status, 0);  // its worker looks first, then keeps
    ASSERT_FALSE(fs::exists(junk)) << "the check-out's own look left the record";
    ASSERT_TRUE(putJunk());
    ASSERT_TRUE(reportTest());
    EXPECT_FALSE(fs::exists(junk)) << "the request after a change made no look";
    rawKill(&c);
    rawClose(&c);
}

// A check-out under way (its get -e done, held before its worker names the
// new SID in its record) holds up no reader: a second client extracts and
// views the file meanwhile.  Its worker killed there by hand, the next
// request takes the edit lock back: no lock without its check-out row, and
// the file is checked out again.
TEST_F(KeptChange, ACheckOutUnderWayHoldsUpNoReaderAndKilledLeavesNoLock) {
    std::string real;
    for (const std::string &e : tavodEnvironment(family))
        if (e.rfind("TAVO_VCBIN=", 0) == 0) real = e.substr(11);
    ASSERT_FALSE(real.empty());
    // get holds after an edit get (-e) while hold/get-e.after is there.
    std::string get = family.home + "/vcbin/get";
    fs::remove(get);
    std::ofstream(get) << "#!/bin/sh\nh=$HOME/hold\n"
                          "case \" $* \" in *\" -e \"*) if [ -f $h/get-e.after ]; then \"" + real +
                              "/get\" \"$@\"; rc=$?; echo $$ >$h/pid.new && mv $h/pid.new $h/pid;"
                              " while [ -f $h/get-e.after ]; do sleep 0.05; done; exit $rc; fi;; esac\n"
                              "exec \"" + real + "/get\" \"$@\"\n";
    ASSERT_EQ(chmod(get.c_str(), 0755), 0);
    startWith(2, {vcEnv});
    write("o.c", "first\n");
    ASSERT_EQ(run("File -create o.c -release r1 -component root").status, 0);
    std::string holdFile = hold + "/get-e.after";
    fs::remove(hold + "/pid");
    std::ofstream(holdFile) << "";
    start("o", "File -checkout o.c -release r1");
    pid_t stand = held();
    ASSERT_GT(stand, 0) << "the check-out never held";
    Shell view = run("timeout 20 File -view o.c -release r1 -long");
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(extracted("o.c"), "first\n");
    pid_t w = parentOf(stand);
    ASSERT_GT(w, 1);
    ASSERT_EQ(signalOwned(w, family.uid, SIGKILL), 0);
    Shell r = finish("o", 20000);
    EXPECT_NE(r.status, 0) << "a killed check-out is no success";
    fs::remove(holdFile);
    EXPECT_TRUE(waitFor(5000, [&] { return parentOf(stand) == 0; })) << "the command outlived its worker";
    waitpid(stand, nullptr, WNOHANG);
    ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    EXPECT_EQ(run("Release -view r1").status, 0);
    EXPECT_EQ(consistency(), "") << "the lock went back with the check-out";
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "0");
    Shell again = run("File -checkout o.c -release r1");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(consistency(), "");
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "1");
}

// A check-in, an undo and a creation whose commit meets a full database
// disk fail, and the archive each changed is put back: the archive and the
// database agree, and each goes through once there is room.
TEST_F(KeptChange, AChangeWhoseCommitFindsTheDatabaseDiskFullIsUndone) {
    struct Case {
        const char *name;
        const char *word;  // the command that holds after its work
        std::string command;
    } cases[] = {
        {"d.c", "delta", "File -checkin d.c -release r1 -remarks full"},
        {"u.c", "rmdel", "File -undo u.c -release r1"},
        {"n.c", "admin", "File -create n.c -release r1 -component root"},
    };
    for (const char *f : {"d.c", "u.c"}) {
        write(f, "first\n");
        Shell made = run(std::string("File -create ") + f + " -release r1 -component root");
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_EQ(run(std::string("File -checkout ") + f + " -release r1").status, 0);
        write(f, "second\n");
    }
    ASSERT_EQ(run("File -checkin u.c -release r1 -remarks two").status, 0);
    write("n.c", "first\n");
    ASSERT_EQ(tavodStop(family), 0);
    ASSERT_EQ(familySql(family, "PRAGMA wal_checkpoint(TRUNCATE);"), 0);
    smallDisk("db", 64 << 20);
    startWith(1, {vcEnv});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Held after the archive's change; then the disk fills and the commit comes.
        std::string holdFile = hold + "/" + c.word + ".after";
        fs::remove(hold + "/pid");
        std::ofstream(holdFile) << "";
        start("k", c.command);
        ASSERT_GT(held(), 0);
        std::string filler = family.home + "/db/filler";
        {
            std::ofstream out(filler, std::ios::binary);
            std::string block(1 << 16, 'x');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && freeBytes("db") > 0) {
            }
        }
        fs::remove(holdFile);
        Shell r = finish("k", 20000);
        EXPECT_NE(r.status, 0) << "a change that could not commit is no success";
        EXPECT_FALSE(r.err.empty());
        fs::remove(filler);
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        // The next command settles what the failed commit left.
        std::string other = "other" + std::to_string(n++) + ".c";
        write(other, "other\n");
        ASSERT_EQ(run("File -create " + other + " -release r1 -component root").status, 0);
        EXPECT_EQ(consistency(), "");
        std::string name = c.name;
        if (name == "n.c") {
            EXPECT_EQ(filesOf("r1").count("n.c"), 0u) << "no half-made file";
        } else {
            EXPECT_EQ(extracted(name), name == "d.c" ? "first\n" : "second\n");
        }
        Shell again = run(c.command);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(extracted(name), name == "d.c" ? "second\n" : "first\n");
        EXPECT_EQ(consistency(), "");
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "0");
}

// The settling of a check-in whose worker was killed after its delta asks
// for the version row of the archive's own source: a row of that id for
// another source (an id given back and taken again) does not count as the
// commit, and the archive is put back, whether tavod's start or the next
// command settles it.
TEST_F(KeptChange, ASettlingCountsOnlyTheVersionRowOfItsOwnSource) {
    auto sourceOf = [&](const std::string &f) {
        return one("SELECT f.SOURCEID FROM FILES f JOIN PATH p ON p.ID = f.PATHID WHERE p.NAME = '" + f + "';");
    };
    for (bool restart : {true, false}) {
        SCOPED_TRACE(restart ? "settled at the start" : "settled by the next command");
        std::string fa = restart ? "a.c" : "c.c", fb = restart ? "b.c" : "d.c";
        for (const std::string &f : {fa, fb}) {
            write(f, "first " + f + "\n");
            ASSERT_EQ(run("File -create " + f + " -release r1 -component root").status, 0);
        }
        ASSERT_EQ(run("File -checkout " + fa + " -release r1").status, 0);
        write(fa, "second " + fa + "\n");
        std::string a = sourceOf(fa), b = sourceOf(fb);
        std::string holdFile = hold + "/delta.after";
        fs::remove(hold + "/pid");
        std::ofstream(holdFile) << "";
        start("k", "File -checkin " + fa + " -release r1 -remarks k");
        pid_t stand = held();
        ASSERT_GT(stand, 0);
        pid_t w = worker();
        ASSERT_GT(w, 1);
        ASSERT_EQ(signalOwned(w, family.uid, SIGKILL), 0);
        finish("k", 20000);
        fs::remove(holdFile);
        EXPECT_TRUE(waitFor(5000, [&] { return parentOf(stand) == 0; }));
        waitpid(stand, nullptr, WNOHANG);
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        if (restart) {
            ASSERT_EQ(tavodStop(family), 0);
        }
        std::ifstream in(family.home + "/vc/.intent/" + a);
        int type = -1, versionId = 0, present = -1;
        ASSERT_TRUE(in >> type >> versionId >> present) << "the killed check-in left its record";
        // The check-in's version id names a row of the other file.
        std::string id = std::to_string(versionId);
        std::string copy = "CREATE TEMP TABLE t AS SELECT * FROM VERSIONS WHERE SOURCEID = " + b +
                           "; UPDATE t SET ID = " + id + ", SID = '1.9'; INSERT INTO VERSIONS SELECT * FROM t;";
        ASSERT_EQ(familySql(family, copy), 0);
        if (restart) {
            startWith(1, {vcEnv});  // settles
        } else {
            Shell other = run("File -checkout " + fb + " -release r1");  // settles first
            EXPECT_EQ(other.status, 0) << other.err;
            ASSERT_EQ(run("File -unlock " + fb + " -release r1").status, 0);
        }
        std::string digits = std::string(a.size() < 6 ? 6 - a.size() : 0, '0') + a;
        std::string archive = family.home + "/vc/" + digits.substr(0, 1) + "/" + digits.substr(1, 1) + "/" +
                              digits.substr(2, 1) + "/" + digits.substr(3, 1) + "/s." + digits.substr(4);
        EXPECT_EQ(archiveDeltas(archive), std::set<std::string>{"1.1"}) << "the uncommitted delta is gone";
        ASSERT_EQ(familySql(family, "DELETE FROM VERSIONS WHERE ID = " + id + ";"), 0);
        EXPECT_EQ(consistency(), "");
        Shell again = run("File -checkin " + fa + " -release r1 -remarks again");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(extracted(fa), "second " + fa + "\n");
        EXPECT_EQ(consistency(), "");
    }
}

// A check-out whose edit lock cannot be written because the version-control
// disk filled after its keep was made fails, and leaves the file as it was
// at once, full disk or not: nothing of the archive needs writing back, so
// the file is read while the disk is still full and checked out once there
// is room.
TEST_F(KeptChange, ACheckOutThatFindsTheDiskFullLeavesTheFileReadable) {
    write("full.c", "first\n");
    ASSERT_EQ(run("File -create full.c -release r1 -component root").status, 0);
    ASSERT_EQ(tavodStop(family), 0);
    smallDisk("vc", 4 << 20);
    startWith(1, {vcEnv});
    std::string holdFile = hold + "/get.before";
    fs::remove(hold + "/pid");
    std::ofstream(holdFile) << "";
    start("o", "File -checkout full.c -release r1");
    ASSERT_GT(held(), 0) << "the check-out never held";
    std::string filler = family.home + "/vc/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        std::string block(4096, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && freeBytes("vc") > 0) {
        }
    }
    fs::remove(holdFile);
    Shell r = finish("o", 20000);
    EXPECT_NE(r.status, 0) << "a check-out whose lock could not be written is no success";
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    EXPECT_EQ(extracted("full.c"), "first\n") << "read while the disk is full";
    fs::remove(filler);
    EXPECT_EQ(consistency(), "");
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "0");
    Shell out = run("File -checkout full.c -release r1");
    EXPECT_EQ(out.status, 0) << out.err;
    write("full.c", "second\n");
    Shell in = run("File -checkin full.c -release r1 -remarks two");
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(extracted("full.c"), "second\n");
    EXPECT_EQ(consistency(), "");
}

// A fifo named like a record in vc/.intent holds up neither a command nor
// tavod's start: it is moved aside for the family administrator.
TEST_F(KeptChange, AFifoAmongTheRecordsHoldsUpNothing) {
    write("f.c", "one\n");
    ASSERT_EQ(run("File -create f.c -release r1 -component root").status, 0);
    std::string d = family.home + "/vc/.intent";
    ASSERT_TRUE(mkdir(d.c_str(), 0755) == 0 || errno == EEXIST);
    ASSERT_EQ(chown(d.c_str(), family.uid, family.gid), 0);
    for (const char *when : {"command", "start"}) {
        SCOPED_TRACE(when);
        std::string fifo = d + "/" + (std::string(when) == "command" ? "424242" : "424243");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(chown(fifo.c_str(), family.uid, family.gid), 0);
        if (std::string(when) == "command") {
            Shell r = run("timeout 15 File -checkout f.c -release r1");
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            ASSERT_EQ(tavodStop(family), 0);
            TavodOptions options;
            options.env = {vcEnv};
            TavodStart started;
            ASSERT_EQ(tavodStart(family, {family.name, "1"}, &started, options), 0);
            EXPECT_EQ(tavodWaitReady(family, 1, 15000), 0) << "the start hung";
        }
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a reader that hangs go
        if (fd >= 0) close(fd);
        struct stat st;
        EXPECT_NE(lstat(fifo.c_str(), &st), 0);
        EXPECT_EQ(lstat((fifo + ".bad.1").c_str(), &st), 0) << "moved aside";
    }
    Shell in = run("File -checkin f.c -release r1 -remarks two");
    EXPECT_EQ(in.status, 0) << in.err;
}

// A fifo put where a version file is expected (the edit-lock file or the
// archive of a text file, a full copy or a delta of the binary store) holds
// up no command: each one that reads or keeps it ends at once with its
// failure, nothing of it stays kept, and once the file is back the command
// goes through.
TEST_F(Hostile, AFifoWhereAVersionFileIsExpectedHoldsUpNoCommand) {
    write("t.c", "one\n");
    // Large enough that the store keeps the older version as a delta.
    std::string bytes;
    for (unsigned v = 1; bytes.size() < 20000; v = v * 1103515245u + 12345u) bytes += static_cast<char>(v >> 16);
    write("b.bin", bytes);
    for (const char *f : {"t.c", "b.bin"}) {
        Shell s = run(std::string("File -create ") + f + " -release r1 -component root");
        ASSERT_EQ(s.status, 0) << s.err;
    }
    ASSERT_EQ(run("File -checkout b.bin -release r1").status, 0);
    write("b.bin", bytes + "more");
    ASSERT_EQ(run("File -checkin b.bin -release r1 -remarks two").status, 0);
    auto location = [&](const std::string &file) {
        std::string source =
            one("SELECT f.SOURCEID FROM FILES f JOIN PATH p ON p.ID = f.PATHID WHERE p.NAME = '" + file + "';");
        std::string digits = std::string(source.size() < 6 ? 6 - source.size() : 0, '0') + source;
        return std::pair{family.home + "/vc/" + digits.substr(0, 1) + "/" + digits.substr(1, 1) + "/" +
                             digits.substr(2, 1) + "/" + digits.substr(3, 1) + "/",
                         digits.substr(4)};
    };
    auto [textDir, textRest] = location("t.c");
    auto [binDir, binRest] = location("b.bin");
    std::string store = binDir + "b." + binRest + "/";
    struct Case {
        std::string entry;    // the version file that becomes a fifo
        std::string command;  // a command that reads or keeps it
    } cases[] = {
        {textDir + "p." + textRest, "File -checkout t.c -release r1"},
        {textDir + "p." + textRest, "File -lock t.c -release r1"},
        {textDir + "s." + textRest, "File -extract t.c -release r1 -stdout"},
        {textDir + "s." + textRest, "File -extract t.c -release r1 -nokeys -stdout"},
        {textDir + "s." + textRest, "File -checkout t.c -release r1"},
        {store + "1.2", "File -extract b.bin -release r1 -stdout"},
        {store + "1.2", "File -checkout b.bin -release r1"},
        {store + "1.2d", "File -extract b.bin -release r1 -version 1.1 -stdout"},
        {store + "p.binary", "File -checkout b.bin -release r1"},
        {store + "s.binary", "File -checkout b.bin -release r1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command + " with a fifo as " + c.entry);
        std::string aside = family.home + "/aside";
        struct stat was{};
        bool there = lstat(c.entry.c_str(), &was) == 0;  // an edit-lock file only while checked out
        if (there) ASSERT_EQ(rename(c.entry.c_str(), aside.c_str()), 0);
        ASSERT_EQ(mkfifo(c.entry.c_str(), 0644), 0);
        ASSERT_EQ(chown(c.entry.c_str(), family.uid, family.gid), 0);
        Shell r = run("timeout 20 " + c.command);
        EXPECT_NE(r.status, 124) << "the command hung";
        EXPECT_NE(r.status, 0) << "a fifo is no version file";
        // A reader that still waits for a writer is let go (each time it
        // opens the fifo again), so that the rest of the test finds a worker.
        ASSERT_TRUE(waitFor(30000, [&] {
            int fd = open(c.entry.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            return tavodWaitReady(family, 1, 300) == 0;
        }));
        fs::remove(c.entry);
        if (there) ASSERT_EQ(rename(aside.c_str(), c.entry.c_str()), 0);
        Shell again = run("timeout 20 " + c.command);
        EXPECT_EQ(again.status, 0) << again.err;
        if (c.command.find("-checkout") != std::string::npos || c.command.find("-lock") != std::string::npos) {
            std::string file = c.command.substr(c.command.find(' ', 5) + 1);
            file = file.substr(0, file.find(' '));
            Shell undone = run("File -unlock " + file + " -release r1");
            EXPECT_EQ(undone.status, 0) << undone.err;
        }
        EXPECT_EQ(consistency(), "");
    }
}

// While one archive's lock is held by another command, a check-in of that
// file waits for it at most the time limit and fails with its message,
// and a check-in of another file of the family goes through meanwhile.
TEST_F(KeptChange, AWaitForOneArchiveHoldsUpNoWriterOfAnother) {
    startWith(2, {vcEnv, "TAVO_VCTIMEOUT=4"});
    for (const char *f : {"a.c", "b.c"}) {
        write(f, std::string("one ") + f + "\n");
        ASSERT_EQ(run(std::string("File -create ") + f + " -release r1 -component root").status, 0);
        ASSERT_EQ(run(std::string("File -checkout ") + f + " -release r1").status, 0);
        write(f, std::string("two ") + f + "\n");
    }
    std::string source = one("SELECT f.SOURCEID FROM FILES f JOIN PATH p ON p.ID = f.PATHID WHERE p.NAME = 'a.c';");
    ASSERT_FALSE(source.empty());
    std::string digits = std::string(source.size() < 6 ? 6 - source.size() : 0, '0') + source;
    std::string guard = family.home + "/vc/" + digits.substr(0, 1) + "/" + digits.substr(1, 1) + "/" +
                        digits.substr(2, 1) + "/" + digits.substr(3, 1) + "/.lock." + digits.substr(4);
    // Close-on-exec: the commands started below must not hold it too.
    int fd = open(guard.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << guard;
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    start("a", "File -checkin a.c -release r1 -remarks a");
    usleep(500000);  // a's check-in waits for its archive now
    auto begin = std::chrono::steady_clock::now();
    Shell b = run("timeout 20 File -checkin b.c -release r1 -remarks b");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_LT(took, 3.0) << "the other writer was held up";
    Shell a = finish("a", 30000);
    close(fd);
    EXPECT_NE(a.status, 0);
    EXPECT_NE(a.err.find("0011-185"), std::string::npos) << a.err;
    EXPECT_EQ(consistency(), "");
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "1") << "a.c stays checked out";
    Shell again = run("File -checkin a.c -release r1 -remarks a");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(extracted("a.c"), "two a.c\n");
    EXPECT_EQ(consistency(), "");

    // An undo that finds the archive busy waits without the database's
    // lock (b is checked out meanwhile) and goes through once it is free.
    fd = open(guard.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    start("u", "File -undo a.c -release r1");
    usleep(500000);
    begin = std::chrono::steady_clock::now();
    b = run("timeout 20 File -checkout b.c -release r1");
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_LT(took, 3.0) << "the other writer was held up";
    close(fd);
    Shell u = finish("u", 30000);
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(extracted("a.c"), "one a.c\n");
    EXPECT_EQ(consistency(), "");

    // So does a check-out (b is checked in meanwhile).
    fd = open(guard.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    start("o", "File -checkout a.c -release r1");
    usleep(500000);
    write("b.c", "three b.c\n");
    begin = std::chrono::steady_clock::now();
    b = run("timeout 20 File -checkin b.c -release r1 -remarks b3");
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_LT(took, 3.0) << "the other writer was held up";
    close(fd);
    Shell o = finish("o", 30000);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "1") << "a.c is checked out";
    EXPECT_EQ(consistency(), "");
}

// A check-out whose copy fails after the server committed it (a user exit
// puts a directory where the copy goes) is taken back: no check-out stays
// without its copy.
TEST_F(Hostile, ACheckOutWhoseCopyFailsAfterItsCommitIsUnlockedAgain) {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    write("trap/c.txt", "one\n");
    ASSERT_EQ(chmod((dir + "/trap").c_str(), 0777), 0);
    Shell s = run("File -create trap/c.txt -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    fs::remove(dir + "/trap/c.txt");
    std::string bin = family.home + "/bin";
    ASSERT_TRUE(mkdir(bin.c_str(), 0755) == 0 || errno == EEXIST) << bin;
    ASSERT_EQ(chown(bin.c_str(), family.uid, family.gid), 0);
    std::string program = bin + "/blockcopy";
    std::ofstream(program) << "#!/bin/sh\nmkdir " << dir << "/\"$1\"\n";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(chown(program.c_str(), family.uid, family.gid), 0);
    std::string exits = family.home + "/config/userExits";
    std::ofstream(exits) << "FileCheckOut 2 blockcopy\n";
    ASSERT_EQ(chown(exits.c_str(), family.uid, family.gid), 0);
    restart(1);  // the daemon parent reads the user exits when it starts

    s = run("File -checkout trap/c.txt -release r1");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, msgGet(1743, "trap/c.txt"));
    ASSERT_TRUE(fs::is_directory(dir + "/trap/c.txt")) << "the exit did not run";
    EXPECT_EQ(one("SELECT COUNT(*) FROM FILESOUT;"), "0") << "the check-out stayed without its copy";
    fs::remove(dir + "/trap/c.txt");
    s = run("File -lock trap/c.txt -release r1");
    EXPECT_EQ(s.status, 0) << s.err;
}

}  // namespace

// A rename to a path that is new reserves the path's id, which commits and
// lets other requests in before the rename writes.  Held just there (at
// its next wait for the database's write lock), a create of a file below
// the new path goes through in its own session; the rename, let go, then
// finds that file and is refused, with or without tracking, so that no
// path is a file in one row and a directory in another.
TEST_F(Hostile, ARenameHeldAfterItsIdCommitSeesAFileMadeBelowItsNewPath) {
    std::string ctl = family.scratch + "/fault-rename";
    ASSERT_EQ(faultControlMake(ctl, family.uid, family.gid), 0);
    ASSERT_EQ(tavodStop(family), 0);
    TavodOptions options;
    options.env = faultEnvironment(ctl);
    TavodStart started;
    ASSERT_EQ(tavodStart(family, {family.name, "2"}, &started, options), 0);
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_EQ(tavodWaitReady(family, 2, 20000), 0);
    ASSERT_EQ(sh("Release -create rt -component root -process track").status, 0);
    Shell s;
    for (const char *d : {"d0", "d1"}) {
        ASSERT_EQ(familySql(family, std::string("INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT,"
                                                " ORIGINID, OWNERID) SELECT 9000") +
                                        d[1] + ", 'defect', 'd', '" + d + "', ID, 'working', 'an item', 1, 1"
                                               " FROM COMPONENTS WHERE NAME='root';"),
                  0);
        s = sh(std::string("Track -create -defect ") + d + " -release rt");
        ASSERT_EQ(s.status, 0) << s.err;
    }
    constexpr int kinds = FK_LOCKWAIT | FK_WRITE;
    for (const char *release : {"r1", "rt"}) {
        bool tracking = std::string(release) == "rt";
        std::string tracks = tracking ? " -defect d1" : "";
        // Paths new to the family in each round: a rename to a path that
        // PATH holds reserves nothing.
        const std::string slowY = std::string("slowY-") + release, slowZ = std::string("slowZ-") + release;
        write("a.c", "a\n");
        write("b.c", "b\n");
        write(slowZ + "/x.c", "x\n");
        s = run(std::string("File -create a.c b.c -release ") + release + " -component root" +
                (tracking ? " -defect d0" : ""));
        ASSERT_EQ(s.status, 0) << release << ": " << s.err;
        // Under tracking the creations are taken as committed, so that the
        // files may be renamed.
        if (tracking) {
            ASSERT_EQ(familySql(family, "UPDATE FILES SET VERSIONID=NUVERSIONID, ADDDATE=NUADDDATE;"
                                        " UPDATE TRACKS SET STATE='complete' WHERE DEFECTID=90000;"),
                      0);
        }
        // The points of a rename of b.c to a new path: the first wait for
        // the write lock after the first write of the database's log (the
        // id commit) is where the rename of a.c is held.
        ASSERT_EQ(faultQuiet(ctl), 0);
        ASSERT_EQ(faultArm(ctl, {kinds, 0, FA_COUNT}), 0);
        s = run("File -rename b.c -name " + slowY + " -release " + release + tracks);
        ASSERT_EQ(s.status, 0) << release << ": " << s.err;
        FaultShot counted = faultRead(ctl);
        faultDisarm(ctl);
        long long hold = 0;
        bool committed = false;
        std::istringstream log(faultLog(ctl, 1, counted.total));
        for (std::string line; std::getline(log, line) && hold == 0;) {
            std::istringstream words(line);
            long long n = 0;
            std::string kind;
            words >> n >> kind;
            if (kind == "write" && line.find(".db-wal") != std::string::npos) committed = true;
            if (kind == "lockwait" && committed) hold = n;
        }
        ASSERT_GT(hold, 0) << release << ":\n" << faultLog(ctl, 1, counted.total);

        ASSERT_EQ(faultQuiet(ctl), 0);
        ASSERT_EQ(faultArm(ctl, {kinds, hold, FA_HOLD}), 0);
        start("rename", "File -rename a.c -name " + slowZ + " -release " + release + tracks);
        ASSERT_TRUE(waitFor(30000, [&] { return faultRead(ctl).fired; })) << release;
        FaultShot shot = faultRead(ctl);
        faultDisarm(ctl);
        EXPECT_EQ(shot.kind, FK_LOCKWAIT) << release << ": held at " << shot.what;
        s = run("timeout 60 File -create " + slowZ + "/x.c -release " + release + " -component root" + tracks);
        EXPECT_EQ(s.status, 0) << release << ": " << s.err;
        ASSERT_EQ(kill(shot.pid, SIGCONT), 0);
        Shell renamed = finish("rename");
        EXPECT_EQ(renamed.status, 1) << release << ": " << renamed.out;
        EXPECT_NE(renamed.err.find(msgGet(1744, slowZ.c_str(), release, (slowZ + "/x.c").c_str())), std::string::npos)
            << release << ": " << renamed.err;
        EXPECT_EQ(filesOf(release), (std::set<std::string>{"a.c", slowY, slowZ + "/x.c"})) << release;
        EXPECT_EQ(consistency(), "") << release;
        fs::remove(dir + "/rename.rc");
    }
}

// A foreign file planted at the copy's name while the copy is written (in
// a directory that others may write, as a user exit or another account
// could): the name is looked at again just before the rename, the planted
// file stays as it is and the copy is refused.  The command is held at its
// first write of the copy while the file is planted.
TEST_F(Hostile, AForeignFilePlantedWhileTheCopyIsWrittenIsNeverReplaced) {
    write("shared/a.c", "int a;\n");
    Shell s = run("File -create shared/a.c -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    std::string shared = dir + "/shared", local = shared + "/a.c";
    fs::remove(local);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    std::string ctl = family.scratch + "/fault-plant";
    ASSERT_EQ(faultControlMake(ctl, getuid(), getgid()), 0);
    ASSERT_EQ(faultArm(ctl, {FK_WRITE, 1, FA_HOLD}), 0);
    env = faultEnvironment(ctl);
    start("copy", "File -extract shared/a.c -release r1");
    env.clear();
    ASSERT_TRUE(waitFor(30000, [&] { return faultRead(ctl).fired; }));
    FaultShot shot = faultRead(ctl);
    faultDisarm(ctl);
    EXPECT_NE(shot.what.find("/.a.c."), std::string::npos) << "held at " << shot.what;
    std::ofstream(local) << "planted\n";
    ASSERT_EQ(chown(local.c_str(), 65534, 65534), 0);
    ASSERT_EQ(kill(shot.pid, SIGCONT), 0);
    Shell r = finish("copy");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, msgGet(603, "shared/a.c"));
    std::ifstream in(local);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "planted\n");
    struct stat st {};
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    for (const auto &e : fs::directory_iterator(shared)) EXPECT_EQ(e.path(), local) << "left behind";
    fs::remove(ctl);
}

// The temporaries of a copy of a.c in dir.
static std::vector<std::string> copyTemporaries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(".a.c.", 0) == 0) names.push_back(name);
    }
    return names;
}

// A copy broken off by a signal that ends the command (a hang-up, a
// termination) leaves no temporary beside its name, and the earlier copy
// stays as it was.  The command is held at its first write of the copy,
// sent the signal and let go.
TEST_F(Hostile, ACopyEndedByASignalLeavesNoTemporary) {
    write("a.c", "int a;\n");
    Shell s = run("File -create a.c -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    write("a.c", "the earlier copy\n");
    std::string ctl = family.scratch + "/fault-signal";
    ASSERT_EQ(faultControlMake(ctl, getuid(), getgid()), 0);
    auto temporaries = [&] { return copyTemporaries(dir); };
    for (int sig : {SIGTERM, SIGHUP}) {
        ASSERT_EQ(faultArm(ctl, {FK_WRITE, 1, FA_HOLD}), 0);
        env = faultEnvironment(ctl);
        start("copy", "File -extract a.c -release r1");
        env.clear();
        ASSERT_TRUE(waitFor(30000, [&] { return faultRead(ctl).fired; })) << sig;
        FaultShot shot = faultRead(ctl);
        faultDisarm(ctl);
        EXPECT_NE(shot.what.find("/.a.c."), std::string::npos) << sig << ": held at " << shot.what;
        ASSERT_EQ(kill(shot.pid, sig), 0);
        ASSERT_EQ(kill(shot.pid, SIGCONT), 0);
        Shell r = finish("copy");
        EXPECT_EQ(r.status, 128 + sig) << sig << ": ended by its signal\n" << r.err;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << sig;
        std::ifstream in(dir + "/a.c");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier copy\n") << sig;
    }
    fs::remove(ctl);
}

// A copy whose command is killed outright (kill -9: no handler runs)
// leaves its temporary, unlocked; the next copy of that file clears it.
// The first copy is held at its first write of the copy and killed.
TEST_F(Hostile, AKilledCopysTemporaryGoesWithTheNextCopy) {
    write("a.c", "int a;\n");
    Shell s = run("File -create a.c -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    fs::remove(dir + "/a.c");
    std::string ctl = family.scratch + "/fault-kill";
    ASSERT_EQ(faultControlMake(ctl, getuid(), getgid()), 0);
    auto temporaries = [&] { return copyTemporaries(dir); };
    ASSERT_EQ(faultArm(ctl, {FK_WRITE, 1, FA_HOLD}), 0);
    env = faultEnvironment(ctl);
    start("copy", "File -extract a.c -release r1");
    env.clear();
    ASSERT_TRUE(waitFor(30000, [&] { return faultRead(ctl).fired; }));
    FaultShot shot = faultRead(ctl);
    faultDisarm(ctl);
    EXPECT_NE(shot.what.find("/.a.c."), std::string::npos) << "held at " << shot.what;
    ASSERT_EQ(kill(shot.pid, SIGKILL), 0);
    Shell r = finish("copy");
    EXPECT_NE(r.status, 0) << r.err;
    ASSERT_EQ(temporaries().size(), 1u) << "the killed copy left no temporary to clear";
    r = run("File -extract a.c -release r1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    std::ifstream in(dir + "/a.c");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "int a;\n");
    fs::remove(ctl);
}
