// The file transactions called in the test process on a family made by the
// family-creation script, with real CSSC archives below its home: creation
// and check-in under tracking with their change rows and the commit of the
// merged changes, the session track list, and the failures that must leave
// the archive and the tables as they were (a failing delta, a leftover edit
// lock, a full file system).
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <functional>
#include <string>

#include "etc.h"
#include "exits.h"
#include "listing.h"
#include "needs.h"
#include "transactions.h"
#include "txfile.h"
#include "txtest.h"
#include "vc.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kCssc = "/usr/lib/x86_64-linux-gnu/cssc";

// Reads a whole file ("" when it cannot be read).
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file below dir with its bytes in path order, for comparing an
// archive tree.
std::string tree(const std::string &dir) { return listing::tree(dir); }

class FileTx : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        setenv("TAVO_VCTYPE", "SCCS", 1);
        setenv("TAVO_VCBIN", kCssc, 1);
        vcSessionSetHome(family.home.c_str());
        vcSessionSetTmpDir("");
    }
    void TearDown() override {
        for (const auto &d : uploads) fs::remove_all(d);
        vcSessionSetTmpDir("");
        vcSessionSetHome(nullptr);
        TxTest::TearDown();
    }
    // A new transfer directory holding content as the upload; it becomes
    // the session's.  Returns the upload's path.
    std::string upload(const std::string &content) {
        char t[] = "/var/tmp/tavotxfXXXXXX";
        if (mkdtemp(t) == nullptr) return "";
        uploads.push_back(t);
        vcSessionSetTmpDir(t);
        std::string path = std::string(t) + "/upload";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A release of the process (created as the superuser).
    void makeRelease(const char *name, const char *process) {
        ASSERT_EQ(run([&](char *m) {
                      return txReleaseCreate(name, "root", process, nullptr, nullptr, nullptr, nullptr, nullptr, m);
                  }),
                  0)
            << msg;
    }
    // A defect of the name with a track in the release in state.
    int makeTrack(int id, const char *defect, const char *release, const char *state) {
        DefectRecord d{};
        d.id = id;
        snprintf(d.type, sizeof d.type, "defect");
        snprintf(d.name, sizeof d.name, "%s", defect);
        d.compId = 2;
        snprintf(d.state, sizeof d.state, "working");
        dbgDefectAdd(&d);
        ReleaseRecord r{};
        dbgReleaseGetByName(&r, release);
        TrackRecord t{};
        t.id = id + 1;
        t.releaseId = r.id;
        t.defectId = id;
        t.userId = 1;
        snprintf(t.state, sizeof t.state, "%s", state);
        dbgTrackAdd(&t);
        EXPECT_EQ(dbCommit(), 0);
        return t.id;
    }
    int create(const char *path, const char *release, const std::string &content, int tracks = 0) {
        std::string up = upload(content);
        return run([&](char *m) {
            return txFileAdd(path, up.c_str(), release, "root", 0, "", nullptr, tracks, 0, "644", m);
        });
    }
    int checkOut(const char *path, const char *release, std::string *copy = nullptr) {
        std::string out = family.dir + "/copy";
        fs::remove(out);
        char mode[FILE_MODE_SIZE] = "";
        int rc = run([&](char *m) { return txFileCheckOut(path, out.c_str(), release, 0, 0, mode, m); });
        if (copy) *copy = slurp(out);
        return rc;
    }
    int checkIn(const char *path, const char *release, const std::string &content, int tracks = 0) {
        std::string up = upload(content);
        return run([&](char *m) {
            return txFileCheckIn(path, up.c_str(), release, 0, "", nullptr, tracks, 0, 0, m);
        });
    }
    // The rows of the tables that a file transaction writes.
    std::string rows() {
        std::string all;
        for (const char *sql : {"SELECT COUNT(*) FROM FILES", "SELECT COUNT(*) FROM VERSIONS",
                                "SELECT COUNT(*) FROM FILESOUT", "SELECT COUNT(*) FROM CHANGES",
                                "SELECT COUNT(*) FROM FILES WHERE USERLOGIN IS NOT NULL"}) {
            all += std::to_string(countRows(sql)) + " ";
        }
        return all;
    }
    std::vector<std::string> uploads;
};

TEST_F(FileTx, UnderTrackingChangesArePendingUntilTheMergedChangesAreCommitted) {
    makeRelease("r2", "track");
    int track = makeTrack(9000, "d1", "r2", "fix");
    // Without a track the creation is refused.
    EXPECT_EQ(create("a.c", "r2", "one\n"), 336);
    EXPECT_NE(std::string(msg).find(text(331)), std::string::npos) << msg;
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(1, "r2", "d1", m); }), 0) << msg;
    EXPECT_EQ(fileTrackList().size(), 1u) << "one entry per track";
    ASSERT_EQ(create("a.c", "r2", "one\n", 1), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE VERSIONID=0 AND ADDDATE IS NULL"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE TYPE='create'"), 1);

    ASSERT_EQ(checkOut("a.c", "r2"), 0) << msg;
    EXPECT_EQ(checkIn("a.c", "r2", "one\ntwo\n"), 334);
    ASSERT_EQ(checkIn("a.c", "r2", "one\ntwo\n", 1), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE TYPE='delta'"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES f JOIN VERSIONS v ON v.ID=f.NUVERSIONID "
                        "WHERE v.SID='1.2' AND f.VERSIONID=0"),
              1);

    std::vector<ChangeExtractViewRecord> changes;
    ASSERT_EQ(changeGetListByTrack(track, changes), 1) << "two changes of one file merge into one";
    EXPECT_STREQ(changes[0].type, "create");
    EXPECT_STREQ(changes[0].versionSID, "1.2");
    changeCommit(&changes[0], "26/12/26 10:00:00");
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES f JOIN VERSIONS v ON v.ID=f.VERSIONID "
                        "WHERE v.SID='1.2' AND f.ADDDATE=f.NUADDDATE"),
              1);

    // A track that left fix after it was named is refused under fresh locks.
    dbgTrackModifyState(track, "26/12/26 10:00:00", "integrate");
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(create("b.c", "r2", "b\n", 1), 257);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), 1);
}

TEST_F(FileTx, TracksAreRefusedWithoutTrackingAndOfAnotherRelease) {
    makeRelease("r1", "none");
    makeRelease("r2", "track");
    makeRelease("r3", "track");
    makeTrack(9000, "d1", "r2", "fix");
    makeTrack(9010, "d2", "r2", "integrate");
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;
    EXPECT_EQ(create("a.c", "r1", "a\n", 1), 332);
    EXPECT_EQ(create("a.c", "r3", "a\n", 1), 589);
    EXPECT_NE(std::string(msg).find("0010-484"), std::string::npos) << msg;
    EXPECT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d2", m); }), 257);
    EXPECT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "nosuch", m); }), 1560);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), 0);
}

TEST_F(FileTx, ChangesOfOneFileMergeByTheirTypes) {
    auto change = [](int file, int version, const char *type, int path = 7) {
        ChangeExtractViewRecord c{};
        c.fileId = file;
        c.versionId = version;
        c.pathId = path;
        snprintf(c.type, sizeof c.type, "%s", type);
        snprintf(c.versionSID, sizeof c.versionSID, "1.%d", version);
        return c;
    };
    struct {
        std::vector<ChangeExtractViewRecord> in;
        const char *type;
        int version, path;
    } cases[] = {
        {{change(1, 5, "delta"), change(1, 9, "delta"), change(1, 7, "delta")}, "delta", 9, 7},
        {{change(1, 5, "delta"), change(1, 6, "delete"), change(1, 9, "delta")}, "delete", 5, 7},
        {{change(1, 5, "create"), change(1, 8, "rename", 12), change(1, 9, "delta")}, "rename", 9, 12},
        {{change(1, 5, "create"), change(1, 6, "delta")}, "create", 6, 7},
    };
    for (const auto &c : cases) {
        std::vector<ChangeExtractViewRecord> list;
        for (const auto &x : c.in) changeComposite(&x, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0].type, c.type);
        EXPECT_EQ(list[0].versionId, c.version) << c.type;
        EXPECT_EQ(list[0].pathId, c.path) << c.type;
    }
}

TEST_F(FileTx, AFailingDeltaLeavesTheArchiveAndTheTablesAsTheyWere) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    std::string before = tree(family.home + "/vc"), tables = rows();
    // A line that begins with byte 0x01 would corrupt an SCCS archive.
    EXPECT_EQ(checkIn("a.c", "r1", "one\n\x01" "d 1.2\n"), 78);
    EXPECT_EQ(tree(family.home + "/vc"), before);
    EXPECT_EQ(rows(), tables);
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\n"), 0) << msg << "the check-out is still in place";
}

TEST_F(FileTx, ALeftoverEditLockRefusesTheCheckOutAndStays) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    FileRecord f{};
    ASSERT_EQ(dbgFileGetById(&f, countRows("SELECT MAX(ID) FROM FILES")), 0);
    char sid[VC_SID_SIZE] = "";
    ASSERT_EQ(vcGetEdit(VC_TEXT, f.sourceId, "1.1", "/dev/null", sid, 1, msg), 0) << msg;
    std::string before = tree(family.home + "/vc"), tables = rows();
    EXPECT_EQ(checkOut("a.c", "r1"), 77);
    EXPECT_EQ(tree(family.home + "/vc"), before);
    EXPECT_EQ(rows(), tables);
}

TEST_F(FileTx, AFullFileSystemLeavesTheArchiveAndTheTablesAsTheyWere) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        TEST_CANNOT_RUN("no private mount namespace");
    }
    // The archive tree moves onto a file system of 256 KB.
    std::string vc = family.home + "/vc", keep = family.dir + "/vc.keep";
    fs::rename(vc, keep);
    fs::create_directory(vc);
    ASSERT_EQ(mount("tmpfs", vc.c_str(), "tmpfs", 0, "size=256k"), 0) << strerror(errno);
    fs::copy(keep, vc, fs::copy_options::recursive);
    std::string before = tree(vc), tables = rows();
    std::string big;
    for (int i = 0; i < 20000; i++) big += "line " + std::to_string(i) + " of a file too big to fit\n";
    EXPECT_EQ(checkIn("a.c", "r1", big), 78);
    EXPECT_EQ(tree(vc), before);
    EXPECT_EQ(rows(), tables);
    umount(vc.c_str());
}

TEST_F(FileTx, ModifyCommitsEachChangeAndRefusesTheSameComponentAndACheckedOutFile) {
    makeRelease("r1", "none");
    makeComp("other");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    notices();
    auto modify = [&](const char *comp, const char *mode) {
        return run([&](char *m) { return txFileModify("a.c", "r1", comp, mode, nullptr, nullptr, m); });
    };
    EXPECT_EQ(modify("root", nullptr), 907);
    EXPECT_EQ(modify(nullptr, "8"), 214) << "a mode is octal";
    EXPECT_EQ(modify(nullptr, "12345"), 214) << "a mode has at most four digits, as the copies get them";
    EXPECT_EQ(modify("nosuch", nullptr), 53);
    ASSERT_EQ(modify("other", "755"), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES f JOIN COMPONENTS c ON c.ID=f.COMPID "
                        "WHERE c.NAME='other' AND f.FMODE='755'"),
              1);
    std::vector<Notice> sent = notices();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, text(546, "a.c", "r1", "other", "fam"));
    EXPECT_EQ(sent[1].text, text(1242, "a.c", "r1", "755", "fam"));
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    EXPECT_EQ(modify(nullptr, "644"), 85);
}

TEST_F(FileTx, LinkAddsACommonRowOrPointsTheExistingOneAtTheVersion) {
    makeRelease("r1", "none");
    makeRelease("r2", "none");
    makeRelease("r3", "track");
    makeTrack(9000, "d1", "r3", "fix");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\n"), 0) << msg;
    auto link = [&](const char *to, const char *version, int tracks = 0) {
        return run([&](char *m) { return txFileLink("a.c", "r1", to, version, tracks, m); });
    };
    EXPECT_EQ(link("r1", nullptr), 1282);
    EXPECT_EQ(link("r2", "1.9"), 601);
    EXPECT_NE(std::string(msg).find(text(600, "1.9")), std::string::npos) << msg;
    EXPECT_EQ(link("r3", nullptr), 331);
    ASSERT_EQ(link("r2", "1.1"), 0) << msg;
    EXPECT_STREQ(nuVersionSID, "1.1");
    const char *inR2 = "SELECT COUNT(*) FROM FILEVIEW WHERE RELEASENAME='%s' AND VERSIONSID='%s' AND NUVERSIONSID='%s'";
    char sql[256];
    snprintf(sql, sizeof sql, inR2, "r2", "1.1", "1.1");
    EXPECT_EQ(countRows(sql), 1);
    EXPECT_EQ(link("r2", "1.1"), 602);
    // Without a version: the pending one, onto the same row.
    ASSERT_EQ(link("r2", nullptr), 0) << msg;
    snprintf(sql, sizeof sql, inR2, "r2", "1.2", "1.2");
    EXPECT_EQ(countRows(sql), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), 2) << "no second row of one source in a release";
    // Under tracking: a pending row with one link change.
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r3", "d1", m); }), 0) << msg;
    ASSERT_EQ(link("r3", nullptr, 1), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES f JOIN RELEASES r ON r.ID=f.RELEASEID "
                        "WHERE r.NAME='r3' AND f.VERSIONID=0 AND f.ADDDATE IS NULL"),
              1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE TYPE='link'"), 1);
    EXPECT_EQ(link("r3", "1.1", 1), 380) << "the target has a pending change";
}

TEST_F(FileTx, ResolveListsThePathsOfABaseName) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("x/a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(create("y/a.c", "r1", "two\n"), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileResolve("a.c", "r1", 1, m); }), 0) << msg;
    std::string quiet = msg;
    EXPECT_TRUE(quiet == "x/a.c\ny/a.c\n" || quiet == "y/a.c\nx/a.c\n") << quiet;
    ASSERT_EQ(run([](char *m) { return txFileResolve("a.c", "r1", 0, m); }), 0) << msg;
    EXPECT_EQ(std::string(msg), text(499, "a.c", "r1") + quiet);
    EXPECT_EQ(run([](char *m) { return txFileResolve("b.c", "r1", 0, m); }), 962);
}

TEST_F(FileTx, WithoutTrackingDeleteRecreateAndDestroyWriteBothValuesAtOnce) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(create("b.c", "r1", "two\n"), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txFileDelete("a.c", "r1", 1, 0, 0, m); }), 911);
    EXPECT_NE(std::string(msg).find(text(911, "-force", "r1")), std::string::npos) << msg;
    EXPECT_EQ(run([](char *m) { return txFileRecreate("a.c", "r1", 0, 0, 0, m); }), 83);
    ASSERT_EQ(run([](char *m) { return txFileDelete("a.c", "r1", 0, 0, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='a.c' AND DROPDATE IS NOT NULL "
                        "AND NUDROPDATE=DROPDATE"),
              1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES"), 0);
    EXPECT_EQ(run([](char *m) { return txFileDelete("a.c", "r1", 0, 0, 0, m); }), 81);
    EXPECT_EQ(run([](char *m) { return txFileRename("a.c", "r1", "z.c", 0, 0, 0, m); }), 81);
    ASSERT_EQ(run([](char *m) { return txFileRecreate("a.c", "r1", 0, 0, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='a.c' AND DROPDATE IS NULL "
                        "AND NUDROPDATE IS NULL AND ADDDATE=NUADDDATE"),
              1);
    // Destroy takes any file of a release without tracking; the versions stay.
    ASSERT_EQ(run([](char *m) { return txFileDestroy("b.c", "r1", m); }), 0) << msg;
    EXPECT_STREQ(nuVersionSID, "1.1");
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='b.c'"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS"), 2);
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txFileDelete("a.c", "r1", 0, 0, 0, m); }), 85);
    EXPECT_EQ(run([](char *m) { return txFileDestroy("a.c", "r1", m); }), 85);
}

TEST_F(FileTx, UnderTrackingDeleteAndRecreateArePendingChanges) {
    makeRelease("r2", "track");
    makeTrack(9000, "d1", "r2", "fix");
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;
    ASSERT_EQ(create("a.c", "r2", "one\n", 1), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txFileDelete("a.c", "r2", 0, 0, 0, m); }), 349);
    EXPECT_EQ(run([](char *m) { return txFileDelete("a.c", "r2", 0, 1, 0, m); }), 381) << "the create is pending";
    EXPECT_EQ(run([](char *m) { return txFileDestroy("a.c", "r2", m); }), 422);
    // Committed, the file can be deleted: only the pending drop date and a
    // change row.
    std::vector<ChangeExtractViewRecord> changes;
    ASSERT_EQ(changeGetListByTrack(9001, changes), 1);
    changeCommit(&changes[0], "26/12/26 10:00:00");
    dbgChangeCommit(9001, 77);
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(run([](char *m) { return txFileDelete("a.c", "r2", 0, 1, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE DROPDATE IS NULL AND NUDROPDATE IS NOT NULL"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE TYPE='delete' AND LEVELID=0"), 1);
    EXPECT_EQ(run([](char *m) { return txFileRecreate("a.c", "r2", 0, 1, 0, m); }), 83) << "the delete is pending";
    EXPECT_EQ(run([](char *m) { return txFileDestroy("a.c", "r2", m); }), 422);
}

TEST_F(FileTx, RenameChecksTheNewNameLikeACreatePath) {
    makeRelease("r1", "none");
    makeRelease("r2", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(create("b.c", "r1", "two\n"), 0) << msg;
    ASSERT_EQ(create("c.c", "r2", "three\n"), 0) << msg;
    struct {
        const char *newPath;
        int rc;
    } cases[] = {
        {".", 1499}, {"", 1499}, {" x.c", 1499}, {"/etc/x.c", 214}, {"d/../x.c", 214},
        {"a.c", 383}, {"b.c", 342},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run([&](char *m) { return txFileRename("a.c", "r1", c.newPath, 0, 0, 0, m); }), c.rc)
            << "'" << c.newPath << "' " << msg;
    }
    int paths = countRows("SELECT COUNT(*) FROM PATH");
    ASSERT_EQ(run([](char *m) { return txFileRename("a.c", "r1", "src/n.c", 0, 0, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM PATH"), paths + 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILEVIEW WHERE BASENAME='n.c' AND PATHNAME='src/n.c' "
                        "AND NUPATHNAME='src/n.c'"),
              1);
    ASSERT_EQ(run([](char *m) { return txFileRename("c.c", "r2", "src/n.c", 0, 0, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM PATH"), paths + 1) << "the second rename reuses the row";
    EXPECT_EQ(run([](char *m) { return txFileRename("b.c", "r1", "src/n.c", 0, 0, 0, m); }), 342);
}

// A path is held to the widths of both its columns: the whole name to
// PATH.NAME (195 characters), its base name to FILES.BASENAME (127).  A
// name that does not fit is refused by name, before anything is written,
// never cut and never left to the database; blanks at either end and a
// mode that is no file mode are refused as well.
TEST_F(FileTx, ANewPathIsRefusedWhenItsColumnsCannotHoldItOrItsModeIsNoMode) {
    makeRelease("r1", "none");
    makeRelease("r2", "none");
    ASSERT_EQ(create("short.c", "r1", "one\n"), 0) << msg;
    const std::string b127(127, 'n'), b128(128, 'm');
    const std::string p195 = std::string(67, 'd') + "/" + std::string(127, 'p');
    const std::string p195b128 = std::string(66, 'e') + "/" + std::string(128, 'q');
    const std::string p196 = std::string(68, 'f') + "/" + std::string(127, 'r');
    struct {
        std::string path;
        int rc;
        std::string text;  // the message, for a refusal
    } cases[] = {
        {b127, 0, ""},
        {p195, 0, ""},
        {b128, 1153, msgGet(1153, 128, 127)},
        {"src/" + b128, 1153, msgGet(1153, 128, 127)},
        {p195b128, 1153, msgGet(1153, 128, 127)},
        {p196, 1153, msgGet(1153, 196, 195)},
        {" lead.c", 1895, msgGet(1895, " lead.c")},
        {"trail.c ", 1895, msgGet(1895, "trail.c ")},
        {"src/trail.c ", 1895, msgGet(1895, "src/trail.c ")},
    };
    for (const auto &c : cases) {
        int files = countRows("SELECT COUNT(*) FROM FILES"), paths = countRows("SELECT COUNT(*) FROM PATH");
        EXPECT_EQ(create(c.path.c_str(), "r1", "x\n"), c.rc) << c.path << "\n" << msg;
        if (c.rc != 0) {
            EXPECT_EQ(msg, c.text) << c.path;
            EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), files) << c.path;
            EXPECT_EQ(countRows("SELECT COUNT(*) FROM PATH"), paths) << c.path;
        } else {
            std::string base = c.path.substr(c.path.rfind('/') + 1);
            EXPECT_EQ(countRows(("SELECT COUNT(*) FROM FILEVIEW WHERE BASENAME='" + base + "' AND NUPATHNAME='" +
                                 c.path + "'").c_str()),
                      1)
                << "stored whole: " << c.path;
        }
        // A rename to it (in r2, where the name is free) is held to the
        // same rules; a leading blank keeps its own refusal.
        int renamed = c.rc == 1895 && c.path[0] == ' ' ? 1499 : c.rc;
        EXPECT_EQ(run([&](char *m) { return txFileRename("short.c", "r1", c.path.c_str(), 0, 0, 0, m); }),
                  c.rc == 0 ? 342 : renamed)
            << c.path << "\n" << msg;
    }
    // The mode that a create stores is a file mode of one to four octal
    // digits, as the replies hand it back.
    for (const char *mode : {"12345", "9", "64a", "-644", "0644 "}) {
        std::string up = upload("m\n");
        EXPECT_EQ(run([&](char *m) { return txFileAdd("m.c", up.c_str(), "r1", "root", 0, "", nullptr, 0, 0, mode, m); }),
                  214)
            << mode;
    }
    std::string up = upload("m\n");
    ASSERT_EQ(run([&](char *m) { return txFileAdd("m.c", up.c_str(), "r1", "root", 0, "", nullptr, 0, 0, "0", m); }),
              0)
        << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='m.c' AND FMODE='0'"), 1);
    // A path stored whole before base names were bounded cannot be linked
    // into a release whose row could not hold its base name.
    dbExecute(("UPDATE PATH SET NAME='" + p195b128 + "' WHERE ID=(SELECT NUPATHID FROM FILES WHERE BASENAME='short.c')")
                  .c_str());
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(run([](char *m) { return txFileLink("short.c", "r1", "r2", nullptr, 0, m); }), 1153) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES f JOIN RELEASES r ON r.ID=f.RELEASEID WHERE r.NAME='r2'"), 0);
}

// Commits every change of the track as a level would.
void commitTrack(int track, int level) {
    std::vector<ChangeExtractViewRecord> changes;
    changeGetListByTrack(track, changes);
    for (ChangeExtractViewRecord &c : changes) changeCommit(&c, "26/12/26 10:00:00");
    dbgChangeCommit(track, level);
    EXPECT_EQ(dbCommit(), 0);
}

TEST_F(FileTx, EveryChangingCallReadsTheSessionTracksAgainUnderItsOwnLocks) {
    makeRelease("r1", "none");
    makeRelease("r2", "track");
    int first = makeTrack(9000, "d1", "r2", "fix");
    int second = makeTrack(9010, "d2", "r2", "fix");
    int stale = makeTrack(9020, "d3", "r2", "fix");
    auto name = [&](const char *track) {
        ASSERT_EQ(run([&](char *m) { return txFileTrackAdd(0, "r2", track, m); }), 0) << msg;
    };
    ASSERT_EQ(create("src.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(create("elsewhere.c", "r1", "e\n"), 0) << msg;
    name("d1");
    for (const char *f : {"a.c", "gone.c", "b.c"}) ASSERT_EQ(create(f, "r2", "x\n", 1), 0) << f << msg;
    ASSERT_EQ(run([](char *m) { return txFileLink("src.c", "r1", "r2", nullptr, 1, m); }), 0) << msg;
    commitTrack(first, 77);
    name("d2");
    ASSERT_EQ(run([](char *m) { return txFileDelete("gone.c", "r2", 0, 1, 0, m); }), 0) << msg;
    commitTrack(second, 78);
    ASSERT_EQ(checkOut("src.c", "r1"), 0) << msg;
    ASSERT_EQ(checkIn("src.c", "r1", "one\ntwo\n"), 0) << msg;
    name("d3");
    ASSERT_EQ(checkOut("b.c", "r2"), 0) << msg;
    ASSERT_EQ(checkIn("b.c", "r2", "x\ny\n", 1), 0) << msg;

    // Another session completes the track that this session named.
    dbgTrackModifyState(stale, "26/12/26 11:00:00", "complete");
    EXPECT_EQ(dbCommit(), 0);
    std::string tables = rows();
    struct {
        const char *what;
        int (*call)(char *);
    } cases[] = {
        {"delete", [](char *m) { return txFileDelete("a.c", "r2", 0, 1, 0, m); }},
        {"recreate", [](char *m) { return txFileRecreate("gone.c", "r2", 0, 1, 0, m); }},
        {"undo", [](char *m) { return txFileUndo("b.c", "r2", 0, 1, 0, m); }},
        {"rename onto a known path", [](char *m) { return txFileRename("a.c", "r2", "elsewhere.c", 0, 1, 0, m); }},
        {"link onto the existing row", [](char *m) { return txFileLink("src.c", "r1", "r2", nullptr, 1, m); }},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.call), 257) << c.what << ": " << msg;
        EXPECT_EQ(std::string(msg), text(257, "r2", "defect", "d3", "complete")) << c.what;
        EXPECT_EQ(rows(), tables) << c.what;
    }
    // A release link refuses each file for the track.
    EXPECT_EQ(run([](char *m) { return txReleaseLink("r1", "r2", 0, nullptr, 1, m); }), 1292) << msg;
    EXPECT_NE(std::string(msg).find(text(257, "r2", "defect", "d3", "complete")), std::string::npos) << msg;
    EXPECT_EQ(rows(), tables);
}

TEST_F(FileTx, NoPathIsAFileInOneRowAndADirectoryInAnother) {
    makeRelease("r1", "none");
    makeRelease("r2", "none");
    ASSERT_EQ(create("sub", "r1", "a file\n"), 0) << msg;
    ASSERT_EQ(create("lib/x.c", "r1", "x\n"), 0) << msg;
    ASSERT_EQ(create("lib", "r2", "a file\n"), 0) << msg;
    ASSERT_EQ(create("sub/d.c", "r2", "d\n"), 0) << msg << "another release is another tree";
    ASSERT_EQ(create("free.c", "r1", "f\n"), 0) << msg;
    ASSERT_EQ(create("sub2/d.c", "r1", "d\n"), 0) << msg << "a common leading part is no directory";
    std::string tables = rows();
    struct {
        const char *what;
        int (*call)(char *);  // nullptr: the creation of path
        const char *path, *release, *other;
    } cases[] = {
        {"create below a file", nullptr, "sub/d.c", "r1", "sub"},
        {"create a directory's name", nullptr, "lib", "r1", "lib/x.c"},
        {"create deep below a file", nullptr, "sub/e/f.c", "r1", "sub"},
        {"rename below a file", [](char *m) { return txFileRename("free.c", "r1", "sub/free.c", 0, 0, 0, m); },
         "sub/free.c", "r1", "sub"},
        {"rename onto a directory's name", [](char *m) { return txFileRename("free.c", "r1", "lib", 0, 0, 0, m); },
         "lib", "r1", "lib/x.c"},
        {"link a file below a file", [](char *m) { return txFileLink("sub/d.c", "r2", "r1", nullptr, 0, m); },
         "sub/d.c", "r1", "sub"},
        {"link a file onto a directory", [](char *m) { return txFileLink("lib", "r2", "r1", nullptr, 0, m); }, "lib",
         "r1", "lib/x.c"},
    };
    for (auto &c : cases) {
        int rc = c.call ? run(c.call) : create(c.path, c.release, "y\n");
        EXPECT_EQ(rc, 1744) << c.what << ": " << msg;
        EXPECT_EQ(std::string(msg), text(1744, c.path, c.release, c.other)) << c.what;
        EXPECT_EQ(rows(), tables) << c.what;
    }
    // A file that comes back may not have become a directory meanwhile.
    ASSERT_EQ(run([](char *m) { return txFileDelete("free.c", "r1", 0, 0, 0, m); }), 0) << msg;
    ASSERT_EQ(create("free.c/g.c", "r1", "g\n"), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txFileRecreate("free.c", "r1", 0, 0, 0, m); }), 1744) << msg;
}

// Under tracking a file holds its committed and its pending path until the
// change commits: a pending delete, re-create or rename may still be undone,
// or a level may commit it after another file's creation.
TEST_F(FileTx, APendingDeleteRecreateOrRenameKeepsItsPathsUntilItCommits) {
    makeRelease("r2", "track");
    int first = makeTrack(9000, "d1", "r2", "fix");
    int second = makeTrack(9010, "d2", "r2", "fix");
    int third = makeTrack(9020, "d3", "r2", "fix");
    makeTrack(9030, "d4", "r2", "fix");
    auto name = [&](const char *track) {
        ASSERT_EQ(run([&](char *m) { return txFileTrackAdd(0, "r2", track, m); }), 0) << msg;
    };
    name("d1");
    for (const char *f : {"sub", "old", "lib/y.c", "gone"}) ASSERT_EQ(create(f, "r2", "x\n", 1), 0) << f << msg;
    commitTrack(first, 77);
    name("d2");
    ASSERT_EQ(run([](char *m) { return txFileDelete("gone", "r2", 0, 1, 0, m); }), 0) << msg;
    commitTrack(second, 78);
    name("d3");
    ASSERT_EQ(run([](char *m) { return txFileDelete("sub", "r2", 0, 1, 0, m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileRecreate("gone", "r2", 0, 1, 0, m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileRename("old", "r2", "nu/o.c", 0, 1, 0, m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileRename("lib/y.c", "r2", "z.c", 0, 1, 0, m); }), 0) << msg;
    name("d4");
    std::string tables = rows();
    struct {
        const char *path, *other;
    } cases[] = {
        {"sub/d.c", "sub"},      // below a pending delete
        {"gone/g.c", "gone"},    // below a pending re-create
        {"old/x.c", "old"},      // below the committed path of a pending rename
        {"lib", "lib/y.c"},      // above the committed path of a pending rename
        {"nu", "nu/o.c"},        // above the pending path of a rename
        {"z.c/w.c", "z.c"},      // below the pending path of a rename
    };
    for (const auto &c : cases) {
        EXPECT_EQ(create(c.path, "r2", "y\n", 1), 1744) << c.path << ": " << msg;
        EXPECT_EQ(std::string(msg), text(1744, c.path, "r2", c.other)) << c.path;
        EXPECT_EQ(rows(), tables) << c.path;
    }
    // Committed, the old paths are free and the new ones held.
    commitTrack(third, 79);
    name("d4");
    for (const char *free : {"sub/d.c", "old/x.c", "lib"}) EXPECT_EQ(create(free, "r2", "y\n", 1), 0) << free << msg;
    for (const char *held : {"gone/g.c", "nu", "z.c/w.c"}) EXPECT_EQ(create(held, "r2", "y\n", 1), 1744) << held;
}

// The authority group "noforce": check-out, lock, check-in, unlock and
// extraction, but none of the force actions.
void addNoForceGroup() {
    dbExecute("INSERT INTO AUTHORITY (NAME, ACTION) VALUES ('noforce', 'FileCheckOut'), ('noforce', 'FileLock'), "
              "('noforce', 'FileCheckIn'), ('noforce', 'FileUnlock'), ('noforce', 'FileExtract')");
    EXPECT_EQ(dbCommit(), 0);
}

TEST_F(FileTx, ForceChecksOutACommonVersionBesideTheOtherCheckOutAndNothingElse) {
    makeRelease("r1", "none");
    makeRelease("r2", "none");
    addUserRow(5, "dev");
    addUserRow(6, "own");
    addNoForceGroup();
    addAccess(2, 5, "noforce");
    int lib = makeComp("lib", "root", "own");
    ASSERT_GT(lib, 0);
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(create("b.c", "r1", "bee\n"), 0) << msg;
    std::string up = upload("sea\n");
    ASSERT_EQ(run([&](char *m) { return txFileAdd("c.c", up.c_str(), "r1", "lib", 0, "", nullptr, 0, 0, "644", m); }),
              0)
        << msg;
    for (const char *f : {"a.c", "c.c"}) {
        ASSERT_EQ(run([&](char *m) { return txFileLink(f, "r1", "r2", nullptr, 0, m); }), 0) << msg;
    }
    auto out = [&](const char *who, const char *file, const char *release, int force, int lockOnly) {
        actAs(who);
        std::string copy = family.dir + "/copy";
        char mode[FILE_MODE_SIZE] = "";
        return run([&](char *m) { return txFileCheckOut(file, copy.c_str(), release, force, lockOnly, mode, m); });
    };
    // Force asks to check out beside an outstanding check-out of the version
    // in a common release; without one it is refused, even for a superuser.
    EXPECT_EQ(out("fam", "b.c", "r1", 1, 0), 895);
    EXPECT_NE(std::string(msg).find(text(895, "b.c", "r1")), std::string::npos) << msg;
    EXPECT_EQ(out("fam", "a.c", "r2", 1, 1), 895) << "common, but out nowhere";
    ASSERT_EQ(out("fam", "a.c", "r1", 0, 0), 0) << msg;
    ASSERT_EQ(out("fam", "c.c", "r1", 0, 1), 0) << msg;
    std::string vc = family.home + "/vc", before = tree(vc), tables = rows();
    struct {
        const char *who, *file, *release;
        int force, lockOnly, rc, message;
    } refused[] = {
        // The file itself checked out: 85 and 4971 whoever asks, force or not.
        {"fam", "a.c", "r1", 0, 0, 4971, 85},
        {"fam", "a.c", "r1", 1, 0, 4971, 85},
        {"dev", "a.c", "r1", 1, 1, 4971, 85},
        // The version out in a common release.
        {"dev", "a.c", "r2", 0, 0, 544, 544},
        {"fam", "a.c", "r2", 0, 1, 544, 544},
        {"dev", "a.c", "r2", 1, 0, 604, 604},
        {"dev", "a.c", "r2", 1, 1, 883, 883},
        {"dev", "b.c", "r1", 1, 0, 895, 895},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(out(c.who, c.file, c.release, c.force, c.lockOnly), c.rc)
            << c.who << " " << c.file << " " << c.release << " force " << c.force << " lock " << c.lockOnly;
        EXPECT_NE(std::string(msg).find(c.message == 85 ? text(85, c.file, c.release, "fam")
                                                        : text(c.message, c.file, c.release)),
                  std::string::npos)
            << msg;
    }
    EXPECT_EQ(tree(vc), before);
    EXPECT_EQ(rows(), tables);

    // The component's owner and a superuser may force.
    ASSERT_EQ(out("own", "c.c", "r2", 1, 0), 0) << msg;
    ASSERT_EQ(out("fam", "a.c", "r2", 1, 0), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(DISTINCT NEWSID) FROM FILESOUT o JOIN FILES f ON f.ID=o.FILEID "
                        "WHERE f.BASENAME='a.c'"),
              2)
        << "two locks, each with its own new SID";

    // Each release checks its copy in; the releases then go their own ways,
    // and the file that moved on can be checked out again while the other
    // release still holds its lock.
    actAs("fam");
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\n"), 0) << msg;
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\nthree\n"), 0) << msg;
    ASSERT_EQ(checkIn("a.c", "r2", "one\nbranch\n"), 0) << msg;
    std::string copy;
    ASSERT_EQ(checkOut("a.c", "r1", &copy), 0) << msg;
    EXPECT_EQ(copy, "one\ntwo\nthree\n");
    ASSERT_EQ(checkOut("a.c", "r2", &copy), 0) << msg;
    EXPECT_EQ(copy, "one\nbranch\n");
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES f1 JOIN FILES f2 ON f1.NUVERSIONID=f2.NUVERSIONID "
                        "AND f1.ID<f2.ID WHERE f1.BASENAME='a.c'"),
              0)
        << "no longer common";
}

TEST_F(FileTx, CheckInOfACommonFileMovesTheNamedReleasesAndForceBreaksTheOthersAway) {
    makeRelease("r1", "none");
    for (const char *r : {"r2", "r3", "r4", "r5"}) makeRelease(r, "track");
    makeTrack(9000, "d2", "r2", "fix");
    int d3 = makeTrack(9010, "d3", "r3", "fix");
    makeTrack(9020, "d4", "r4", "fix");
    makeTrack(9030, "d5", "r5", "fix");
    addUserRow(5, "dev");
    addUserRow(6, "boss", "yes");
    addNoForceGroup();
    addAccess(2, 5, "noforce");
    // One version of a.c in r1 and, linked, in r2, r3 and r4.
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    struct Named {
        const char *release, *track;
    };
    auto name = [&](std::vector<Named> tracks) {
        for (size_t i = 0; i < tracks.size(); i++) {
            ASSERT_EQ(run([&](char *m) { return txFileTrackAdd(static_cast<int>(i), tracks[i].release,
                                                               tracks[i].track, m); }),
                      0)
                << msg;
        }
    };
    for (Named n : {Named{"r2", "d2"}, Named{"r3", "d3"}, Named{"r4", "d4"}}) {
        name({n});
        ASSERT_EQ(run([&](char *m) { return txFileLink("a.c", "r1", n.release, nullptr, 1, m); }), 0) << msg;
    }
    // The pending version of a.c in each release, by its SID.
    auto sidIn = [](const char *release) {
        char sql[256];
        snprintf(sql, sizeof sql,
                 "SELECT CAST(REPLACE(v.SID, '1.', '') AS INTEGER) FROM FILES f JOIN VERSIONS v ON v.ID=f.NUVERSIONID "
                 "JOIN RELEASES r ON r.ID=f.RELEASEID WHERE f.BASENAME='a.c' AND r.NAME='%s'",
                 release);
        return countRows(sql);
    };
    auto in = [&](const char *who, std::vector<Named> tracks, int force, int common, const std::string &content) {
        name(tracks);
        actAs(who);
        std::string up = upload(content);
        int rc = run([&](char *m) {
            return txFileCheckIn("a.c", up.c_str(), "r2", force, "", nullptr, static_cast<int>(tracks.size()),
                                 common, 0, m);
        });
        actAs("fam");
        return rc;
    };
    ASSERT_EQ(checkOut("a.c", "r2"), 0) << msg;
    FixRecord complete{};
    complete.trackId = d3;
    complete.compId = 2;
    complete.userId = 1;
    snprintf(complete.state, sizeof complete.state, "complete");
    std::string vc = family.home + "/vc", before = tree(vc), tables = rows();
    struct {
        std::vector<Named> tracks;
        int force;
        std::string reason;  // the text before 334
        bool fixComplete = false;
    } refused[] = {
        // Every live common file needs a track of its release, the named
        // file's own release too.
        {{{"r2", "d2"}}, 0, text(82, "a.c", "r3")},
        {{{"r2", "d2"}, {"r3", "d3"}}, 0, text(82, "a.c", "r4")},
        {{{"r3", "d3"}, {"r4", "d4"}}, 0, text(82, "a.c", "r2")},
        {{}, 0, text(331)},
        // A track of a release that holds none of the common files.
        {{{"r2", "d2"}, {"r3", "d3"}, {"r4", "d4"}, {"r5", "d5"}}, 0, text(384, "r5")},
        {{{"r5", "d5"}}, 1, text(384, "r5")},
        // A complete fix record of a named track and the component.
        {{{"r2", "d2"}, {"r3", "d3"}, {"r4", "d4"}}, 0, text(543, "root", "r3", "defect", "d3"), true},
    };
    for (const auto &c : refused) {
        if (c.fixComplete) {
            dbgFixAdd(&complete);
            EXPECT_EQ(dbCommit(), 0);
        }
        EXPECT_EQ(in("fam", c.tracks, c.force, 0, "one\ntwo\n"), 334) << c.reason;
        EXPECT_NE(std::string(msg).find(c.reason + text(334, "a.c", "r2")), std::string::npos) << msg;
        if (c.fixComplete) {
            dbExecute("DELETE FROM FIX");
            EXPECT_EQ(dbCommit(), 0);
        }
    }
    // Force needs the force authority on the component, which the holder's
    // check-in authority does not give.
    EXPECT_EQ(in("dev", {{"r2", "d2"}}, 1, 0, "one\ntwo\n"), 334);
    EXPECT_NE(std::string(msg).find("0010-501"), std::string::npos) << msg;
    // A common file in a named release checked out beside this one.
    actAs("boss");
    std::string copy = family.dir + "/copy";
    char mode[FILE_MODE_SIZE] = "";
    ASSERT_EQ(run([&](char *m) { return txFileCheckOut("a.c", copy.c_str(), "r3", 1, 1, mode, m); }), 0) << msg;
    actAs("fam");
    std::string outThere = rows();
    EXPECT_EQ(in("fam", {{"r2", "d2"}, {"r3", "d3"}, {"r4", "d4"}}, 0, 1, "one\ntwo\n"), 85);
    EXPECT_NE(std::string(msg).find(text(85, "a.c", "r3", "boss")), std::string::npos) << msg;
    EXPECT_EQ(rows(), outThere);
    ASSERT_EQ(run([](char *m) { return txFileUnlock("a.c", "r3", m); }), 0) << msg;
    EXPECT_EQ(tree(vc), before) << "the refusals left the archive alone";
    EXPECT_EQ(rows(), tables);

    // With the tracks of every common release (the common option) all of
    // them move to the new version, each with its own change row; r1 is not
    // under tracking and keeps its version.
    recordExit("FileCheckIn", USER_EXIT_CHECKED);
    ASSERT_EQ(in("fam", {{"r2", "d2"}, {"r3", "d3"}, {"r4", "d4"}}, 0, 1, "one\ntwo\n"), 0) << msg;
    std::vector<std::string> args = exitArgs("FileCheckIn", USER_EXIT_CHECKED);
    EXPECT_NE(std::find(args.begin(), args.end(), "r3 r4"), args.end()) << "the other common releases";
    for (const char *r : {"r2", "r3", "r4"}) EXPECT_EQ(sidIn(r), 2) << r;
    EXPECT_EQ(sidIn("r1"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES c JOIN FILES f ON f.ID=c.FILEID JOIN TRACKS t ON "
                        "t.ID=c.TRACKID WHERE c.TYPE='delta' AND t.RELEASEID=f.RELEASEID"),
              3);

    // Force on the shared version: only the named releases move; r3 and r4
    // keep 1.2 and are no longer common with r2.
    ASSERT_EQ(checkOut("a.c", "r2"), 0) << msg;
    ASSERT_EQ(in("fam", {{"r2", "d2"}}, 1, 0, "one\ntwo\nthree\n"), 0) << msg;
    EXPECT_EQ(sidIn("r2"), 3);
    EXPECT_EQ(sidIn("r3"), 2);
    EXPECT_EQ(sidIn("r4"), 2);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE TYPE='delta'"), 4);
    std::string got;
    ASSERT_EQ(checkOut("a.c", "r3", &got), 0) << msg;
    EXPECT_EQ(got, "one\ntwo\n");
    ASSERT_EQ(run([](char *m) { return txFileUnlock("a.c", "r3", m); }), 0) << msg;

    // Force on a version that no other row shares is checked as without
    // force: a complete fix record still refuses.
    ASSERT_EQ(checkOut("a.c", "r2"), 0) << msg;
    complete.trackId = 9001;
    dbgFixAdd(&complete);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(in("fam", {{"r2", "d2"}}, 1, 0, "four\n"), 334);
    EXPECT_NE(std::string(msg).find(text(543, "root", "r2", "defect", "d2")), std::string::npos) << msg;
    dbExecute("DELETE FROM FIX");
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(in("fam", {{"r2", "d2"}}, 1, 0, "four\n"), 0) << msg;
    EXPECT_EQ(sidIn("r2"), 4);
}

TEST_F(FileTx, ForceAndCommonAreRefusedWithoutTracking) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    std::string tables = rows();
    struct {
        int force, common;
        const char *flag;
    } cases[] = {{1, 0, "-force"}, {0, 1, "-common"}, {1, 1, "-force"}};
    for (const auto &c : cases) {
        std::string up = upload("one\ntwo\n");
        EXPECT_EQ(run([&](char *m) { return txFileCheckIn("a.c", up.c_str(), "r1", c.force, "", nullptr, 0, c.common, 0, m); }),
                  911);
        EXPECT_EQ(std::string(msg), text(911, c.flag, "r1"));
        EXPECT_EQ(rows(), tables);
    }
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\n"), 0) << msg;
}

// The archive files below dir with their bytes, without the lock files of
// the version-control layer.
std::string archives(const std::string &dir) {
    return listing::tree(dir, [](const std::string &rel) {
        return fs::path(rel).filename().string().rfind(".lock", 0) != 0;
    });
}

// The archive file of the file of id (a text file).
std::string archiveOf(int fileId) {
    FileRecord f{};
    dbgFileGetById(&f, fileId);
    char path[VC_PATH_SIZE];
    vcTextOrPvcsBinaryPath(VC_TEXT, f.sourceId, nullptr, path);
    return path;
}

TEST_F(FileTx, UndoWithoutTrackingTakesTheLastDeltaOutOfTableAndArchive) {
    makeRelease("r1", "none");
    ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
    auto undo = [&](int force = 0, int common = 0) {
        return run([&](char *m) { return txFileUndo("a.c", "r1", force, 0, common, m); });
    };
    EXPECT_EQ(undo(), 373);
    EXPECT_NE(std::string(msg).find(text(371)), std::string::npos) << msg;
    std::string tables = rows();
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\n"), 0) << msg;
    EXPECT_EQ(undo(1), 911);
    EXPECT_EQ(undo(0, 1), 911);
    EXPECT_NE(std::string(msg).find(text(911, "-common", "r1")), std::string::npos) << msg;

    // An archive that the delta cannot be taken out of: the undo rolls back.
    std::string archive = archiveOf(countRows("SELECT MAX(ID) FROM FILES"));
    std::string good = slurp(archive), inBetween = rows();
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << "not an archive\n";
    EXPECT_EQ(undo(), 373);
    EXPECT_EQ(rows(), inBetween);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILEVIEW WHERE VERSIONSID='1.2' AND NUVERSIONSID='1.2'"), 1);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << good;

    ASSERT_EQ(undo(), 0) << msg;
    EXPECT_NE(slurp(archive).find("\x01" "d R 1.2 "), std::string::npos) << "the delta is removed";
    EXPECT_EQ(rows(), tables);
    std::string copy;
    ASSERT_EQ(checkOut("a.c", "r1", &copy), 0) << msg;
    EXPECT_EQ(copy, "one\n");
    ASSERT_EQ(checkIn("a.c", "r1", "one\nthree\n"), 0) << msg << "the SID is free again";
}

TEST_F(FileTx, UndoUnderTrackingTakesBackEachPendingActionByItsChangeType) {
    makeRelease("r2", "track");
    makeTrack(9000, "d1", "r2", "fix");
    makeTrack(9010, "d2", "r2", "fix");
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;
    auto undo = [&](int tracks = 1) {
        return run([&](char *m) { return txFileUndo("a.c", "r2", 0, tracks, 0, m); });
    };
    std::string empty = archives(family.home + "/vc"), none = rows();
    ASSERT_EQ(create("a.c", "r2", "one\n", 1), 0) << msg;
    EXPECT_EQ(undo(0), 898);
    std::string createdRows = rows();
    ASSERT_EQ(checkOut("a.c", "r2"), 0) << msg;
    ASSERT_EQ(checkIn("a.c", "r2", "one\ntwo\n", 1), 0) << msg;

    // A change of a track that the call does not name.
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d2", m); }), 0) << msg;
    EXPECT_EQ(undo(), 963);
    EXPECT_NE(std::string(msg).find("-defect d1"), std::string::npos) << msg;
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;

    ASSERT_EQ(undo(), 0) << msg << "the delta";
    EXPECT_EQ(rows(), createdRows);
    std::string copy;
    ASSERT_EQ(checkOut("a.c", "r2", &copy), 0) << msg;
    EXPECT_EQ(copy, "one\n");
    ASSERT_EQ(run([](char *m) { return txFileUnlock("a.c", "r2", m); }), 0) << msg;
    ASSERT_EQ(undo(), 0) << msg << "the creation";
    EXPECT_EQ(archives(family.home + "/vc"), empty);
    EXPECT_EQ(rows(), none);
    EXPECT_EQ(run([](char *m) { return txFileUndo("a.c", "r2", 0, 1, 0, m); }), 84);
}

TEST_F(FileTx, UndoUnderTrackingRestoresARenameADeleteAndALink) {
    makeRelease("r1", "none");
    makeRelease("r2", "track");
    int track = makeTrack(9000, "d1", "r2", "fix");
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;
    ASSERT_EQ(create("src/a.c", "r2", "one\n", 1), 0) << msg;
    std::vector<ChangeExtractViewRecord> changes;
    ASSERT_EQ(changeGetListByTrack(track, changes), 1);
    changeCommit(&changes[0], "26/12/26 10:00:00");
    dbgChangeCommit(track, 77);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(run([](char *m) { return txFileUndo("a.c", "r2", 0, 1, 0, m); }), 374) << "a level holds the change";

    ASSERT_EQ(run([](char *m) { return txFileRename("a.c", "r2", "src/b.c", 0, 1, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='b.c'"), 1);
    ASSERT_EQ(run([](char *m) { return txFileUndo("b.c", "r2", 0, 1, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='a.c' AND NUPATHID=PATHID"), 1);

    ASSERT_EQ(run([](char *m) { return txFileDelete("a.c", "r2", 0, 1, 0, m); }), 0) << msg;
    // A track that left fix: its change cannot be taken back; the undo
    // reads the session's track again and refuses it.
    dbgTrackModifyState(track, "26/12/26 10:00:00", "integrate");
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(run([](char *m) { return txFileUndo("a.c", "r2", 0, 1, 0, m); }), 257);
    EXPECT_EQ(std::string(msg), text(257, "r2", "defect", "d1", "integrate"));
    dbgTrackModifyState(track, "26/12/26 10:00:00", "fix");
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(run([](char *m) { return txFileUndo("a.c", "r2", 0, 1, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE NUDROPDATE IS NULL"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE LEVELID=0"), 0);

    // A link that added a row into a release under tracking.
    ASSERT_EQ(create("c.c", "r1", "c\n"), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileLink("c.c", "r1", "r2", nullptr, 1, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='c.c'"), 2);
    ASSERT_EQ(run([](char *m) { return txFileUndo("c.c", "r2", 0, 1, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE BASENAME='c.c'"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS"), 2) << "the r1 row still has its version";
}

// An SCCS archive of versions 1.1 to 1.<count> made with CSSC in dir, each
// version adding the line "line N" with the comment "change N".  Returns
// the archive's path.
std::string sccsArchive(const std::string &dir, int count) {
    fs::create_directories(dir);
    std::string work = dir + "/f", sfile = dir + "/s.f";
    std::ofstream(work) << "line 1\n";
    auto tool = [&](const std::vector<std::string> &args) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char *> argv;
            for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    std::string bin = kCssc;
    tool({bin + "/admin", "-if", "-ychange 1", "s.f"});
    fs::remove(work);
    std::string text = "line 1\n";
    for (int i = 2; i <= count; i++) {
        tool({bin + "/get", "-e", "s.f"});
        text += "line " + std::to_string(i) + "\n";
        std::ofstream(work, std::ios::trunc) << text;
        tool({bin + "/delta", "-ychange " + std::to_string(i), "s.f"});
    }
    return sfile;
}

class FileMigrate : public FileTx {
  protected:
    void SetUp() override {
        FileTx::SetUp();
        home = family.dir + "/tavohome";
        fs::create_directories(home + "/bin");
        fs::create_symlink(std::string(TAVO_BIN_DIR) + "/sclean", home + "/bin/sclean");
        setenv("TAVO_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TAVO_HOME");
        FileTx::TearDown();
    }
    // Migrates a copy of the archive as path.
    int migrate(const char *path, const char *release, const std::string &archive, const char *version,
                int tracks = 0) {
        std::string up = upload(slurp(archive));
        return run([&](char *m) { return txFileMigrate(path, up.c_str(), release, "root", tracks, version, "640", m); });
    }
    // Puts a stand-in sclean in place that prints text and exits with status.
    void fakeSclean(const std::string &text, int status) {
        fs::remove(home + "/bin/sclean");
        std::ofstream(home + "/bin/sclean") << "#!/bin/sh\nprintf '" << text << "'\nexit " << status << "\n";
        fs::permissions(home + "/bin/sclean", fs::perms::owner_all);
    }
    std::string home;
};

TEST_F(FileMigrate, TheVersionsUpToTheNamedOneComeInWithTheirHistory) {
    makeRelease("r1", "none");
    std::string archive = sccsArchive(family.dir + "/sccs", 4);
    EXPECT_EQ(migrate("src/m.c", "r1", archive, "1.x"), 853) << "not SID syntax";
    EXPECT_EQ(migrate("src/m.c", "r1", archive, "1.9"), 853);
    EXPECT_NE(std::string(msg).find(text(853, "1.9", "src/s.m.c")), std::string::npos) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), 0);
    ASSERT_EQ(migrate("src/m.c", "r1", archive, "1.3"), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS"), 3);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS v JOIN VERSIONS p ON p.ID=v.PREVIOUSID "
                        "WHERE v.SID='1.3' AND p.SID='1.2' AND v.REMARKS='change 3\n'"),
              1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS WHERE SID='1.1' AND PREVIOUSID=0"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS WHERE USERID=1"), 3) << "an unknown author is the actor";
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILEVIEW WHERE VERSIONSID='1.3' AND NUVERSIONSID='1.3' "
                        "AND FMODE='640' AND TYPE='text'"),
              1);
    std::string copy;
    ASSERT_EQ(checkOut("m.c", "r1", &copy), 0) << msg;
    EXPECT_EQ(copy, "line 1\nline 2\nline 3\n");
    ASSERT_EQ(checkIn("m.c", "r1", copy + "more\n"), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS WHERE SID='1.4'"), 1) << "the cleaned archive goes on at 1.4";
    EXPECT_EQ(migrate("src/m.c", "r1", archive, "1.2"), 80);
    // A migrated path is neither a directory of a file nor below one.
    std::string tables = rows();
    for (const char *path : {"src", "src/m.c/x.c"}) {
        EXPECT_EQ(migrate(path, "r1", archive, "1.2"), 1744) << path << ": " << msg;
        EXPECT_EQ(rows(), tables) << path;
    }
}

// A migration is held to the rules of a create's path and mode.
TEST_F(FileMigrate, APathOrModeThatACreateRefusesIsRefused) {
    makeRelease("r1", "none");
    std::string archive = sccsArchive(family.dir + "/sccs", 2);
    const std::string b128(128, 'm');
    struct {
        std::string path;
        const char *mode;
        int rc;
    } cases[] = {
        {b128, "640", 1153}, {"src/" + b128, "640", 1153}, {"m.c ", "640", 1895},
        {"m.c", "10640", 214}, {"m.c", "8", 214}, {std::string(127, 'n'), "640", 0},
    };
    for (const auto &c : cases) {
        std::string up = upload(slurp(archive));
        EXPECT_EQ(run([&](char *m) { return txFileMigrate(c.path.c_str(), up.c_str(), "r1", "root", 0, nullptr, c.mode, m); }),
                  c.rc)
            << c.path << " " << c.mode << "\n" << msg;
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), 1);
}

TEST_F(FileMigrate, UnderTrackingTheMigrationIsAPendingLinkThatUndoTakesBack) {
    makeRelease("r2", "track");
    makeTrack(9000, "d1", "r2", "fix");
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r2", "d1", m); }), 0) << msg;
    std::string archive = sccsArchive(family.dir + "/sccs", 2);
    ASSERT_EQ(migrate("m.c", "r2", archive, nullptr, 1), 0) << msg;
    EXPECT_STREQ(nuVersionSID, "1.2") << "without a version the newest";
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE VERSIONID=0 AND ADDDATE IS NULL"), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM CHANGES WHERE TYPE='link'"), 1);
    ASSERT_EQ(run([](char *m) { return txFileUndo("m.c", "r2", 0, 1, 0, m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES"), 0);
}

TEST_F(FileMigrate, ListingsOutOfBoundsAreRefusedBeforeAnyRow) {
    makeRelease("r1", "none");
    std::string archive = sccsArchive(family.dir + "/sccs", 1);
    std::string ok = "1 0 1.1 26/12/26 10:00:00 fam\\n";
    struct {
        std::string out;
        int status, rc;
    } cases[] = {
        {"", 11, 853},
        {"", 1, 854},
        {"0\\n", 0, 855},
        {"301\\n", 0, 855},
        {"1\\n301 0 1.1 26/12/26 10:00:00 fam\\n", 0, 854},
        {"2\\n2 1 1.2 26/12/26 10:00:00 fam\\n\\n1 0 1.1 26/12/26 10:00:00 fam\\n", 0, 854},
        {"2\\n" + ok, 0, 854},
        {"1\\n" + ok, 1, 854},
    };
    for (const auto &c : cases) {
        fakeSclean(c.out, c.status);
        EXPECT_EQ(migrate("m.c", "r1", archive, "1.1"), c.rc) << c.out;
        if (c.rc == 855) EXPECT_NE(std::string(msg).find(text(855, 300)), std::string::npos) << msg;
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS"), 0);
    fakeSclean("1\\n" + ok + "the comment\\n", 0);
    ASSERT_EQ(migrate("m.c", "r1", archive, "1.1"), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERSIONS WHERE USERID=1 AND REMARKS='the comment\n' "
                        "AND CHANGEDATE='26/12/26 10:00:00'"),
              1);
}

// Runs argv in dir; its standard output into *out.  Returns the exit status.
int runTool(const std::vector<std::string> &args, const std::string &dir, std::string *out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(fds[0]);
        std::vector<char *> argv;
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    out->clear();
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(FileMigrate, ScleanKeepsTheLineOfTheVersionAndLeavesADamagedArchiveAlone) {
    std::string dir = family.dir + "/sccs", bin = kCssc, sclean = std::string(TAVO_BIN_DIR) + "/sclean", out;
    std::string sfile = sccsArchive(dir, 4);
    // A branch from 1.2 beside the trunk.
    ASSERT_EQ(runTool({bin + "/get", "-e", "-r1.2", "s.f"}, dir, &out), 0);
    std::ofstream(dir + "/f", std::ios::trunc) << "line 1\nbranch\n";
    ASSERT_EQ(runTool({bin + "/delta", "-yon the branch", "s.f"}, dir, &out), 0);
    std::string whole = slurp(sfile);

    EXPECT_EQ(runTool({sclean, "s.f", "1.7"}, dir, &out), 11);
    EXPECT_EQ(out, "");
    EXPECT_EQ(slurp(sfile), whole);
    EXPECT_EQ(runTool({sclean, "s.f"}, dir, &out), 2);

    ASSERT_EQ(runTool({sclean, "s.f", "1.2.1.1"}, dir, &out), 0);
    std::string listing = std::regex_replace(out, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9:]{8}"), "DATE");
    EXPECT_EQ(listing, "3\n1 0 1.1 DATE root\nchange 1\n\n2 1 1.2 DATE root\nchange 2\n\n"
                       "3 2 1.2.1.1 DATE root\non the branch\n\n");
    EXPECT_EQ(runTool({bin + "/val", "s.f"}, dir, &out), 0) << "the cleaned archive is sound";
    ASSERT_EQ(runTool({bin + "/get", "-p", "-r1.2.1.1", "s.f"}, dir, &out), 0);
    EXPECT_EQ(out, "line 1\nbranch\n");
    ASSERT_EQ(runTool({bin + "/get", "-p", "s.f"}, dir, &out), 0);
    EXPECT_EQ(out, "line 1\nline 2\n") << "the trunk after 1.2 is gone";

    // A changed byte breaks the checksum: refused, the file as it was.
    std::string damaged = whole;
    damaged[damaged.size() - 3] ^= 1;
    std::ofstream(sfile, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(runTool({sclean, "s.f", "1.1"}, dir, &out), 1);
    EXPECT_EQ(slurp(sfile), damaged);
}

// An archive holding bytes of 0x80 and above (text in an 8-bit character
// set) states its sum as CSSC counts them, or as an unsigned-char machine
// does: it is cleaned, and the cleaned archive states the sum CSSC checks,
// also when no delta had to go.
TEST_F(FileMigrate, ScleanTakesAndWritesTheChecksumOfEightBitText) {
    std::string dir = family.dir + "/sccs", bin = kCssc, sclean = std::string(TAVO_BIN_DIR) + "/sclean", out;
    fs::create_directories(dir);
    std::ofstream(dir + "/f", std::ios::binary) << "caf\xe9\n";
    ASSERT_EQ(runTool({bin + "/admin", "-if", "s.f"}, dir, &out), 0) << out;
    fs::remove(dir + "/f");
    ASSERT_EQ(runTool({bin + "/get", "-e", "s.f"}, dir, &out), 0) << out;
    std::ofstream(dir + "/f", std::ios::binary | std::ios::trunc) << "caf\xe9\nd\xe9j\xe0\n";
    ASSERT_EQ(runTool({bin + "/delta", "-yd\xe9j\xe0", "s.f"}, dir, &out), 0) << out;

    std::string bytes = slurp(dir + "/s.f");
    unsigned sum = 0;
    for (size_t at = bytes.find('\n') + 1; at < bytes.size(); at++) sum += static_cast<unsigned char>(bytes[at]);
    char stated[8];
    snprintf(stated, sizeof stated, "%05u", sum & 0xffff);
    bytes.replace(2, 5, stated);
    std::ofstream(dir + "/s.f", std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_NE(runTool({bin + "/val", "s.f"}, dir, &out), 0) << "CSSC checks the signed sum";
    ASSERT_EQ(runTool({sclean, "s.f", "-"}, dir, &out), 0) << out;
    EXPECT_EQ(runTool({bin + "/val", "s.f"}, dir, &out), 0) << out;

    ASSERT_EQ(runTool({sclean, "s.f", "1.1"}, dir, &out), 0) << out;
    EXPECT_EQ(runTool({bin + "/val", "s.f"}, dir, &out), 0) << out;
    ASSERT_EQ(runTool({bin + "/get", "-p", "s.f"}, dir, &out), 0);
    EXPECT_EQ(out, "caf\xe9\n");
}


// --- Kept archive changes whose worker dies at the commit ------------------

// A stand-in for the default file system of SQLite in a worker that is to
// die at its commit: the real one, but once the archive is changed (armed()
// says so), the process kills itself at the first write of the WAL (the
// commit never lands) or in the sync of the WAL after its commit frame was
// written (the commit is in the WAL, but no reader sees it: the wal-index
// was not updated yet).
struct WalDeath {
    enum Point { AT_FIRST_WRITE, IN_COMMIT_SYNC } point;
    std::function<bool()> armed;
    sqlite3_vfs *real;
    sqlite3_vfs vfs;
    sqlite3_io_methods methods;              // the WAL's, with the two below
    const sqlite3_io_methods *realMethods;   // the WAL's own (no shared memory)
    sqlite3_file *wal;
    bool commitWritten;
} walDeath;

// True once the change of the archive was made.
bool walDeathArmed() { return walDeath.armed(); }

// A write of the WAL: dies at the first, or notes a commit frame's header.
int walDeathWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
    if (f == walDeath.wal && walDeathArmed()) {
        if (walDeath.point == WalDeath::AT_FIRST_WRITE) raise(SIGKILL);
        const auto *b = static_cast<const unsigned char *>(data);
        if (amount == 24 && (b[4] | b[5] | b[6] | b[7]) != 0) walDeath.commitWritten = true;
    }
    return walDeath.realMethods->xWrite(f, data, amount, offset);
}

// A sync of the WAL: dies once a commit frame was written.
int walDeathSync(sqlite3_file *f, int flags) {
    if (f == walDeath.wal && walDeath.commitWritten && walDeathArmed()) raise(SIGKILL);
    return walDeath.realMethods->xSync(f, flags);
}

// Opens a file through the real one; the WAL gets the two methods above.
int walDeathOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
    int rc = walDeath.real->xOpen(walDeath.real, name, f, flags, outFlags);
    if (rc != SQLITE_OK || f->pMethods == nullptr || !(flags & SQLITE_OPEN_WAL)) return rc;
    walDeath.realMethods = f->pMethods;
    walDeath.methods = *f->pMethods;
    walDeath.methods.xWrite = walDeathWrite;
    walDeath.methods.xSync = walDeathSync;
    f->pMethods = &walDeath.methods;
    walDeath.wal = f;
    return rc;
}

// Makes the stand-in SQLite's default (in a child about to open its own
// session).
void dieAtTheCommit(WalDeath::Point point, const std::function<bool()> &armed) {
    walDeath.point = point;
    walDeath.armed = armed;
    walDeath.real = sqlite3_vfs_find(nullptr);
    walDeath.vfs = *walDeath.real;
    walDeath.vfs.zName = "walDeath";
    walDeath.vfs.xOpen = walDeathOpen;
    sqlite3_vfs_register(&walDeath.vfs, 1);
}

class KeptCommit : public FileTx {
  protected:
    void SetUp() override {
        FileTx::SetUp();
        if (HasFatalFailure()) return;
        vcKeepSetJudge(fileKeepJudge);
        makeRelease("r1", "none");
        ASSERT_EQ(create("a.c", "r1", "one\n"), 0) << msg;
        fileId = count("SELECT MAX(ID) FROM FILES");
        FileRecord f{};
        dbgFileGetById(&f, fileId);
        archive = archiveOf(fileId);
        EXPECT_EQ(dbCommit(), 0);
    }
    // The count that sql reads, its read ended as the request frame ends it
    // (a read in write mode holds the write lock).
    int count(const char *sql) {
        int n = countRows(sql);
        EXPECT_EQ(dbCommit(), 0);
        return n;
    }
    // Runs tx in a child with a session of its own that dies at point of
    // its commit once armed() says that the archive was changed; true when
    // it died so.
    bool diesAtTheCommit(WalDeath::Point point, const std::function<bool()> &armed,
                         const std::function<int(char *)> &tx) {
        EXPECT_EQ(dbCommit(), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dieAtTheCommit(point, armed);
            if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0) _exit(3);
            run(tx);
            _exit(4);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The SIDs of the deltas of the archive.
    std::set<std::string> deltas() {
        std::set<std::string> sids;
        std::istringstream in(slurp(archive));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("\x01" "d D ", 0) == 0) sids.insert(line.substr(5, line.find(' ', 5) - 5));
        }
        return sids;
    }
    // The current text of a.c as the extraction writes it, or its refusal.
    std::string extract() {
        std::string out = family.dir + "/extracted";
        fs::remove(out);
        char mode[FILE_MODE_SIZE] = "";
        int rc = run([&](char *m) { return txFileExtract("a.c", out.c_str(), "r1", 0, "", mode, m); });
        return rc == 0 ? slurp(out) : "refused: " + std::string(msg);
    }
    bool lockFileThere() {
        return fs::exists(archive.substr(0, archive.rfind("/s.")) + "/p." + archive.substr(archive.rfind("/s.") + 3));
    }
    int fileId = 0;
    std::string archive;
};

// A check-in whose worker dies in the sync of the WAL at its commit: the
// commit is in the WAL, but no reader sees it.  A colleague's read settles
// the change (not committed: the archive is put back), then every process
// of the family dies too.  The recovery of the next session must not bring
// the commit back: the database and the archive stay at 1.1.
TEST_F(KeptCommit, ACommitThatNoReaderSawStaysUndoneAfterEveryProcessDied) {
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    std::string up = upload("one\ntwo\n");
    dbExit();  // from here on only the children below hold sessions
    int ready[2], go[2], said[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(said), 0);
    pid_t colleague = fork();
    if (colleague == 0) {
        // Open before the check-in dies, as a busy family's other workers are.
        char c = dbInitAt(family.home.c_str(), family.name.c_str()) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
        std::string text = extract();
        if (write(said[1], text.data(), text.size()) < 0) _exit(2);
        close(said[1]);
        raise(SIGKILL);  // killed with every other process: no clean close
    }
    close(said[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto twoDeltas = [&] { return deltas().count("1.2") == 1; };
    EXPECT_TRUE(diesAtTheCommit(WalDeath::IN_COMMIT_SYNC, twoDeltas, [&](char *m) {
        return txFileCheckIn("a.c", up.c_str(), "r1", 0, "", nullptr, 0, 0, 0, m);
    })) << "the check-in did not die at its commit";
    EXPECT_EQ(deltas(), (std::set<std::string>{"1.1", "1.2"})) << "the delta was made";
    ASSERT_EQ(write(go[1], "x", 1), 1);
    std::string text;
    char block[4096];
    for (ssize_t n; (n = read(said[0], block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(n));
    int status = 0;
    waitpid(colleague, &status, 0);
    EXPECT_EQ(text, "one\n") << "the colleague read the committed version";
    EXPECT_EQ(deltas(), std::set<std::string>{"1.1"}) << "the change was put back";

    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);  // the first session: WAL recovery
    EXPECT_EQ(count("SELECT COUNT(*) FROM VERSIONS WHERE SID = '1.2'"), 0) << "the commit came back";
    EXPECT_EQ(count("SELECT COUNT(*) FROM FILESOUT"), 1) << "still checked out";
    EXPECT_EQ(deltas(), std::set<std::string>{"1.1"});
    ASSERT_EQ(checkIn("a.c", "r1", "one\nthree\n"), 0) << msg;
    EXPECT_EQ(extract(), "one\nthree\n");
}

// The changes of the edit locks and of a delta by a worker that dies
// before its commit (as one whose commit fails on a full disk does): the
// next use of the archive, whatever it is, finds it as the committed
// database says.  A check-out or lock leaves no lock that no check-out row
// knows (it goes through again); an unlock leaves the check-out its lock
// (the check-in goes through); an undo leaves the delta that the database
// still names (the extraction, which comes first, reads it).
TEST_F(KeptCommit, AChangeOfTheArchiveWithoutItsCommitIsSettledByItsNextUse) {
    for (int lockOnly : {0, 1}) {
        SCOPED_TRACE(lockOnly ? "lock" : "check-out");
        std::string out = family.dir + "/copy";
        EXPECT_TRUE(diesAtTheCommit(WalDeath::AT_FIRST_WRITE, [&] { return lockFileThere(); }, [&](char *m) {
            char mode[FILE_MODE_SIZE] = "";
            return txFileCheckOut("a.c", out.c_str(), "r1", 0, lockOnly, mode, m);
        }));
        EXPECT_TRUE(lockFileThere()) << "the edit lock was taken";
        EXPECT_EQ(count("SELECT COUNT(*) FROM FILESOUT"), 0);
        ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
        ASSERT_EQ(run([&](char *m) { return txFileUnlock("a.c", "r1", m); }), 0) << msg;
    }
    ASSERT_EQ(checkOut("a.c", "r1"), 0) << msg;
    EXPECT_TRUE(diesAtTheCommit(WalDeath::AT_FIRST_WRITE, [&] { return !lockFileThere(); },
                                [&](char *m) { return txFileUnlock("a.c", "r1", m); }));
    EXPECT_FALSE(lockFileThere()) << "the edit lock was released";
    EXPECT_EQ(count("SELECT COUNT(*) FROM FILESOUT"), 1);
    ASSERT_EQ(checkIn("a.c", "r1", "one\ntwo\n"), 0) << msg;
    EXPECT_TRUE(diesAtTheCommit(WalDeath::AT_FIRST_WRITE, [&] { return deltas().count("1.2") == 0; },
                                [&](char *m) { return txFileUndo("a.c", "r1", 0, 0, 0, m); }));
    EXPECT_EQ(deltas(), std::set<std::string>{"1.1"}) << "the delta was removed";
    EXPECT_EQ(extract(), "one\ntwo\n");
    EXPECT_EQ(deltas(), (std::set<std::string>{"1.1", "1.2"}));
    ASSERT_EQ(run([&](char *m) { return txFileUndo("a.c", "r1", 0, 0, 0, m); }), 0) << msg;
    EXPECT_EQ(extract(), "one\n");
}

}  // namespace

namespace {

// The statement steps of SQLite's machine that run() makes: every statement
// that finishes while it runs is read (and its counter reset) by a profile
// callback, and every statement still running at its end is read then, so
// a report's statement that is finalized counts as well.  A measure of the
// rows the calls visit that does not depend on the machine's speed.
long statementSteps(const std::function<void()> &run) {
    sqlite3 *db = dbHandle();
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    static long total;
    total = 0;
    sqlite3_trace_v2(
        db, SQLITE_TRACE_PROFILE,
        [](unsigned, void *, void *stmt, void *) {
            total += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
            return 0;
        },
        nullptr);
    run();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        total += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    return total;
}

// Fills the release of id releaseId with n more files copied in SQL from
// the rows of the file of id from, committed (paths <top>d/s<i>.c for the
// first half, <top>e<i/100>/s<i>.c for the rest), the sequences advanced
// past the new ids.
void seedFiles(int from, int releaseId, int n, const std::string &top = "") {
    std::string f = std::to_string(from), k = std::to_string(n), r = std::to_string(releaseId);
    std::string sql =
        "BEGIN IMMEDIATE;"
        "CREATE TEMP TABLE k AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + k +
        ") SELECT i, (SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general') + 3 * i - 2 AS pid,"
        " (SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='source') + i AS sid FROM c;"
        "INSERT INTO PATH (ID, NAME) SELECT pid, CASE WHEN i <= " + k + " / 2 THEN printf('" + top + "d/s%d.c', i)"
        " ELSE printf('" + top + "e%d/s%d.c', i / 100, i) END FROM k;"
        "INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, RAWLINES, CODELINES, COMMENTLINES, REMARKS,"
        " CHANGEDATE, SID, VERSIZE) SELECT k.pid + 1, 0, k.sid, v.USERID, v.RAWLINES, v.CODELINES,"
        " v.COMMENTLINES, v.REMARKS, v.CHANGEDATE, v.SID, v.VERSIZE FROM k, FILES f JOIN VERSIONS v ON"
        " v.ID = f.NUVERSIONID WHERE f.ID = " + f + ";"
        "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE,"
        " LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) SELECT k.pid + 2, f.COMPID, k.sid, k.pid, k.pid,"
        " k.pid + 1, k.pid + 1, f.LASTUPDATE, f.LASTUPDATE, f.LASTUPDATE, printf('s%d.c', k.i), f.TYPE, " + r +
        ", f.FMODE FROM k, FILES f WHERE f.ID = " + f + ";"
        "UPDATE SEQUENCE SET LASTSERIAL = LASTSERIAL + 3 * " + k + " WHERE NAME='general';"
        "UPDATE SEQUENCE SET LASTSERIAL = LASTSERIAL + " + k + " WHERE NAME='source';"
        "DROP TABLE k; COMMIT;";
    char *error = nullptr;
    EXPECT_EQ(dbCommit(), 0);  // the read transaction of the caller's last look
    ASSERT_EQ(sqlite3_exec(dbHandle(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

}  // namespace

// Runs the first callCount of the file calls a user makes on one file of
// release (under the session's track d1 when tracks is 1) on d/a.c, then on d/b.c after 3,000
// more files came into the release and 3,000 into r2, and expects each call
// to cost about the same statement steps both times.  The release holds d/a.c and d/b.c;
// r2 is a release without tracking to link into.
class FileCallCost : public FileTx {
  protected:
    void expectFlat(const char *release, int tracks, size_t callCount) {
        catchView();
        std::string out = family.dir + "/copy";
        struct Call {
            const char *name;
            std::function<int(const char *, char *)> tx;  // on the path, with the message buffer
        };
        auto renamed = [](const char *p) { return std::string(p).substr(0, strlen(p) - 2) + ".n"; };
        char mode[FILE_MODE_SIZE] = "";
        const Call calls[] = {
            {"check-out", [&](const char *p, char *m) { return txFileCheckOut(p, out.c_str(), release, 0, 0, mode, m); }},
            {"unlock", [&](const char *p, char *m) { return txFileUnlock(p, release, m); }},
            {"lock", [&](const char *p, char *m) { return txFileCheckOut(p, out.c_str(), release, 0, 1, mode, m); }},
            {"check-in", [&](const char *p, char *m) {
                 std::string up = upload("one\ntwo\n");
                 return txFileCheckIn(p, up.c_str(), release, 0, "", nullptr, tracks, 0, 0, m);
             }},
            {"extract", [&](const char *p, char *m) {
                 fs::remove(out);
                 return txFileExtract(p, out.c_str(), release, 0, "", mode, m);
             }},
            {"view", [&](const char *p, char *m) { return txFileView(p, release, 0, m); }},
            {"history", [&](const char *p, char *m) { return txFileView(p, release, 3, m); }},
            {"resolve", [&](const char *p, char *m) { return txFileResolve(strrchr(p, '/') + 1, release, 1, m); }},
            {"modify", [&](const char *p, char *m) { return txFileModify(p, release, nullptr, "755", nullptr, nullptr, m); }},
            {"undo", [&](const char *p, char *m) { return txFileUndo(p, release, 0, tracks, 0, m); }},
            {"rename", [&](const char *p, char *m) { return txFileRename(p, release, renamed(p).c_str(), 0, tracks, 0, m); }},
            {"link", [&](const char *p, char *m) { return txFileLink(renamed(p).c_str(), release, "r2", nullptr, 0, m); }},
            {"delete", [&](const char *p, char *m) { return txFileDelete(renamed(p).c_str(), release, 0, tracks, 0, m); }},
            {"destroy", [&](const char *p, char *m) { return txFileDestroy(renamed(p).c_str(), "r2", m); }},
        };
        ASSERT_LE(callCount, std::size(calls));
        auto stepsOf = [&](const char *path) {
            std::vector<long> steps;
            for (const Call &c : std::vector<Call>(calls, calls + callCount)) {
                if (tracks) run([&](char *m) { return txFileTrackAdd(0, release, "d1", m); });
                int rc = -1;
                steps.push_back(statementSteps([&] { rc = run([&](char *m) { return c.tx(path, m); }); }));
                EXPECT_EQ(rc, 0) << c.name << " " << path << ": " << msg;
                viewText();
            }
            return steps;
        };
        std::vector<long> small = stepsOf("d/a.c");
        int from = countRows("SELECT f.ID FROM FILES f JOIN PATH p ON p.ID = f.PATHID WHERE p.NAME = 'd/b.c'");
        std::string id = "SELECT ID FROM RELEASES WHERE NAME = '" + std::string(release) + "'";
        seedFiles(from, countRows(id.c_str()), 3000);
        // The release linked into grows too: the link looks for the file's
        // source and its path there.
        seedFiles(from, countRows("SELECT ID FROM RELEASES WHERE NAME = 'r2'"), 3000, "r2");
        std::string inRelease = "SELECT COUNT(*) FROM FILES f JOIN RELEASES r ON r.ID = f.RELEASEID WHERE r.NAME = '" +
                                std::string(release) + "'";
        ASSERT_EQ(countRows(inRelease.c_str()), 3002);
        std::vector<long> large = stepsOf("d/b.c");
        for (size_t i = 0; i < callCount; i++)
            EXPECT_LT(large[i], 2 * small[i] + 200)
                << calls[i].name << ", 3,000 more files: " << small[i] << " steps, then " << large[i];
    }
};

TEST_F(FileCallCost, EveryCallOnAFileCostsTheSameWhateverTheReleaseHolds) {
    makeRelease("r1", "none");
    makeRelease("r2", "none");
    ASSERT_EQ(create("d/a.c", "r1", "one\n"), 0) << msg;
    ASSERT_EQ(create("d/b.c", "r1", "one\n"), 0) << msg;
    expectFlat("r1", 0, 14);
}

TEST_F(FileCallCost, UnderTrackingToo) {
    makeRelease("r3", "track");
    makeRelease("r2", "none");
    makeTrack(9000, "d1", "r3", "fix");
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r3", "d1", m); }), 0) << msg;
    ASSERT_EQ(create("d/a.c", "r3", "one\n", 1), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txFileTrackAdd(0, "r3", "d1", m); }), 0) << msg;
    ASSERT_EQ(create("d/b.c", "r3", "one\n", 1), 0) << msg;
    expectFlat("r3", 1, 10);  // up to the undo: the rest wait for the creation's commit
}
