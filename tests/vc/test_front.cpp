// The front of the version-control layer: archive locations, file types,
// and the operations of the file transactions on real CSSC archives.
#include <climits>
#include <vector>

#include "vcfixture.h"

using namespace vctest;

namespace {

// Counts forks, so a test can tell that no command ran.
int forkCount = 0;
// Installed as osEnv.fork, it counts the call and then really forks, so a command under test still
// runs as usual and forkCount can be compared with 0 afterwards.
pid_t countingFork() {
    forkCount++;
    return fork();
}

// The id is padded to at least six characters; the first four become directories and the rest
// follows the prefix. So 42 is 000042 and gives 0/0/0/0 and 42, 1234567 gives 1/2/3/4 and 567, and
// -5 is -00005, whose sign becomes the first directory. A type without a row of its own, such as
// 8, gets the s. prefix.
TEST(VcLocation, FollowsTheIdDigitsAndTheTypePrefix) {
    const struct {
        long id;
        int type;
        const char *location;
    } cases[] = {
        {42, 0, "0/0/0/0/s.42"},      {42, 1, "0/0/0/0/b.42"},      {1234567, 7, "1/2/3/4/b.567"},
        {1234567, 1, "1/2/3/4/b.567"}, {0, 0, "0/0/0/0/s.00"},       {42, 2, "0/0/0/0/s.42"},
        {42, 3, "0/0/0/0/s.42"},      {42, 4, "0/0/0/0/s.42"},      {42, 5, "0/0/0/0/b.42"},
        {42, 6, "0/0/0/0/s.42"},      {42, 8, "0/0/0/0/s.42"},      {987654, 0, "9/8/7/6/s.54"},
        {100000, 0, "1/0/0/0/s.00"},  {999999, 1, "9/9/9/9/b.99"},  {10, 0, "0/0/0/0/s.10"},
        {9223372036854775807L, 0, "9/2/2/3/s.372036854775807"}, {-5, 0, "-/0/0/0/s.05"},
    };
    for (const auto &c : cases) EXPECT_STREQ(vcLocation(c.id, c.type), c.location) << c.id << " " << c.type;
}

// The location is the text of the printf form "%c/%c/%c/%c/%s%s" over the
// id's "%06ld" digits, for every id: all ids below 1,100,000, both sides of
// every power of ten, the ends of the range and negatives, in every type.
TEST(VcLocation, IsThePrintfFormsTextForEveryId) {
    // The reference result, built independently of vcLocation. A type outside 0 to 7 takes the row
    // of VC_NONE, so the -1, 8 and 100 tried below must give that row's prefix instead of reading
    // past the table.
    auto printed = [](long id, int type) {
        char digits[32], text[64];
        snprintf(digits, sizeof digits, "%06ld", id);
        // Two lookups: the type selects a row of vcFileTypes, and that row's code, not the type
        // itself, selects the prefix.
        const char *prefix = vcPrefix[type >= 0 && type <= 7 ? vcFileTypes[type].code : vcFileTypes[VC_NONE].code];
        snprintf(text, sizeof text, "%c/%c/%c/%c/%s%s", digits[0], digits[1], digits[2], digits[3], prefix,
                 digits + 4);
        return std::string(text);
    };
    std::vector<long> ids;
    for (long id = 0; id < 1100000; id++) ids.push_back(id);
    // The bound keeps power * 10 within a long: with 64 bits the last power is 10^17, and the
    // largest id added is 10^18 - 1. Some ids come in twice, which only repeats a comparison.
    for (long power = 1; power <= LONG_MAX / 10; power *= 10)
        for (long id : {power - 1, power, power + 1, power * 10 - 1, -power, -power + 1, -power - 1}) ids.push_back(id);
    // Negatives change width where the sign uses up the padding: -99999 is exactly six characters
    // and ends in 99, while -100000 is seven and ends in 000. LONG_MIN is listed as itself because
    // it has no positive counterpart to negate.
    for (long id : {LONG_MAX, LONG_MAX - 1, LONG_MIN, LONG_MIN + 1, -1L, -99999L, -100000L, -999999L})
        ids.push_back(id);
    int differ = 0;
    for (long id : ids) {
        for (int type : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 100}) {
            // Ids from 1001 to 1099999 are compared for types 0 and 1 only; the smaller, larger
            // and negative ones go through all eleven types.
            if (id > 1000 && id < 1100000 && type != 0 && type != 1) continue;
            std::string want = printed(id, type);
            // The counter advances only on a mismatch, as && stops before it otherwise. The first
            // ten are reported one by one, and the rest only show in the total checked at the end.
            if (vcLocation(id, type) != want && differ++ < 10) ADD_FAILURE() << id << " " << type << " " << want;
        }
    }
    EXPECT_EQ(differ, 0);
}

// vcFileTypes and vcPrefix both hold the prefixes, so a change to one needs the same change in the
// other.
TEST(VcLocation, TheTypeTableMatchesTheLocationPrefixes) {
    for (const auto &t : vcFileTypes) {
        std::string location = vcLocation(42, t.code);
        // For id 42 the directories 0/0/0/0/ take eight characters, so the two at index 8 are the
        // prefix.
        EXPECT_EQ(location.substr(8, 2), t.prefix) << t.code;
        EXPECT_STREQ(vcPrefix[t.code], t.prefix);
        // A type may be an archive file, a binary directory or neither, but not both.
        EXPECT_FALSE(t.archiveFile && t.binaryDir);
    }
}

// A text source is one archive file inside the digit directories. A binary source has a directory
// of its own there, b.42, which holds the archive s.binary and the full copies named by their SID.
// The directory paths come back without a final slash.
TEST_F(VcHome, PathsLieBelowTheFamilyHome) {
    char dir[VC_PATH_SIZE], file[VC_PATH_SIZE], sidPath[VC_PATH_SIZE];
    vcTextOrPvcsBinaryPath(0, 42, dir, file);
    EXPECT_EQ(std::string(file), home + "/vc/0/0/0/0/s.42");
    EXPECT_EQ(std::string(dir), home + "/vc/0/0/0/0");
    vcSccsBinaryPath(42, "1.3", dir, file, sidPath);
    EXPECT_EQ(std::string(dir), home + "/vc/0/0/0/0/b.42");
    EXPECT_EQ(std::string(file), home + "/vc/0/0/0/0/b.42/s.binary");
    EXPECT_EQ(std::string(sidPath), home + "/vc/0/0/0/0/b.42/1.3");
}

// The accepted cases have two or four numeric parts. One part, five parts, an empty part, letters,
// a trailing blank, a slash and a ten-digit part are all refused, and so is a null pointer. The
// check matters because a SID becomes a file name in a binary directory.
TEST(VcSid, OnlySidSyntaxNamesAFile) {
    const struct {
        const char *sid;
        int valid;
    } cases[] = {{"1.1", 1},   {"1.10", 1}, {"2.1.3.4", 1}, {"1", 0},    {"1..2", 0},   {"../1.1", 0},
                 {"1.1/x", 0}, {"", 0},     {"1.1 ", 0},    {"a.b", 0}, {"1.2.3.4.5", 0}, {".1", 0},
                 {"1.1.", 0},  {"1234567890.1", 0}};
    for (const auto &c : cases) EXPECT_EQ(vcSidIsValid(c.sid), c.valid) << c.sid;
    EXPECT_EQ(vcSidIsValid(nullptr), 0);
}

// For these types each operation reports success without doing anything: no fork, no output file,
// no vc directory and no message. A caller therefore cannot tell from the 0 that a file was
// written.
TEST_F(VcHome, TypesWithoutArchiveFormTouchNothing) {
    OsEnv saved = osEnv;
    osEnv.fork = countingFork;
    forkCount = 0;
    std::string out = path("none.out");
    char sid[VC_SID_SIZE] = "";
    for (int type : {3, 4, 8}) {
        EXPECT_EQ(vcGet(type, 42, "1.1", 1, "", out.c_str(), "", "", msg), 0);
        EXPECT_EQ(vcGetEdit(type, 42, "1.1", out.c_str(), sid, 0, msg), 0);
        EXPECT_EQ(vcPut(type, 42, "1.2", out.c_str(), msg), 0);
        EXPECT_EQ(vcUnGet(type, 42, "1.2", msg), 0);
        EXPECT_EQ(vcUnPut(type, 42, "1.2", msg), 0);
        EXPECT_EQ(vcLockIsThere(type, 42, "1.2", "SCCS", msg), 0);
    }
    osEnv = saved;
    EXPECT_EQ(forkCount, 0);
    EXPECT_FALSE(exists(out));
    EXPECT_FALSE(exists(home + "/vc"));
    EXPECT_STREQ(msg, "");
}

// The answer is 0 where the archive file s.N exists and 1 otherwise, so 1 alone does not prove
// that a binary directory is there.
TEST_F(VcHome, VcTypeTellsArchiveFilesFromBinaryDirectories) {
    ASSERT_EQ(create(VC_TEXT, 1, "text\n"), 0);
    ASSERT_EQ(create(VC_SPECIAL, 2, "special\n"), 0);
    // The length is passed because a plain C string would end at the NUL byte and store only bin.
    ASSERT_EQ(create(VC_BINARY, 3, std::string("bin\0ary", 7)), 0);
    ASSERT_EQ(create(VC_LONGSP, 4, std::string(600, 'x') + "\n"), 0);
    EXPECT_EQ(vcType(1), 0);
    EXPECT_EQ(vcType(2), 0);
    EXPECT_EQ(vcType(3), 1);
    EXPECT_EQ(vcType(4), 1);
    EXPECT_EQ(vcType(5), 1);  // no archive at all
}

struct FileTypeCase {
    const char *name;
    std::string content;
    int sccs;  // the type under SCCS
    int pvcs;  // the type under PVCS
    bool notice;  // 896 appended
};

// Under SCCS 510 columns are still text and 511 are type 5, with or without a final newline. A
// 0x01 counts only at the start of a line. With both a long line and a NUL, the one that comes
// first decides under SCCS: 5 if the long line leads, 1 if the NUL does. Under PVCS line length
// does not matter and the NUL gives 2.
TEST_F(VcHome, FileTypeClassifiesTheContents) {
    const FileTypeCase cases[] = {
        {"empty", "", 0, 0, false},
        {"text", "a\nb\n", 0, 0, false},
        {"510 columns", std::string(510, 'x') + "\n", 0, 0, false},
        {"511 columns", std::string(511, 'x') + "\n", 5, 0, false},
        {"511 without newline", std::string(511, 'x'), 5, 0, false},
        {"0x01 in column 2", "a\001b\n", 0, 0, false},
        {"line beginning with 0x01", "a\n\001b\n", 1, 2, true},
        {"0x01 first byte", "\001", 1, 2, true},
        {"NUL", std::string("ab\0c\n", 5), 1, 2, true},
        {"long line before NUL", std::string(600, 'y') + std::string("\0", 1), 5, 2, false},
        {"NUL before long line", std::string("\0", 1) + std::string(600, 'y'), 1, 2, true},
    };
    for (const auto &c : cases) {
        std::string file = path("classify");
        writeFile(file, c.content);
        // The two spellings also show that the kind is recognised in upper and in lower case, and
        // that the environment is read anew at each call.
        for (const char *kind : {"SCCS", "pvcs"}) {
            setenv("TAVO_VCTYPE", kind, 1);
            msg[0] = '\0';
            // Starting from -1, a type that the call failed to set cannot pass for 0.
            int type = -1;
            EXPECT_EQ(vcFileType(file.c_str(), &type, "the/name", msg), 0) << c.name;
            bool sccs = kind[0] == 'S';
            // Under PVCS a long line goes on to the NUL byte.
            bool notice = c.notice || (!sccs && c.pvcs == 2);
            EXPECT_EQ(type, sccs ? c.sccs : c.pvcs) << c.name << " " << kind;
            EXPECT_EQ(std::string(msg), notice ? std::string(msgGet(896, "the/name")) : "") << c.name << kind;
        }
    }
    // With an unknown kind the call still succeeds: even a file holding a NUL, which is 1 or 2
    // under the known kinds, becomes type 0, and 912 names the kind. Only a file that cannot be
    // opened makes it return 1.
    setenv("TAVO_VCTYPE", "rcs", 1);
    std::string file = path("classify");
    writeFile(file, std::string("\0", 1));
    msg[0] = '\0';
    int type = -1;
    EXPECT_EQ(vcFileType(file.c_str(), &type, "n", msg), 0);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(msgEndsWith(912, "rcs"));
    EXPECT_EQ(vcFileType(path("missing").c_str(), &type, "n", msg), 1);
    EXPECT_NE(lastError().find(msgGet(426, "No such file or directory", "open", path("missing").c_str())),
              std::string::npos);
}

TEST_F(VcHome, TextSourceCheckOutCheckInUndo) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\ntwo\n"), 0) << msg;
    EXPECT_EQ(modeOf(archive(42)), 0444u);
    EXPECT_EQ(version(VC_TEXT, 42, "1.1"), "one\ntwo\n");

    std::string sid;
    EXPECT_EQ(checkout(VC_TEXT, 42, "1.1", &sid), "one\ntwo\n");
    EXPECT_EQ(sid, "1.2");
    std::string lock = home + "/vc/0/0/0/0/p.42";
    EXPECT_TRUE(exists(lock));
    std::string t = vcSession.getTmpDirName();
    ASSERT_EQ(checkin(VC_TEXT, 42, "1.2", "one\ntwo\nthree\n"), 0) << msg;
    EXPECT_FALSE(exists(lock));
    EXPECT_FALSE(exists(vcSession.getTmpDirName())) << "the session directory is removed";
    EXPECT_STREQ(vcSession.getTmpDirName(), "");
    EXPECT_EQ(version(VC_TEXT, 42, "1.2"), "one\ntwo\nthree\n");
    EXPECT_EQ(version(VC_TEXT, 42, "1.1"), "one\ntwo\n");

    // A check-out released again.
    checkout(VC_TEXT, 42, "1.2", &sid);
    // The new SID follows the version checked out, so 1.2 leads to 1.3. The number is only
    // reserved in the lock file; releasing the lock adds no version.
    EXPECT_EQ(sid, "1.3");
    EXPECT_EQ(vcUnGet(VC_TEXT, 42, "1.3", msg), 0);
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(vcUnGet(VC_TEXT, 42, "1.3", msg), 1) << "no lock to release";

    // The newest delta removed again.
    msg[0] = '\0';
    EXPECT_EQ(vcUnPut(VC_TEXT, 42, "1.2", msg), 0) << msg;
    int rc = 0;
    // With 1.2 removed, asking for it gives 613 and a message that names the archive, while 1.1
    // must still read back unchanged.
    version(VC_TEXT, 42, "1.2", &rc);
    EXPECT_EQ(rc, 613);
    EXPECT_TRUE(msgEndsWith(613, archive(42).c_str()));
    EXPECT_EQ(version(VC_TEXT, 42, "1.1"), "one\ntwo\n");
}

// The new SID must still be found when the tool's output is also passed on in msg.
TEST_F(VcHome, VerboseCheckOutPassesTheToolOutputOn) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0);
    vcSessionSetVerbose(1);
    std::string sid;
    checkout(VC_TEXT, 42, "1.1", &sid);
    EXPECT_EQ(sid, "1.2");
    EXPECT_NE(std::string(msg).find("new delta 1.2"), std::string::npos) << msg;
}

TEST_F(VcHome, LockOnlyCheckOutWritesNoFile) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0);
    char sid[VC_SID_SIZE];
    std::string out = path("unused.out");
    // The 1 before msg asks for the lock only. The output path is still given, but no file may
    // appear there, while the new SID is returned as in a full check-out.
    EXPECT_EQ(vcGetEdit(VC_TEXT, 42, "1.1", out.c_str(), sid, 1, msg), 0);
    EXPECT_STREQ(sid, "1.2");
    EXPECT_FALSE(exists(out));
}

TEST_F(VcHome, EmptyTextFileIsAnEmptyFirstVersion) {
    ASSERT_EQ(create(VC_TEXT, 7, ""), 0) << msg;
    EXPECT_EQ(version(VC_TEXT, 7, "1.1"), "");
}

TEST_F(VcHome, PvcsBinaryTypeUnderSccsIsInitialisedEmptyAndFailsItsCheck) {
    // Type 2 always takes the initialising form, even for a non-empty file.
    EXPECT_EQ(create(VC_PVCS_BINARY, 9, "content\n"), 1);
    // The failed check does not remove the archive: the call returns 1, yet the file with its
    // empty first version stays.
    EXPECT_TRUE(exists(archive(9)));
    EXPECT_EQ(std::string(msg), msgGet(1135, archive(9).c_str())) << "1135 stands alone";
    EXPECT_TRUE(logged(1135, archive(9).c_str()));
}

TEST_F(VcHome, CopiedArchiveComesInWhole) {
    std::string original = path("s.original");
    writeFile(path("input"), "a\nb\n");
    // The archive is made by CSSC directly, outside the layer, so its bytes are independent of
    // vcCreate. The comparison below then shows that the copy is taken over byte for byte and not
    // wrapped as the text of a new archive.
    ASSERT_EQ(system(("cd " + home + " && " + kCssc + "/admin -iinput s.original 2>/dev/null").c_str()), 0);
    std::string bytes = readFile(original);
    ASSERT_EQ(create(VC_COPIED, 11, bytes), 0) << msg;
    EXPECT_EQ(readFile(archive(11)), bytes);
    EXPECT_EQ(version(VC_TEXT, 11, "1.1"), "a\nb\n") << "usable as a text archive";
}

// The transfer's sum of the upload, where it knows one, is what the first
// version must match, as at a check-in: a text archive, a full copy of a
// binary directory and a copied archive are each refused (1135) when it
// differs, made when it is right; where it knows none the input is summed.
TEST_F(VcHome, CreateTakesTheUploadsSumFromTheTransfer) {
    ASSERT_EQ(create(VC_TEXT, 42, "a\nb\n"), 0) << msg;  // the archive a copied one copies
    // Static, because the lambda below must convert to a plain function pointer and so cannot
    // capture anything.
    static struct {
        int answer;
        std::string sum, asked;
    } given;
    auto saved = vcSession.uploadSum;
    // The hook's contract: 0 means that the sum was written to out; any other answer leaves out
    // untouched, and the layer has to sum the file itself.
    vcSession.uploadSum = [](const char *path, char *out) {
        given.asked = path;
        if (given.answer == 0) snprintf(out, CHECKSUM_SIZE, "%s", given.sum.c_str());
        return given.answer;
    };
    const struct {
        int type;
        const char *what;
    } types[] = {{VC_TEXT, "text"}, {VC_BINARY, "binary directory"}, {VC_COPIED, "copied archive"}};
    // Raised before each attempt, so the nine creations use 61 to 69 and none meets an archive
    // left by an earlier one.
    long id = 60;
    for (const auto &t : types) {
        SCOPED_TRACE(t.what);
        std::string content = t.type == VC_COPIED ? readFile(archive(42)) : "one\ntwo\n";
        // This upload serves only to learn the right sum; its session directory is removed before
        // the real attempts make their own.
        std::string probe = upload(content);
        char right[CHECKSUM_SIZE];
        ASSERT_EQ(getCheckSum(probe.c_str(), right), 0);
        vcSession.removeTmpDir();
        // Adding one modulo 65536 gives a sum that differs but stays in the 16-bit range: 65535
        // becomes 0, not 65536.
        std::string wrong = std::to_string((atoi(right) + 1) % 65536);
        for (const auto &[answer, sum, rc] : {std::tuple{0, wrong, 1}, std::tuple{0, std::string(right), 0},
                                              std::tuple{1, std::string(), 0}}) {
            SCOPED_TRACE(answer == 1 ? "not known" : sum);
            given = {answer, sum, ""};
            msg[0] = '\0';
            std::string input = upload(content);
            ++id;
            EXPECT_EQ(vcCreate(t.type, id, input.c_str(), msg), rc) << msg;
            EXPECT_EQ(given.asked, input) << "asked about the upload";
            if (rc != 0) {
                EXPECT_NE(std::string(msg).find("0010-792"), std::string::npos) << msg;  // 1135
            }
        }
    }
    vcSession.uploadSum = saved;
}

TEST_F(VcHome, CreateRefusesWithoutSizeOrSpaceAndAlwaysRemovesTheSession) {
    std::string gone = path("no-such-upload");
    // Opens a session although the file passed to vcCreate is a different, missing one, so the
    // test can see that the session directory goes even when the input has no size.
    upload("x");
    std::string t = vcSession.getTmpDirName();
    EXPECT_EQ(vcCreate(VC_TEXT, 5, gone.c_str(), msg), 1);
    EXPECT_TRUE(msgEndsWith(1143, gone.c_str()));
    EXPECT_TRUE(logged(1143, gone.c_str()));
    EXPECT_FALSE(exists(t));

    OsEnv saved = osEnv;
    osEnv.statvfs = [](const char *, struct statvfs *buf) {
        memset(buf, 0, sizeof *buf);
        buf->f_frsize = buf->f_bsize = 4096;
        buf->f_bavail = 4;  // less than the reserve
        return 0;
    };
    msg[0] = '\0';
    strcpy(msg, "earlier text");
    std::string input = upload("contents\n");
    // Taken before the call, because the session directory is gone afterwards and message 1129
    // names it.
    t = vcSession.getTmpDirName();
    EXPECT_EQ(vcCreate(VC_TEXT, 5, input.c_str(), msg), 1);
    osEnv = saved;
    EXPECT_EQ(std::string(msg), msgGet(1129, t.c_str())) << "1129 replaces the buffer";
    EXPECT_TRUE(logged(1129, t.c_str()));
    EXPECT_FALSE(exists(t));
    EXPECT_FALSE(exists(archive(5)));
}

// The question has a side effect: 1 means that the lock was there and has now been released. A
// missing lock file gives 0 without running a command, and a SID that is not the locked one gives
// 0 and leaves the lock in place.
TEST_F(VcHome, LockIsThereReleasesAnSccsLock) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0);
    OsEnv saved = osEnv;
    osEnv.fork = countingFork;
    forkCount = 0;
    EXPECT_EQ(vcLockIsThere(VC_TEXT, 42, "1.2", "sccs", msg), 0);
    EXPECT_EQ(forkCount, 0) << "no lock file: no command";
    osEnv = saved;

    std::string sid;
    checkout(VC_TEXT, 42, "1.1", &sid);
    EXPECT_EQ(vcLockIsThere(VC_TEXT, 42, "1.5", "SCCS", msg), 0) << "the unget of another SID fails";
    EXPECT_TRUE(exists(home + "/vc/0/0/0/0/p.42"));
    EXPECT_EQ(vcLockIsThere(VC_TEXT, 42, "1.2", "SCCS", msg), 1);
    EXPECT_FALSE(exists(home + "/vc/0/0/0/0/p.42"));
}

// Only the newest version is kept whole. Checking in 1.2 replaces the full 1.1 by 1.2d, which
// leads from 1.2 back to 1.1. After 1.3 comes in, reading 1.1 takes two steps, through 1.3d and
// then 1.2d, so losing one delta would cost every version before it.
TEST_F(VcHome, BinarySourceKeepsFullCopiesAndReverseDeltas) {
    std::string v1 = randomBytes(20000, 1);
    // v2 differs from v1 in four bytes at the same length, and v3 is four bytes longer than v2, so
    // the deltas have to cover both a change in place and a change of size.
    std::string v2 = v1;
    v2.replace(5000, 4, "XXXX");
    std::string v3 = v2 + "tail";
    ASSERT_EQ(create(VC_BINARY, 42, v1), 0) << msg;
    std::string dir = archive(42, VC_BINARY);
    EXPECT_EQ(readFile(dir + "/1.1"), v1);
    EXPECT_TRUE(exists(dir + "/s.binary"));

    std::string sid;
    EXPECT_EQ(checkout(VC_BINARY, 42, "1.1", &sid), v1);
    EXPECT_EQ(sid, "1.2");
    EXPECT_TRUE(exists(dir + "/p.binary"));
    ASSERT_EQ(checkin(VC_BINARY, 42, "1.2", v2), 0) << msg;
    EXPECT_FALSE(exists(dir + "/p.binary"));
    EXPECT_EQ(readFile(dir + "/1.2"), v2);
    EXPECT_TRUE(exists(dir + "/1.2d"));
    EXPECT_FALSE(exists(dir + "/1.1")) << "replaced by the delta";

    checkout(VC_BINARY, 42, "1.2", &sid);
    ASSERT_EQ(checkin(VC_BINARY, 42, "1.3", v3), 0) << msg;
    EXPECT_EQ(version(VC_BINARY, 42, "1.3"), v3);
    EXPECT_EQ(version(VC_BINARY, 42, "1.2"), v2);
    EXPECT_EQ(version(VC_BINARY, 42, "1.1"), v1);
    EXPECT_FALSE(exists(dir + "/1.1")) << "a rebuild into an output file leaves the directory alone";

    // Undo of the newest version: the one before it becomes a full copy.
    EXPECT_EQ(vcUnPut(VC_BINARY, 42, "1.3", msg), 0) << msg;
    // The full 1.2 has to be back before 1.3 and 1.3d go, since it can be rebuilt only from those
    // two.
    EXPECT_EQ(readFile(dir + "/1.2"), v2);
    EXPECT_FALSE(exists(dir + "/1.3"));
    EXPECT_FALSE(exists(dir + "/1.3d"));
    EXPECT_EQ(version(VC_BINARY, 42, "1.1"), v1);

    // A check-out of an older version by lock only writes nothing anywhere.
    char newSid[VC_SID_SIZE];
    EXPECT_EQ(vcGetEdit(VC_BINARY, 42, "1.1", "/dev/null", newSid, 1, msg), 0) << msg;
    EXPECT_FALSE(exists(dir + "/1.1"));
    EXPECT_EQ(vcUnGet(VC_BINARY, 42, newSid, msg), 0);
}

// Version 1.1 has no predecessor to turn back into a full copy, so the undo must succeed without
// looking for a delta.
TEST_F(VcHome, UndoOfTheFirstBinaryVersionRebuildsNothing) {
    ASSERT_EQ(create(VC_LONG, 8, "first"), 0) << msg;
    std::string dir = archive(8, VC_BINARY);
    EXPECT_EQ(vcUnPut(VC_LONG, 8, "1.1", msg), 0) << msg;
    EXPECT_FALSE(exists(dir + "/1.1"));
    int rc = 0;
    version(VC_LONG, 8, "1.1", &rc);
    EXPECT_EQ(rc, -1);
}

TEST_F(VcHome, ASecondCreateOfOneSourceFailsAndLeavesNoLock) {
    // CSSC's admin crashes on an existing archive; the lock it leaves goes.
    ASSERT_EQ(create(VC_BINARY, 42, "first"), 0);
    ASSERT_EQ(create(VC_TEXT, 43, "first\n"), 0);
    std::string sfile = archive(42, VC_BINARY) + "/s.binary";
    // Kept to show that the failed second creation changes neither archive, nor the full copy
    // beside s.binary.
    std::string bytes = readFile(sfile), text = readFile(archive(43));
    EXPECT_NE(create(VC_BINARY, 42, "second"), 0);
    EXPECT_NE(create(VC_TEXT, 43, "second\n"), 0);
    EXPECT_FALSE(exists(archive(42, VC_BINARY) + "/z.binary"));
    EXPECT_FALSE(exists(home + "/vc/0/0/0/0/z.43"));
    EXPECT_EQ(readFile(sfile), bytes);
    EXPECT_EQ(readFile(archive(42, VC_BINARY) + "/1.1"), "first");
    EXPECT_EQ(readFile(archive(43)), text);
    std::string sid;
    checkout(VC_TEXT, 43, "1.1", &sid);
    EXPECT_EQ(sid, "1.2") << "the archive is usable";
}

TEST_F(VcHome, ASidFromOutsideNamesNoFileOutsideTheDirectory) {
    ASSERT_EQ(create(VC_BINARY, 42, "contents"), 0);
    std::string dir = archive(42, VC_BINARY);
    writeFile(home + "/vc/0/0/0/0/1.1", "outside");  // what ../1.1 would name
    // Two of these climb out of the directory, one of them after a valid start, and two are simply
    // no SIDs. Reading, undoing and checking in must each refuse them; the undo matters most, as
    // it removes files.
    for (const char *sid : {"../1.1", "1.1/../../1.1", "", "x"}) {
        msg[0] = '\0';
        int rc = 0;
        std::string out = version(VC_BINARY, 42, sid, &rc);
        EXPECT_EQ(rc, -1) << sid;
        EXPECT_TRUE(msgEndsWith(1634, sid)) << sid;
        EXPECT_NE(out, "outside");
        EXPECT_EQ(vcUnPut(VC_BINARY, 42, sid, msg), -1);
        EXPECT_NE(checkin(VC_BINARY, 42, sid, "new"), 0);
    }
    // Neither the version inside the directory nor the file outside it may have been removed by
    // the refused undos.
    EXPECT_EQ(readFile(dir + "/1.1"), "contents");
    EXPECT_TRUE(exists(home + "/vc/0/0/0/0/1.1"));
}

}  // namespace
