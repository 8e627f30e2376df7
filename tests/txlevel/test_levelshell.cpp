// The Notify and Level commands run from a shell against a running tavod:
// a user subscribes to the levels of a component; a defect goes the whole
// way through a release with the level subprocess (accept, track, file
// check-in, level, member, check, commit with its map, complete, verify,
// close), and the notifications of the level's steps are queued for the
// component's subscribers.  Wrong command lines are refused by the commands
// before anything reaches the server.
#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "msg.h"
#include "rawclient.h"
#include "shellfixture.h"
#include "listing.h"

namespace {

using LevelShell = ShellFixture;

// Expects the line to succeed with exactly expected on standard output.
#define EXPECT_RUNS(line, expected)                          \
    do {                                                     \
        Shell r_ = sh(line);                                 \
        EXPECT_EQ(r_.status, 0) << (line) << "\n" << r_.err; \
        EXPECT_EQ(r_.err, "") << (line);                     \
        EXPECT_EQ(r_.out, expected) << (line);               \
    } while (0)

// The output of one SQL query on the family's database.
std::string query(const TestFamily &f, const std::string &sql) {
    std::string out;
    EXPECT_EQ(familySql(f, sql, &out), 0) << sql;
    return out;
}

std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The report files in the temporary directories that uid owns.
std::vector<std::string> reportFiles(uid_t uid) {
    std::vector<std::string> out;
    std::vector<std::string> dirs = {"/tmp", "/var/tmp"};
    if (const char *t = getenv("TMPDIR")) dirs.push_back(t);
    for (const std::string &dir : dirs) {
        DIR *d = opendir(dir.c_str());
        if (d == nullptr) continue;
        while (struct dirent *e = readdir(d)) {
            std::string path = dir + "/" + e->d_name;
            struct stat st;
            if (std::string(e->d_name).rfind("tavoq", 0) == 0 && lstat(path.c_str(), &st) == 0 && st.st_uid == uid)
                out.push_back(path);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The texts of the queued notifications whose control file names the
// subscribers of the component for action, sorted.
std::vector<std::string> queued(const TestFamily &f, const std::string &compId, const std::string &action) {
    std::vector<std::string> out;
    std::string dir = f.home + "/queue";
    for (const std::string &name : listing::names(dir)) {
        if (name.rfind("i.", 0) != 0) continue;
        std::istringstream lines(fileText(dir + "/" + name));
        std::string line, text;
        bool match = false;
        while (std::getline(lines, line)) {
            if (line == "C " + compId + " " + action) match = true;
            if (line.rfind("M ", 0) == 0) text = fileText(line.substr(2));
        }
        if (match) out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(LevelShell, ADefectGoesThroughALevelToClosedWithTheSubscribersNotified) {
    EXPECT_RUNS("User -create alice -address alice@example.com", "");
    EXPECT_RUNS("Host -create root@localhost -login alice", "");
    EXPECT_RUNS("Component -create lib -parent root -process verify", "");
    std::string lib = query(family, "SELECT ID FROM COMPONENTS WHERE NAME='lib';");
    lib.pop_back();
    EXPECT_RUNS("Release -create r1 -component lib -process trackLevel", "");
    EXPECT_RUNS("Notify -create -login alice -component lib -interest level -verbose", msgGet(126, "alice"));
    Shell r = sh("Notify -create -login alice -component lib -interest level");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(123, "alice", "level", "lib"));
    EXPECT_RUNS("Notify -create -login alice -component lib -interest file", "");
    EXPECT_RUNS("Notify -delete -login alice -component lib -interest file -verbose", msgGet(127, "alice"));
    EXPECT_EQ(query(family, "SELECT INTERESTNAME FROM NOTIFICATION;"), "level\n");
    r = sh("Notify -create -login alice -component lib");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(117, "-interest")) << "refused before the call";

    // The defect, its track and a file changed under it.
    EXPECT_RUNS("Defect -open -component lib -remarks 'it fails' -name d1", "");
    EXPECT_RUNS("Defect -accept d1 -answer prog", "");
    EXPECT_RUNS("Track -create -defect d1 -release r1", "");
    char pattern[] = "/tmp/txlevelXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::ofstream(dir + "/a.c") << "int a;\n";
    r = sh("cd " + dir + " && File -create a.c -release r1 -component lib -defect d1");
    EXPECT_EQ(r.status, 0) << r.err;
    r = sh("cd " + dir + " && File -checkout a.c -release r1 -defect d1 && echo 'int b;' >> a.c && "
           "File -checkin a.c -release r1 -defect d1 -remarks more");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_RUNS("Track -integrate -defect d1 -release r1", "");

    // The level: created, the track added over the wire, checked, viewed.
    EXPECT_RUNS("Level -create L1 -release r1 -verbose", msgGet(37, "L1", "r1"));
    r = sh("Level -create ../L2 -release r1");
    EXPECT_EQ(r.status, 1) << "a name that is no map file name is refused by the command";
    EXPECT_EQ(query(family, "SELECT COUNT(*) FROM LEVELS;"), "1\n");
    RawClient c;
    ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
    RawReply reply;
    EXPECT_EQ(rawCall(&c, 14, 2100), 'A');
    EXPECT_EQ(rawSendString(&c, "root"), 0);
    EXPECT_EQ(rawSendString(&c, "root"), 0);
    EXPECT_EQ(rawSendLong(&c, 0), 0);
    EXPECT_EQ(rawReadReply(&c, 0, &reply), 0);
    EXPECT_EQ(rawCall(&c, 12, 2100), 'A');
    for (const char *a : {"L1", "r1", "d1"}) EXPECT_EQ(rawSendString(&c, a), 0);
    EXPECT_EQ(rawReadReply(&c, 1, &reply), 0);
    EXPECT_EQ(reply.rc, 0) << reply.text;
    rawKill(&c);
    EXPECT_RUNS("Level -check L1 -release r1", "");
    std::string checked = msgGet(573, "L1");
    checked += msgGet(570, "L1", "r1");
    EXPECT_RUNS("Level -check L1 -release r1 -long -verbose", checked);
    // A session that ends before it fetches its check's report leaves no
    // report file behind.
    std::vector<std::string> before = reportFiles(family.uid);
    ASSERT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
    EXPECT_EQ(rawCall(&c, 14, 2100), 'A');
    EXPECT_EQ(rawSendString(&c, "root"), 0);
    EXPECT_EQ(rawSendString(&c, "root"), 0);
    EXPECT_EQ(rawSendLong(&c, 1), 0);
    EXPECT_EQ(rawReadReply(&c, 0, &reply), 0);
    EXPECT_EQ(rawCall(&c, 99, 2100), 'A');
    EXPECT_EQ(rawSendString(&c, "L1"), 0);
    EXPECT_EQ(rawSendString(&c, "r1"), 0);
    EXPECT_EQ(rawSendLong(&c, 1), 0);
    reply = RawReply();
    EXPECT_EQ(rawReadReply(&c, 0, &reply), 0);
    EXPECT_EQ(reply.rc, 0) << reply.text;
    EXPECT_NE(reportFiles(family.uid), before) << "the check made its report";
    rawKill(&c);
    rawClose(&c);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reportFiles(family.uid) != before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reportFiles(family.uid), before);
    r = sh("Level -view L1 -release r1 -long");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("state         integrate\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(msgGet(735, "d", "d1", "it fails")), std::string::npos) << r.out;
    EXPECT_RUNS("Level -modify L1 -release r1 -type test", "");
    r = sh("Level -modify L1 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(219));

    // Extraction of the uncommitted level: its members' newest versions, no
    // full extraction.  The fixture's server writes as the family's account
    // (it cannot take the acting user's ids), so the target is the family's.
    EXPECT_RUNS("User -create nobody -address nobody@example.com +super", "");
    EXPECT_RUNS("Host -create root@localhost -login nobody", "");
    std::string out = dir + "/out";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    auto freshTarget = [&] {
        std::string reset = "rm -rf " + out + " && mkdir " + out;
        ASSERT_EQ(system(reset.c_str()), 0);
        ASSERT_EQ(chown(out.c_str(), family.uid, family.gid), 0);
    };
    std::string extract = "Level -extract L1 -release r1 -node NOMOUNT -become nobody -root " + out;
    freshTarget();
    r = sh(extract + " -full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(212, "L1", "r1"));
    r = sh(extract);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileText(out + "/a.c"), "int a;\nint b;\n");
    r = sh("Level -extract L1 -release r1 -node NOMOUNT -become nobody -root " + out + " -uid x");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(838));

    // A commit whose map cannot be written is taken back whole, and the
    // level is free for the next client at once.
    std::string maps = family.home + "/maps";
    EXPECT_EQ(system(("mkdir -p " + maps + " && echo x >" + maps + "/r1").c_str()), 0);
    r = sh("Level -commit L1 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(908, "L1", "r1")), std::string::npos) << r.err;
    EXPECT_EQ(query(family, "SELECT STATE, IFNULL(ACTUAL, '') FROM TRACKS;"), "integrate|\n");
    EXPECT_EQ(query(family, "SELECT DISTINCT LEVELID FROM CHANGES;"), "0\n");
    EXPECT_EQ(unlink((maps + "/r1").c_str()), 0);

    // Commit, map, complete, verify, close.
    EXPECT_RUNS("Level -commit L1 -release r1 -verbose", msgGet(39, "L1", "r1"));
    EXPECT_EQ(query(family, "SELECT STATE, ACTUAL FROM TRACKS;"), "commit|L1\n");
    std::string fileId = query(family, "SELECT ID FROM FILES;");
    std::string versionId = query(family, "SELECT VERSIONID FROM FILES;");
    fileId.pop_back();
    versionId.pop_back();
    EXPECT_EQ(fileText(family.home + "/maps/r1/L1"), "a.c " + versionId + " " + fileId + " create\n");
    // The committed level from its map: all files, and the changed ones.
    for (const char *mode : {" -full", ""}) {
        freshTarget();
        r = sh(extract + mode);
        EXPECT_EQ(r.status, 0) << mode << r.err;
        EXPECT_EQ(fileText(out + "/a.c"), "int a;\nint b;\n") << mode;
        EXPECT_NE(access((out + "/.gone").c_str(), F_OK), 0) << "nothing was removed";
    }
    // A fifo in the map's place fails the extraction at once, and the
    // server goes on: the map put back extracts again.
    std::string map = family.home + "/maps/r1/L1", kept = fileText(map);
    ASSERT_EQ(unlink(map.c_str()), 0);
    ASSERT_EQ(mkfifo(map.c_str(), 0644), 0);
    freshTarget();
    r = sh("timeout 20 " + extract + " -full");
    EXPECT_EQ(r.status, 1) << "the extraction waited on the map";
    EXPECT_EQ(r.err, msgGet(34, "L1", "r1"));
    ASSERT_EQ(unlink(map.c_str()), 0);
    std::ofstream(map) << kept;
    ASSERT_EQ(chown(map.c_str(), family.uid, family.gid), 0);
    r = sh(extract + " -full");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileText(out + "/a.c"), "int a;\nint b;\n");
    r = sh("Level -commit L1 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(30, "L1", "r1"));
    EXPECT_RUNS("Level -complete L1 -release r1", "");
    EXPECT_EQ(query(family, "SELECT STATE FROM TRACKS;"), "complete\n");
    EXPECT_EQ(query(family, "SELECT STATE FROM DEFECTS WHERE NAME='d1';"), "verify\n");
    EXPECT_RUNS("Verify -accept -defect d1", "");
    EXPECT_EQ(query(family, "SELECT STATE FROM DEFECTS WHERE NAME='d1';"), "closed\n");
    r = sh("Level -delete L1 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(889, "L1", "r1", "complete"));

    // The level's steps were queued for the component's subscribers.
    const struct {
        const char *action;
        std::string text;
    } steps[] = {
        {"LevelCreate", msgGet(173, "L1", "r1", "root")},
        {"MemberCreate", msgGet(174, "defect", "d1", "r1", "L1", "root")},
        {"LevelCommit", msgGet(175, "L1", "r1", "root")},
        {"LevelComplete", msgGet(502, "L1", "r1", "root")},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(queued(family, lib, s.action), std::vector<std::string>{s.text}) << s.action;
    }
    EXPECT_RUNS("Level -create L2 -release r1 -owner alice", "");
    EXPECT_EQ(query(family, "SELECT u.LOGIN FROM LEVELS l JOIN USERS u ON u.ID = l.USERID WHERE l.NAME='L2';"),
              "alice\n");
    EXPECT_RUNS("Level -delete L2 -release r1 -verbose", msgGet(40, "L2", "r1"));
    std::string rm = "rm -rf " + dir;
    EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace
