// The family checker (familycheck.h) against a real family: whole after
// ordinary commands, and each kind of fault planted by hand (in the
// database, an archive, its locks, the binary store, vc/.intent, the home
// and the system's temporary directories) is seen with its own line, and no
// longer once it is taken away again.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "family.h"
#include "familycheck.h"
#include "hostilerun.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

// A release r1 holding a text file a.c checked out, a text file b.c and a
// binary file logo.bin of three versions.
class FamilyCheck : public HostileShell {
  protected:
    void SetUp() override {
        HostileShell::SetUp();
        // ASSERT_ and a skip in the base SetUp leave only that function, so its outcome has to be
        // asked for here. Without this the commands below would run with no tavod or an empty dir.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(sh("Release -create r1 -component root -process none").status, 0);
        write("a.c", "a\n");
        write("b.c", "b\n");
        Shell s = run("File -create a.c b.c -release r1 -component root");
        ASSERT_EQ(s.status, 0) << s.err;
        for (int i = 0; i < 3; i++) {
            // Versions alike but for a few bytes, so that the store keeps
            // the older ones as deltas.
            std::string bytes;
            // The pattern is rebuilt for each round, and only the 50 bytes from 1000 * i differ
            // from it: 0 to 49 hold 1 in version 1.1, 1000 to 1049 hold 2 in 1.2, and 2000 to 2049
            // hold 3 in 1.3. Two versions thus differ in at most 100 of 40000 bytes. The size
            // stays 40000 throughout, which the case of the copy of another size expects in its
            // row.
            for (int j = 0; j < 40000; j++) bytes += static_cast<char>((j * 7) % 251);
            for (int j = 0; j < 50; j++) bytes[1000 * i + j] = static_cast<char>(i + 1);
            write("logo.bin", bytes);
            if (i == 0) {
                s = run("File -create logo.bin -release r1 -component root -binary");
            } else {
                ASSERT_EQ(run("File -checkout logo.bin -release r1").status, 0);
                // The check-out has just put the stored version over logo.bin, so the new bytes
                // must be written again or the check-in would send the old ones.
                write("logo.bin", bytes);
                s = run("File -checkin logo.bin -release r1 -remarks r");
            }
            ASSERT_EQ(s.status, 0) << s.err;
        }
        // This stays checked out on purpose: it gives a.c its p. lock file and the one row of
        // FILESOUT, with new SID 1.2. The cases about locks and check-outs depend on both, and
        // their UPDATE has no WHERE because there is no second row.
        s = run("File -checkout a.c -release r1");
        ASSERT_EQ(s.status, 0) << s.err;
        for (const char *name : {"a.c", "b.c", "logo.bin"}) {
            sources[name] = one("SELECT f.SOURCEID FROM FILES f JOIN PATH p ON p.ID = f.NUPATHID WHERE p.NAME = '" +
                                std::string(name) + "';");
            // one() gives "" when the query finds no row, and archive() would pad that to 000000
            // and quietly name a path that belongs to no source.
            ASSERT_FALSE(sources[name].empty()) << name;
        }
    }
    // The archive path of a source below the home ("s." text, "b." binary).
    std::string archive(const std::string &name, const char *prefix = "s.") {
        // The id is padded to at least six digits; the first four become directories and the rest
        // the file name. Source 12 becomes 000012 and so vc/0/0/0/0/s.12, while 1234567 needs no
        // padding and gives vc/1/2/3/4/s.567.
        std::string d = sources[name];
        while (d.size() < 6) d = "0" + d;
        return family.home + "/vc/" + d.substr(0, 1) + "/" + d.substr(1, 1) + "/" + d.substr(2, 1) + "/" +
               d.substr(3, 1) + "/" + prefix + d.substr(4);
    }
    // The file beside an archive file with another prefix ("p." its locks).
    static std::string beside(const std::string &archive, const char *prefix) {
        size_t slash = archive.rfind('/');
        // Skips exactly two characters after the slash, so it holds only for prefixes of one
        // letter and a dot: s.12 with "p." becomes p.12 in the same directory.
        return archive.substr(0, slash + 1) + prefix + archive.substr(slash + 3);
    }
    // A file of the family's account with the text given.
    void plantFile(const std::string &path, const std::string &text = "x\n") {
        std::ofstream(path, std::ios::binary) << text;
        // The stream creates the file under the test's own account, hence the chown. A failed
        // ASSERT_ ends only this helper, not the test that called it.
        ASSERT_EQ(chown(path.c_str(), family.uid, family.gid), 0) << path;
    }
    // Source ids as decimal text, by the name of the file; SetUp fills it. They are kept as text
    // because they go straight into SQL, paths and expected lines.
    std::map<std::string, std::string> sources;
};

TEST_F(FamilyCheck, SeesEachKindOfFaultPlantedAndNoneAfterItGoes) {
    // The baseline for all that follows: if the family already had a fault, a line found later
    // could not be put down to the planted one.
    ASSERT_EQ(familyCheck(family), "") << "a family after ordinary commands is whole";
    std::string vc = family.home + "/vc";
    // For the binary file the path is a directory, not a file: it holds the newest version whole
    // as 1.3 and the older ones as deltas such as 1.3d, which is needed to get 1.2 back.
    std::string a = archive("a.c"), b = archive("b.c"), bin = archive("logo.bin", "b.");
    std::string aDir = a.substr(0, a.rfind('/'));
    // One fault and its undoing. All cases run in turn on the same family, so remove must restore
    // exactly what plant changed, or the cases after it fail too.
    struct Case {
        const char *what;
        std::function<void()> plant, remove;
        std::string line;        // a part of the line that the checker must give
        bool keepsAllowed = false;
    };
    auto sql = [&](const std::string &s) { ASSERT_EQ(familySql(family, s), 0) << s; };
    // A rename keeps the file's owner, mode and links, so moving it back restores the very same
    // file. It works only within one file system, which is why files are set aside in the family's
    // home and not in /tmp; on failure it throws.
    auto move = [&](const std::string &from, const std::string &to) { fs::rename(from, to); };
    // The expected lines follow from SetUp. For example b.c has the single delta 1.1, so an added
    // row 1.2 must give "deltas {1.1} rows {1.1 1.2}". The line for the intent record 5 ends in a
    // newline so that a longer name such as 5.keep cannot satisfy it. The lambdas hold the locals
    // above by reference and must not outlive this test.
    std::vector<Case> cases = {
        {"a version row too many",
         [&] { sql("INSERT INTO VERSIONS (ID, SOURCEID, SID) VALUES (999999, " + sources["b.c"] + ", '1.2');"); },
         [&] { sql("DELETE FROM VERSIONS WHERE ID = 999999;"); },
         "archive and versions differ: source " + sources["b.c"] + " deltas {1.1} rows {1.1 1.2}"},
        {"a version row of no file",
         [&] { sql("INSERT INTO VERSIONS (ID, SOURCEID, SID) VALUES (999998, 888888, '1.1');"); },
         [&] { sql("DELETE FROM VERSIONS WHERE ID = 999998;"); }, "version row of no file: source 888888"},
        {"a file without its archive", [&] { move(b, family.home + "/b.away"); },
         [&] { move(family.home + "/b.away", b); }, "file without archive: source " + sources["b.c"]},
        {"an archive of no file", [&] { fs::copy_file(b, aDir + "/s.77"); }, [&] { fs::remove(aDir + "/s.77"); },
         "archive of no file: source"},
        {"an unreadable archive", [&] { move(b, b + ".k"); plantFile(b, "no sccs\n"); },
         [&] { move(b + ".k", b); }, "archive unreadable: vc/"},
        {"a lock without its check-out",
         [&] { plantFile(beside(b, "p."), "1.1 1.2 someone 25/01/01 10:00:00\n"); },
         [&] { fs::remove(beside(b, "p.")); },
         "locks and check-outs differ: source " + sources["b.c"] + " locks {1.2} check-outs {}"},
        {"a check-out without its lock", [&] { move(beside(a, "p."), family.home + "/p.away"); },
         [&] { move(family.home + "/p.away", beside(a, "p.")); },
         "locks and check-outs differ: source " + sources["a.c"] + " locks {} check-outs {1.2}"},
        {"a check-out of another new SID", [&] { sql("UPDATE FILESOUT SET NEWSID = '1.3';"); },
         [&] { sql("UPDATE FILESOUT SET NEWSID = '1.2';"); }, "check-outs {1.3}"},
        {"a check-out of no file", [&] { sql("INSERT INTO FILESOUT (FILEID, NEWSID) VALUES (777777, '1.2');"); },
         [&] { sql("DELETE FROM FILESOUT WHERE FILEID = 777777;"); }, "check-out of no file: -|777777"},
        {"a lost binary delta", [&] { move(bin + "/1.3d", family.home + "/d.away"); },
         [&] { move(family.home + "/d.away", bin + "/1.3d"); },
         "binary version does not extract: source " + sources["logo.bin"] + " SID 1.2"},
        {"a binary copy of another size",
         [&] { move(bin + "/1.3", family.home + "/c.away"); plantFile(bin + "/1.3", "short"); },
         [&] { move(family.home + "/c.away", bin + "/1.3"); },
         "binary version has 5 bytes, its row 40000: source " + sources["logo.bin"] + " SID 1.3"},
        {"a binary copy of no version", [&] { plantFile(bin + "/1.4"); }, [&] { fs::remove(bin + "/1.4"); },
         "binary store holds 1.4 of no version"},
        {"a lost binary full copy", [&] { move(bin + "/1.3", family.home + "/c.away"); },
         [&] { move(family.home + "/c.away", bin + "/1.3"); }, "binary store lacks the full copy of 1.3"},
        {"a keep", [&] { fs::create_directories(vc + "/.intent/5.keep"); },
         [&] { fs::remove_all(vc + "/.intent/5.keep"); }, "left in vc/.intent: 5.keep"},
        {"an intent record", [&] { plantFile(vc + "/.intent/5"); }, [&] { fs::remove(vc + "/.intent/5"); },
         "left in vc/.intent: 5\n"},
        {"a record set aside, keeps allowed", [&] { plantFile(vc + "/.intent/5.bad.1"); },
         [&] { fs::remove(vc + "/.intent/5.bad.1"); }, "left in vc/.intent: 5.bad.1", true},
        {"an archive with a second link", [&] { fs::create_hard_link(b, family.home + "/b.link"); },
         [&] { fs::remove(family.home + "/b.link"); }, "second link to " + b.substr(vc.size() + 1)},
        {"a lock file with a second link", [&] { fs::create_hard_link(beside(a, "p."), family.home + "/p.link"); },
         [&] { fs::remove(family.home + "/p.link"); }, "second link to " + beside(a, "p.").substr(vc.size() + 1)},
        {"an SCCS lock file", [&] { plantFile(beside(a, "z.")); },
         [&] { fs::remove(beside(a, "z.")); }, "stray file in vc: "},
        {"a new archive half written", [&] { plantFile(beside(a, "x.")); },
         [&] { fs::remove(beside(a, "x.")); }, "stray file in vc: "},
        {"a temporary file beside an archive", [&] { plantFile(aDir + "/bQ7xZ2a"); },
         [&] { fs::remove(aDir + "/bQ7xZ2a"); }, "stray file in vc: " + aDir.substr(vc.size() + 1) + "/bQ7xZ2a"},
        {"a temporary file in a binary directory", [&] { plantFile(bin + "/.tavoAb12Cd"); },
         [&] { fs::remove(bin + "/.tavoAb12Cd"); }, "/.tavoAb12Cd"},
        {"a putting back cut short", [&] { plantFile(aDir + "/.restore.s.9"); },
         [&] { fs::remove(aDir + "/.restore.s.9"); }, "stray file in vc: "},
        {"a level map being written", [&] { plantFile(family.home + "/maps/.l1.Xy12ab"); },
         [&] { fs::remove(family.home + "/maps/.l1.Xy12ab"); }, "temporary file left in the home: maps/.l1.Xy12ab"},
        {"a notification being written", [&] { plantFile(family.home + "/queue/t.Xy12ab"); },
         [&] { fs::remove(family.home + "/queue/t.Xy12ab"); }, "temporary file left in the home: queue/t.Xy12ab"},
        {"a replaced file's temporary", [&] { plantFile(family.home + "/config/.userExits.77.tmp"); },
         [&] { fs::remove(family.home + "/config/.userExits.77.tmp"); },
         "temporary file left in the home: config/.userExits.77.tmp"},
        {"a restore's staging directory", [&] { fs::create_directory(family.home + "/.TAVOrestore.stage.Ab12Cd"); },
         [&] { fs::remove(family.home + "/.TAVOrestore.stage.Ab12Cd"); },
         "temporary file left in the home: .TAVOrestore.stage.Ab12Cd"},
        {"a transfer directory", [&] {
             fs::create_directory("/var/tmp/tavoQq12ab");
             // The directory is made by the test's account; it has to belong to the family's uid
             // to count as the family's in a directory shared by the whole machine.
             ASSERT_EQ(chown("/var/tmp/tavoQq12ab", family.uid, family.gid), 0);
         },
         [&] { fs::remove("/var/tmp/tavoQq12ab"); }, "temporary file of the family left: /var/tmp/tavoQq12ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FamilyCheckOptions o;
        // Set only for the record set aside: 5.bad.1 must be reported even where keeps and plain
        // records are tolerated.
        o.keepsAllowed = c.keepsAllowed;
        c.plant();
        std::string faults = familyCheck(family, o);
        // Only a part of the report is looked for, since one fault may be reported in more than
        // one line. EXPECT_ rather than ASSERT_ lets the loop reach remove, so a miss here does
        // not spoil the next case.
        EXPECT_NE(faults.find(c.line), std::string::npos) << "wanted: " << c.line << "\ngot: " << faults;
        c.remove();
        // Checked with the default options, the strict ones, whatever the case allowed.
        EXPECT_EQ(familyCheck(family), "");
    }
    // A published notification's random name may spell a temporary's mark.
    plantFile(family.home + "/queue/i.newc3K");
    EXPECT_EQ(familyCheck(family), "") << "a published notification is no temporary file";
    fs::remove(family.home + "/queue/i.newc3K");

    // The machine's /tmp is shared: a file of the uid from before the
    // family's account was made is one of an account that had the uid
    // before, not the family's.
    {
        std::string old = "/tmp/tavoqOld12ab";
        plantFile(old);
        ASSERT_EQ(chown(old.c_str(), family.uid, family.gid), 0);
        TestFamily later = family;
        // Read after the file was planted, so for this copy of the family the file is older than
        // the account. The unchanged family was made before the file, and the same file must count
        // against it.
        clock_gettime(CLOCK_REALTIME, &later.made);
        EXPECT_EQ(familyCheck(later), "");
        EXPECT_NE(familyCheck(family).find("temporary file of the family left: " + old), std::string::npos);
        fs::remove(old);
    }

    // Keeps and records before a settle, when allowed.
    fs::create_directories(vc + "/.intent/5.keep");
    fs::create_directories(vc + "/.intent/6.keep.drop");
    plantFile(vc + "/.intent/5");
    plantFile(vc + "/.intent/5.new");
    FamilyCheckOptions allowed;
    allowed.keepsAllowed = true;
    EXPECT_EQ(familyCheck(family, allowed), "");
    // One line for each of the four entries: 5.keep, 6.keep.drop, 5 and 5.new. The check before it
    // accepted all of them.
    EXPECT_EQ(hostile::lines(familyCheck(family)).size(), 4u) << familyCheck(family);
    fs::remove_all(vc + "/.intent");

    // A database whose index no longer matches its table.
    sql("CREATE TABLE ZZCHECK (A, B); INSERT INTO ZZCHECK VALUES (1, 2), (3, 4); CREATE INDEX ZZI ON ZZCHECK (A);"
        " PRAGMA writable_schema = ON;"
        " UPDATE sqlite_schema SET sql = 'CREATE INDEX ZZI ON ZZCHECK (B)' WHERE name = 'ZZI';");
    // The index was filled from column A, with 1 and 3, but its edited definition now names B,
    // which holds 2 and 4, so its entries no longer fit the rows. Nothing undoes this damage, so
    // it has to stay the last step of the test.
    std::string faults = familyCheck(family);
    EXPECT_NE(faults.find("database integrity: "), std::string::npos) << faults;
}


// Every version of every file is extracted and held to the copy that an
// earlier check took: a text version whose delta now says something else
// (its archive's checksum made to match), a binary full copy changed in
// place at the same size, and an archive whose checksum no longer matches
// are each seen; once put back, nothing is.
TEST_F(FamilyCheck, EveryVersionIsExtractedAndHeldToTheCopyTakenBefore) {
    FamilyVersions before;
    FamilyCheckOptions taking;
    // Handed over empty, the structure is filled by the check with the bytes of every version;
    // handed over filled, it is what the versions are compared with.
    taking.versions = &before;
    ASSERT_EQ(familyCheck(family, taking), "");
    // The bytes are keyed by the numeric source id and then by SID. A missing key would yield an
    // empty string here, so the comparison also proves that the version was taken.
    ASSERT_EQ(before.bytes[std::stol(sources["b.c"])]["1.1"], "b\n");
    ASSERT_EQ(before.bytes[std::stol(sources["logo.bin"])].size(), 3u);
    std::string b = archive("b.c"), bin = archive("logo.bin", "b.");
    auto text = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    // Writes an SCCS file's text with its header's checksum made right.
    auto sccs = [](const std::string &path, std::string t) {
        size_t body = t.find('\n') + 1;
        unsigned sum = 0;
        // SCCS sums the bytes after the first line, modulo 65536. The cast matters where char is
        // signed: bytes from 0x80 up would otherwise be subtracted.
        for (size_t k = body; k < t.size(); k++) sum += static_cast<unsigned char>(t[k]);
        char head[16];
        snprintf(head, sizeof head, "\001h%05u", sum & 0xffff);
        // Replaces the header line but not its newline. A sum of 65541 is cut to 5 and written as
        // 00005, always five digits.
        t.replace(0, body - 1, head);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << t;
    };
    // Taken before the first case, as every plant starts from these texts and every remove writes
    // them back.
    const std::string bText = text(b), copyText = text(bin + "/1.3");
    struct Case {
        const char *what;
        std::function<void()> plant, remove;
        std::string line;
    } cases[] = {
        {"a text delta that says something else",
         [&] {
             std::string t = bText;
             // The text lines come last in an SCCS file, so rfind hits the body and not a like
             // line in the header part. One letter is exchanged for another, hence "held 2 bytes,
             // now 2": the length gives nothing away.
             t.replace(t.rfind("\nb\n"), 3, "\nc\n");
             // With the checksum made right the archive extracts without complaint, and only the
             // comparison with the held copy can show the change.
             sccs(b, t);
         },
         [&] { std::ofstream(b, std::ios::binary | std::ios::trunc) << bText; },
         "version changed: source " + sources["b.c"] + " SID 1.1 held 2 bytes, now 2"},
        {"a text archive whose checksum is wrong",
         [&] {
             std::string t = bText;
             t.replace(t.rfind("\nb\n"), 3, "\nc\n");
             // The same change without sccs(): turning b into c raises the sum by one while the
             // header keeps the old value, so the extraction itself must fail.
             std::ofstream(b, std::ios::binary | std::ios::trunc) << t;
         },
         [&] { std::ofstream(b, std::ios::binary | std::ios::trunc) << bText; },
         "text version does not extract: source " + sources["b.c"] + " SID 1.1"},
        {"a binary full copy changed at its size",
         [&] {
             std::string t = copyText;
             // An exclusive or with a mask that is not zero is bound to change the byte: 49, from
             // 7 * 7, becomes 100. The size stays 40000, so the check of the size against the row
             // cannot notice it.
             t[7] = static_cast<char>(t[7] ^ 0x55);
             std::ofstream(bin + "/1.3", std::ios::binary | std::ios::trunc) << t;
         },
         [&] { std::ofstream(bin + "/1.3", std::ios::binary | std::ios::trunc) << copyText; },
         "version changed: source " + sources["logo.bin"] + " SID 1.3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        // The check gets a pointer that it may write through, so each run works on a fresh copy
        // and the baseline stays as it was first taken.
        FamilyVersions held = before;
        FamilyCheckOptions o;
        o.versions = &held;
        std::string faults = familyCheck(family, o);
        EXPECT_NE(faults.find(c.line), std::string::npos) << "wanted: " << c.line << "\ngot: " << faults;
        c.remove();
        // o still points at held, so assigning to it is enough to give the second check the
        // baseline again.
        held = before;
        EXPECT_EQ(familyCheck(family, o), "");
    }
}

}  // namespace
