// test_vcfiles.cpp - the version-control files of archives of the release
// fixture, made by the real program over real CSSC files: the copy of a
// release archive is the family's file byte for byte; a level archive's
// copy loses the deltas of the versions it does not archive while the
// family's file stays as it was; a device archive lists those deltas in its
// clean-up file instead.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "archivetest.h"
#include "etc.h"
#include "msg.h"
#include "needs.h"
#include "vc.h"

namespace {

class VcFiles : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        dest = familyDir(f, f.scratch + "/dest");
    }

    // The SIDs of SCCS file path, newest first, one per line.
    std::string sids(const std::string &path) {
        std::string bin;
        for (const std::string &e : tavodEnvironment(f)) {
            if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
        }
        std::string cmd = bin + "/prs -e -d:I: '" + path + "' 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }
    // Makes binary source sourceId with versions 1.1 to 1.<n>, version i
    // holding contents[i - 1], as the family through the version-control
    // layer.  Returns 0 when it was made.
    int makeBinary(long sourceId, const std::vector<std::string> &contents) {
        std::string input = f.home + "/input";
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(f.gid) != 0 || setuid(f.uid) != 0) _exit(101);
            for (const std::string &e : tavodEnvironment(f)) putenv(strdup(e.c_str()));
            passwdSet(f.name.c_str(), f.home.c_str());
            vcSessionSetHome(f.home.c_str());
            static char msg[MSG_BUFF_SIZE];
            std::ofstream(input, std::ios::binary) << contents[0];
            if (vcCreate(VC_BINARY, sourceId, input.c_str(), msg) != 0) _exit(102);
            for (size_t i = 1; i < contents.size(); i++) {
                char sid[VC_SID_SIZE], newSid[VC_SID_SIZE] = "";
                snprintf(sid, sizeof sid, "1.%zu", i);
                // Each check-in removes the session's transfer directory.
                std::string tmp = f.home + "/tmpXXXXXX";
                if (mkdtemp(tmp.data()) == nullptr) _exit(105);
                vcSessionSetTmpDir(tmp.c_str());
                if (vcGetEdit(VC_BINARY, sourceId, sid, input.c_str(), newSid, 0, msg) != 0) _exit(103);
                std::ofstream(input, std::ios::binary | std::ios::trunc) << contents[i];
                if (vcPut(VC_BINARY, sourceId, newSid, input.c_str(), msg) != 0) _exit(104);
            }
            unlink(input.c_str());
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // File 67 (source 76, binary) changed by the tracks of l1, l2 and l3,
    // versions 1.1 to 1.3 of it in *contents.
    void binaryOfR1(std::vector<std::string> *contents) {
        std::string base;
        for (int i = 0; i < 2000; i++) base += "line " + std::to_string(i) + "\n";
        for (int v = 1; v <= 3; v++)
            contents->push_back(base.substr(0, 5000 * v) + "changed in " + std::to_string(v) + base.substr(5000 * v));
        ASSERT_EQ(makeBinary(76, *contents), 0);
        sql(f, "INSERT INTO PATH (ID, NAME) VALUES (86, 'bin/b.dat');"
               "INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, CHANGEDATE, SID, VERSIZE) VALUES "
               "(97, 0, 76, 1, '96/01/02 10:00:00', '1.1', 1), (98, 97, 76, 1, '96/02/02 10:00:00', '1.2', 1), "
               "(99, 98, 76, 1, '96/03/02 10:00:00', '1.3', 1);"
               "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, "
               "LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) VALUES (67, 20, 76, 86, 86, 99, 99, '96/01/02 10:00:00', "
               "'96/01/02 10:00:00', '96/03/02 10:00:00', 'b.dat', 'binary', 10, '644');"
               "INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) VALUES "
               "(86, 40, 67, 97, 30, 'create', 5), (86, 41, 67, 98, 31, 'delta', 5), (86, 44, 67, 99, 32, 'delta', 1);");
    }
    std::string dest;
};

TEST_F(VcFiles, EachArchiveKeepsTheDeltasOfItsVersionsAndLeavesTheFamilysFileAlone) {
    std::string family = f.home + "/vc/0/0/0/0/s.70";
    std::string before = fileText(family);
    ASSERT_EQ(sids(family), "1.3\n1.2\n1.1\n");
    struct Case {
        const char *answers;  // after the destination's menu choice
        const char *copySids;
    } cases[] = {
        {"2\n2\nr1\n1\n1\n", "1.3\n1.2\n1.1\n"},  // release r1: every delta archived
        {"2\n1\nl2\nr1\n1\n1\n", "1.2\n1.1\n"},   // up to level l2: 1.3 is not
        {"2\n1\nl1\nr1\n1\n1\n", "1.1\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string to = familyDir(f, dest + std::to_string(n++));
        ArchiveRun run = runArchive(f, c.answers + to + "\n");
        ASSERT_EQ(run.status, 0) << run.out;
        std::string copy = to + "/vc/0/0/0/0/s.70";
        EXPECT_EQ(sids(copy), c.copySids) << c.answers;
        struct stat st;
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(stat((to + "/vc/0/0/0/0").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_NE(fileText(to + "/TAVOarchive.info").find("\n" + family + "\n"), std::string::npos);
        EXPECT_EQ(fileText(family), before) << c.answers;
    }
    EXPECT_EQ(fileText(dest + "0/vc/0/0/0/0/s.70"), before);
}

TEST_F(VcFiles, ADeviceArchiveListsTheDeltasToRemoveInItsCleanUpFile) {
    std::string work = familyDir(f, f.home + "/tmp");
    std::string device = deviceMake();
    ArchiveRun run = runArchive(f, "2\n1\nl1\nr1\n1\n2\n" + device + "\n2\n" + work + "\n1\n");
    std::string clean = cpioMember(device, "tmp/TAVOarchive.VCcleanup"), names = cpioNames(device);
    std::string copy = cpioMember(device, "vc/0/0/0/0/s.70");
    unlink(device.c_str());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(clean, "Version Control Files To Be Cleaned\n-----------------------------------\n70 : 0 1.3\n70 : 0 1.2\n");
    EXPECT_NE(names.find("\nvc/0/0/0/0/s.70\ntmp/TAVOarchive.VCcleanup\n"), std::string::npos) << names;
    // The device holds the family's file whole; the family's stays as it was.
    EXPECT_EQ(copy, fileText(f.home + "/vc/0/0/0/0/s.70"));
    EXPECT_EQ(sids(f.home + "/vc/0/0/0/0/s.70"), "1.3\n1.2\n1.1\n");
}

TEST_F(VcFiles, AMissingVersionControlFileEndsTheRunAndTheCopiesGo) {
    unlink((f.home + "/vc/0/0/0/0/s.70").c_str());
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("0010-952"), std::string::npos) << run.out;
    struct stat st;
    for (const char *n : {"/vc", "/maps", "/configField", "/TAVOarchive.info"})
        EXPECT_NE(stat((dest + n).c_str(), &st), 0) << n;
}

TEST_F(VcFiles, ABinaryDirectoryKeepsTheFullCopiesOfItsArchivedVersionsOnly) {
    // File 67 (source 76, binary) changed by the tracks of l1, l2 and l3.
    std::vector<std::string> contents;
    ASSERT_NO_FATAL_FAILURE(binaryOfR1(&contents));
    std::string family = f.home + "/vc/" + vcLocation(76, VC_BINARY);
    std::string history = fileText(family + "/s.binary");
    ArchiveRun run = runArchive(f, "2\n1\nl2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    std::string copy = dest + "/vc/" + vcLocation(76, VC_BINARY);
    EXPECT_EQ(sids(copy + "/s.binary"), "1.2\n1.1\n");
    // 1.3 and its reverse delta are gone; 1.2 is a full copy again, and 1.1
    // is still rebuilt from it.
    struct stat st;
    EXPECT_NE(stat((copy + "/1.3").c_str(), &st), 0);
    EXPECT_NE(stat((copy + "/1.3d").c_str(), &st), 0);
    EXPECT_EQ(fileText(copy + "/1.2"), contents[1]);
    std::string rebuilt = f.scratch + "/v1";
    char msg[MSG_BUFF_SIZE] = "";
    ASSERT_GE(vcGetSCCSBinaryFile((copy + "/1.1").c_str(), rebuilt.c_str(), msg), 0) << msg;
    EXPECT_EQ(fileText(rebuilt), contents[0]);
    // The family's directory is untouched.
    EXPECT_EQ(fileText(family + "/s.binary"), history);
    EXPECT_EQ(fileText(family + "/1.3"), contents[2]);
    // The information file names the history file and the archived SIDs'
    // files that the family holds.
    std::string info = fileText(dest + "/TAVOarchive.info");
    EXPECT_NE(info.find("\n" + family + "/s.binary\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\n" + family + "/1.2d\n"), std::string::npos) << info;
    EXPECT_EQ(info.find(family + "/1.3"), std::string::npos) << info;
}

}  // namespace

namespace {

TEST_F(VcFiles, ACopyCutShortInADirectoryArchiveRemovesNothing) {
    // Binary source 76 of r1 (versions 1.1 to 1.3: a full copy and two
    // reverse deltas), and a cp that cuts one kind of copy to 5 bytes, or
    // leaves it out, and says nothing.
    std::vector<std::string> contents;
    ASSERT_NO_FATAL_FAILURE(binaryOfR1(&contents));
    familyDir(f, f.home + "/bin", 0755);
    if (!fileIsThere((f.home + "/interest.ld").c_str())) std::ofstream(f.home + "/interest.ld") << "interest\n";
    const std::string binary = std::string("vc/") + vcLocation(76, VC_BINARY);
    const char *cut = "head -c 5 \"$t\" >\"$t.cut\" && /bin/mv \"$t.cut\" \"$t\"", *leftOut = "/bin/rm -f \"$t\"";
    const struct {
        const char *name;
        std::string copy;  // the shell pattern of the copies cut or left out
        const char *does;  // what the stand-in then does to target $t
    } cases[] = {
        {"a binary full copy", "*/" + binary + "/1.3", cut},
        {"a reverse delta", "*/" + binary + "/1.2d", cut},
        {"a level map", "*/maps/r1/l2", cut},
        {"an SCCS history file", "*/vc/0/0/0/0/s.70", cut},
        {"a level map left out", "*/maps/r1/l2", leftOut},
        {"a config file left out", "*/interest.ld", leftOut},
        {"a binary full copy left out", "*/" + binary + "/1.3", leftOut},
    };
    const std::string state = "SELECT COUNT(*) FROM RELEASES WHERE ID = 10; SELECT COUNT(*) FROM FILES WHERE ID = 67;";
    const std::string kept = sql(f, state);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string cp = f.home + "/bin/cp";
        std::ofstream(cp) << "#!/bin/sh\n/bin/cp \"$@\" || exit 1\nfor t; do :; done\n"
                             "[ -d \"$t\" ] && t=\"$t/$(basename \"$1\")\"\n"
                             "case \"$t\" in " << c.copy << ") " << c.does << " ;; esac\n";
        chmod(cp.c_str(), 0755);
        std::string to = familyDir(f, dest + std::to_string(n++));
        ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + to + "\n");
        unlink(cp.c_str());
        EXPECT_EQ(run.status, 1) << run.out.substr(run.out.size() > 1500 ? run.out.size() - 1500 : 0);
        EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
        EXPECT_EQ(sql(f, state), kept);
        EXPECT_TRUE(fileText(f.home + "/vc/" + vcLocation(76, VC_BINARY) + "/1.3") == contents[2]);
        EXPECT_TRUE(fileIsThere((f.home + c.copy.substr(1)).c_str()));
    }
}

}  // namespace
