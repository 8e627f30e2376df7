// The binary reverse-delta store: the delta format and its computation, the
// merge, rebuilding any version, check-ins that fail half-way, and the lock
// that keeps readers and writers of one binary directory apart.
#include <dirent.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "vcfixture.h"

using namespace vctest;

namespace {

// The stored form of a 32-bit integer.
std::string be32(long v) {
    // The mask keeps the low 32 bits, so a negative value is stored in two's complement: be32(-3)
    // gives FF FF FF FD, which the merge test uses as a negative length.
    unsigned long u = static_cast<unsigned long>(v) & 0xffffffffUL;
    std::string s(4, '\0');
    // The shifts run 24, 16, 8, 0, so the highest byte comes first, the order that checkRecords
    // reads back.
    for (int i = 0; i < 4; i++) s[i] = static_cast<char>(u >> (24 - 8 * i));
    return s;
}

// One stored record.
std::string record(long position, long length, int op, long newerCount = 0, const std::string &data = "") {
    // Position is an offset in the older, rebuilt text, not in the newer one. Length counts
    // dropped newer bytes for op 0 and stored older bytes for ops 1 and 2. The header is 4 + 4 + 1
    // = 9 bytes.
    std::string s = be32(position) + be32(length) + std::string(1, static_cast<char>(op));
    // A replacement has a second count, the newer bytes to skip, between header and data, so its
    // fixed part is 13 bytes. For ops 0 and 1 newerCount is ignored.
    if (op == 2) s += be32(newerCount);
    return s + data;
}

// A copy of s with edits random insertions, deletions and replacements of
// runs of up to maxRun bytes.
std::string mutate(const std::string &s, unsigned seed, int edits, int maxRun) {
    // The same arguments give the same edits, so a failing seed can be run again. maxRun must be
    // at least 1, because the run length is taken modulo it.
    std::string out = s;
    for (int e = 0; e < edits; e++) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // position, run and kind of edit come from the higher ones.
        unsigned r = seed >> 8;
        // The position may equal the size: an insertion then appends, and an erase there does
        // nothing instead of throwing.
        size_t pos = out.empty() ? 0 : r % (out.size() + 1);
        size_t run = 1 + (r >> 4) % static_cast<unsigned>(maxRun);
        std::string bytes = randomBytes(run, seed);
        switch (r % 3) {
        case 0: out.insert(pos, bytes); break;
        // A run that passes the end is clipped by erase. The replacement below clips the old bytes
        // too but still puts all the new ones in, so it can lengthen the text.
        case 1: out.erase(pos, run); break;
        default: out.replace(pos, run, bytes); break;
        }
    }
    return out;
}

// Fixture that takes texts through bindiff and binmerge by way of files. diffOf leaves its newer
// text and delta on disk and mergeOf reads those same files, so mergeOf checks the last diffOf
// unless a test rewrites them in between.
class BinaryDelta : public VcHome {
  protected:
    // These are paths of files, not their contents.
    std::string newer, older, delta, merged;
    void SetUp() override {
        VcHome::SetUp();
        newer = path("newer");
        older = path("older");
        delta = path("delta");
        merged = path("merged");
    }
    // bindiff of the two texts; the delta's bytes in *bytes.
    int diffOf(const std::string &newText, const std::string &oldText, std::string *bytes = nullptr) {
        writeFile(newer, newText);
        writeFile(older, oldText);
        // Without this a delta from an earlier call could pass for the result of one that refuses
        // to make any; "(none)" has to mean that this call left no file.
        unlink(delta.c_str());
        int rc = bindiff(newer.c_str(), older.c_str(), delta.c_str(), msg);
        if (bytes) *bytes = exists(delta) ? readFile(delta) : "(none)";
        return rc;
    }
    // binmerge of the newer text with the delta; the result's text.
    std::string mergeOf(int *rc = nullptr) {
        // The old result goes first, so a merge that fails cannot be taken for one that worked,
        // and exists(merged) tells about this call.
        unlink(merged.c_str());
        int r = binmerge(newer.c_str(), merged.c_str(), delta.c_str());
        if (rc) *rc = r;
        return readFile(merged);
    }
};

// Forty different characters, enough to keep the short records of the cases below under three
// quarters of the older text: "AB" + S is 42 bytes, which allows 31, and the largest delta there
// takes 14.
const std::string S = "CDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop";

TEST_F(BinaryDelta, RecordsOfTheDocumentedCases) {
    // Fifty bytes of a repeating pattern. The newer text is the first 48, so the two differ in
    // nothing but the missing "IJ" at the end, though the same windows occur at many offsets.
    std::string ten5;
    for (int i = 0; i < 5; i++) ten5 += "ABCDEFGHIJ";
    const struct {
        const char *name;
        std::string newer, older, delta;
    } cases[] = {
        {"drop", "ABXX" + S, "AB" + S, record(2, 2, 0)},
        {"insert at the tail", ten5.substr(0, 48), ten5, record(48, 2, 1, 0, "IJ")},
        {"replace", "ABZZ" + S.substr(1), "AB" + S, record(2, 1, 2, 2, "C")},
        {"equal", "AB" + S, "AB" + S, ""},
        {"drop at the tail", "AB" + S + "xyz", "AB" + S, record(42, 3, 0)},
    };
    for (const auto &c : cases) {
        // The sizes expected are 9 for a drop, 9 + 2 for the insertion, 13 + 1 for the replacement
        // and 0 for equal texts. An empty delta is still a file and a success, not a refusal.
        std::string bytes;
        EXPECT_EQ(diffOf(c.newer, c.older, &bytes), 0) << c.name;
        EXPECT_EQ(bytes, c.delta) << c.name;
        EXPECT_EQ(bindiffLastStats().dsize, static_cast<long>(c.delta.size())) << c.name;
        EXPECT_EQ(modeOf(delta), 0644u);
        EXPECT_EQ(mergeOf(), c.older) << c.name;
    }
}

TEST_F(BinaryDelta, ADeltaAboveThreeQuartersOfTheOlderVersionIsNotMade) {
    std::string bytes;
    // Dropping "XX" needs one 9-byte record, but three quarters of the 8 older bytes is 6, so
    // bindiff returns 1, meaning no delta, as opposed to -1 for an error.
    EXPECT_EQ(diffOf("ABXXCDEFGH", "ABCDEFGH", &bytes), 1) << "9 stored bytes, limit 6";
    EXPECT_EQ(bytes, "(none)");
    EXPECT_TRUE(logged(1640));
    EXPECT_STREQ(msg, "") << "1640 is for the log only";

    // The first refusal logged 1640 as well; unless the log is emptied, the next check would pass
    // on that old entry.
    clearErrors();
    // Unrelated texts have next to nothing in common, so the delta would have to store nearly all
    // 100 older bytes, above the limit of 75.
    EXPECT_EQ(diffOf(randomBytes(100, 7), randomBytes(100, 8), &bytes), 1);
    EXPECT_TRUE(logged(1640));
    // No temporary file is left beside the delta.
    EXPECT_EQ(system(("test -z \"$(ls " + home + " | grep '^b')\"").c_str()), 0);
}

TEST_F(BinaryDelta, ThresholdComesFromTheEnvironment) {
    // Zero and surrounding blanks are accepted. A value that is negative, too large or not wholly
    // a number falls back to 15360 and is logged with 1664; an unset variable gives the same
    // default without a log entry.
    const struct {
        const char *value;
        int threshold;
        bool logged;
    } cases[] = {{nullptr, 15360, false}, {"0", 0, false},    {" 100 ", 100, false}, {"abc", 15360, true},
                 {"-5", 15360, true},      {"12x", 15360, true}, {"99999999999999", 15360, true}};
    for (const auto &c : cases) {
        // Each row must be judged on its own log entries, or the valid values could fail because
        // of a bad one before them.
        clearErrors();
        if (c.value)
            setenv("TAVO_BINARY_THRESHOLD", c.value, 1);
        else
            unsetenv("TAVO_BINARY_THRESHOLD");
        EXPECT_EQ(vcBinaryThreshold(), c.threshold) << (c.value ? c.value : "unset");
        EXPECT_EQ(!loggedErrors().empty(), c.logged) << (c.value ? c.value : "unset");
        if (c.logged) {
            EXPECT_TRUE(logged(1664, c.value));
        }
    }
    setenv("TAVO_BINARY_THRESHOLD", "0", 1);
    std::string bytes;
    // The same pair makes a 9-byte delta under the default threshold, as the "drop" case shows, so
    // the refusal here comes from the threshold alone.
    EXPECT_EQ(diffOf("ABXX" + S, "AB" + S, &bytes), 1) << "threshold 0 keeps full copies";
    EXPECT_EQ(bytes, "(none)");
}

TEST_F(BinaryDelta, SmallThresholdEndsALongDifference) {
    setenv("TAVO_BINARY_THRESHOLD", "8", 1);
    std::string base = randomBytes(400, 1);
    std::string changed = base.substr(0, 100) + randomBytes(20, 2) + base.substr(100);
    // One 9-byte drop record would be far below the size limit of 300, so it is the length of the
    // difference that causes the refusal. With 3 new bytes the same place passes.
    EXPECT_EQ(diffOf(changed, base), 1) << "20 new bytes exceed a threshold of 8";
    changed = base.substr(0, 100) + "xyz" + base.substr(100);
    EXPECT_EQ(diffOf(changed, base), 0);
    EXPECT_EQ(mergeOf(), base);
}

TEST_F(BinaryDelta, IndexedAndPlainSearchesWriteTheSameDeltaAndItMergesBack) {
    int made = 0;
    for (unsigned seed = 1; seed <= 240; seed++) {
        // Random bytes and text of a small alphabet (windows repeat often).
        std::string base = randomBytes(seed * 37 % 3000, seed);
        // Odd seeds map the bytes to "a", "b" and newline. Equal windows then turn up at many
        // offsets, where two searches would differ if they chose among the matches differently.
        if (seed % 2)
            for (auto &ch : base) ch = "ab\n"[static_cast<unsigned char>(ch) % 3];
        // One to six edits, with runs of up to 12 bytes, or up to 60 for every third seed, so that
        // some differences pass the small thresholds and others do not.
        std::string changed = mutate(base, seed * 7, 1 + seed % 6, seed % 3 ? 12 : 60);
        const char *threshold = seed % 4 == 0 ? "16" : (seed % 4 == 1 ? "64" : nullptr);
        if (threshold)
            setenv("TAVO_BINARY_THRESHOLD", threshold, 1);
        else
            unsetenv("TAVO_BINARY_THRESHOLD");
        // Swapping the texts turns insertions into drops and the reverse, so both kinds are tried
        // on the same pair.
        for (int dir = 0; dir < 2; dir++) {
            const std::string &n = dir ? base : changed;
            const std::string &o = dir ? changed : base;
            std::string plain, indexed;
            // The switch is global to bindiff. The indexed search runs second, which leaves the
            // switch at 0 for whatever runs next.
            bindiffUsePlainSearch(1);
            int rcPlain = diffOf(n, o, &plain);
            bindiffUsePlainSearch(0);
            int rcIndexed = diffOf(n, o, &indexed);
            ASSERT_EQ(rcPlain, rcIndexed) << seed;
            ASSERT_EQ(plain, indexed) << seed;
            ASSERT_GE(rcIndexed, 0) << msg;
            // A return of 1 is a legitimate refusal and leaves nothing to merge. The delta on disk
            // is the indexed one, already found equal to the plain one.
            if (rcIndexed == 0) {
                made++;
                int rc = -1;
                ASSERT_EQ(mergeOf(&rc), o) << "seed " << seed << " direction " << dir;
                ASSERT_EQ(rc, 0);
            }
        }
    }
    // Guards against a loop that passes because bindiff refuses nearly everything: of the 480
    // pairs, 240 seeds in two directions, at least 101 must reach the merge check.
    EXPECT_GT(made, 100) << "most pairs make a delta";
}

TEST_F(BinaryDelta, MergeRefusesWhatDoesNotFit) {
    writeFile(newer, "0123456789");
    // Each bad delta breaks one rule against a newer text of 10 bytes: a drop of 5 at 8, for
    // example, would need 13. All of them give the same code, 6.
    const struct {
        const char *name;
        std::string delta;
        int rc;
    } cases[] = {
        {"position beyond the newer file", record(20, 1, 1, 0, "x"), 6},
        {"truncated data", record(2, 5, 1, 0, "ab"), 6},
        {"truncated record", be32(2).substr(0, 3), 6},
        {"negative length", record(2, -3, 1), 6},
        {"unknown op", record(2, 1, 7, 0, "x"), 6},
        {"records out of order", record(5, 1, 1, 0, "x") + record(1, 1, 1, 0, "y"), 6},
        {"drop beyond the end", record(8, 5, 0), 6},
        {"valid", record(2, 2, 0) + record(6, 1, 2, 2, "Z"), 0},
    };
    for (const auto &c : cases) {
        writeFile(delta, c.delta);
        int rc = -1;
        std::string out = mergeOf(&rc);
        EXPECT_EQ(rc, c.rc) << c.name;
        if (c.rc == 0) {
            // Positions count in the output. "01" is copied and "23" dropped; "4567" brings the
            // output to length 6, where the second record skips "89" and adds "Z". Were positions
            // offsets in the newer text, the result would be "0145Z89".
            EXPECT_EQ(out, "014567Z") << c.name;
        } else {
            // A bad record may be found after earlier bytes were written, so this checks that no
            // partial output stays behind.
            EXPECT_FALSE(exists(merged)) << c.name;
        }
    }
    // One path is wrong in each call, which ties the codes to their files: 3 for the newer text, 4
    // for the output, 5 for the delta.
    EXPECT_EQ(binmerge(path("missing").c_str(), merged.c_str(), delta.c_str()), 3);
    EXPECT_EQ(binmerge(newer.c_str(), path("nodir/out").c_str(), delta.c_str()), 4);
    EXPECT_EQ(binmerge(newer.c_str(), merged.c_str(), path("missing").c_str()), 5);

    // osEnv is global, so the real functions must be put back before the test ends, or later tests
    // would write through the failing one.
    OsEnv saved = osEnv;
    osEnv.write = [](int, const void *, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    writeFile(delta, "");
    // The empty delta is valid and means an unchanged copy, so the code 2 can come only from the
    // failing write.
    EXPECT_EQ(binmerge(newer.c_str(), merged.c_str(), delta.c_str()), 2);
    writeFile(newer, "ABXX" + S);
    writeFile(older, "AB" + S);
    unlink(delta.c_str());
    unlink(merged.c_str());
    // This pair normally gives a delta, so -1 shows that the write error is reported as an error
    // and not as the refusal 1.
    EXPECT_EQ(bindiff(newer.c_str(), older.c_str(), delta.c_str(), msg), -1);
    osEnv = saved;
    EXPECT_FALSE(exists(merged));
    EXPECT_FALSE(exists(delta));
    // Only the first 8 characters of the message's format are looked for, so the values filled in
    // further on do not matter.
    EXPECT_NE(std::string(msg).find(std::string(msgFormat(1675)).substr(0, 8)), std::string::npos);
}

TEST_F(BinaryDelta, HalfsearchFindsTheLowestOffset) {
    const unsigned char buffer[] = "xxabcdabcd";
    const unsigned char window[] = "abcd";
    // The result is the offset plus one, with 0 for no match. The last argument is the highest
    // offset tried: "abcd" stands at 2 and 6, and the lower one gives 3.
    EXPECT_EQ(halfsearch(window, buffer, 6), 3);
    EXPECT_EQ(halfsearch(window, buffer, 1), 0);
    // A highest offset below zero means there is no place to look, and must give 0 without a
    // match.
    EXPECT_EQ(halfsearch(window, buffer, -1), 0);
    // From buffer + 3 the text is "bcdabcd", with its match at offset 3. That equals the last
    // argument, so the limit itself is still searched.
    EXPECT_EQ(halfsearch(window, buffer + 3, 3), 4);
}

// The records of a delta, checked against the format and the threshold
// rules: positions increase, no difference exceeds threshold bytes on either
// side.  Returns the stored size, or -1 (with why) when a rule is broken.
long checkRecords(const std::string &d, long threshold, std::string *why) {
    // The bytes go through unsigned char so that one of 0x80 or more does not spread its sign over
    // the higher ones. The final int32_t restores the sign of the whole, so a negative length is
    // seen as negative.
    auto int32 = [&](size_t at) {
        return static_cast<long>(static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24) |
                                                      (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16) |
                                                      (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8) |
                                                      static_cast<unsigned char>(d[at + 3])));
    };
    size_t at = 0;
    // Starting at -1 lets the first record stand at position 0, while the test for increase stays
    // strict.
    long last = -1, size = 0;
    while (at < d.size()) {
        if (at + 9 > d.size()) return *why = "truncated record", -1;
        long position = int32(at), length = int32(at + 4);
        int op = static_cast<unsigned char>(d[at + 8]);
        at += 9;
        // Op 0 has bytes on the newer side alone and op 1 on the older side alone; op 2 has both,
        // and its newer count is read next.
        long newerLen = op == 0 ? length : 0, olderLen = op == 0 ? 0 : length;
        if (op == 2) {
            newerLen = int32(at);
            at += 4;
        }
        if (op > 2 || length <= 0 || newerLen < 0) return *why = "bad record", -1;
        if (position <= last) return *why = "positions do not increase", -1;
        if (newerLen > threshold || olderLen > threshold) return *why = "difference above the threshold", -1;
        // Only older bytes are stored, so a drop moves on by nothing. Data cut short takes this
        // past the end and stops the loop; the returned size then exceeds the real one, which the
        // caller's comparison catches.
        at += static_cast<size_t>(olderLen);
        size += 9 + olderLen + (op == 2 ? 4 : 0);
        last = position;
    }
    return size;
}

// Bytes laid out like a relocatable object: code of functions (each the same
// bytes in every version, bar the displacement of a call to another
// function), a symbol table of 24-byte entries holding each function's
// offset and size, and relocations of 24 bytes naming the symbols by their
// index.  Version extra inserts that many new functions in the middle, so
// the code after them moves and every offset and index into it changes.
std::string objectLike(int functions, int extra) {
    std::vector<int> order;
    for (int f = 0; f < functions; f++) order.push_back(f);
    // The new functions go in about a third of the way: with 120 functions and one extra, at index
    // 40. Numbers from 1000 keep their seeds apart from the others, and two versions share the
    // extras they both have.
    for (int e = 0; e < extra; e++) order.insert(order.begin() + (functions / 3 + e * 17) % order.size(), 1000 + e);
    std::vector<std::string> code;
    std::vector<long> offset;
    // The first function follows the 64 filler bytes that begin the output; the two numbers must
    // agree, or the offsets in the tables would not point at the code.
    long at = 64;
    for (int f : order) {
        // The seed depends on the function's number alone, not on its place, so a function keeps
        // its bytes, 40 to 339 of them, in every version.
        unsigned seed = static_cast<unsigned>(f) * 2654435761u + 1;
        std::string body = randomBytes(40 + (seed >> 7) % 300, seed);
        offset.push_back(at);
        // The 5 extra bytes are the call put into the middle of the body: one byte 0xe8 and a
        // displacement of four.
        at += static_cast<long>(body.size()) + 5;
        code.push_back(body);
    }
    auto le = [](unsigned long v, int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string out(64, '\x7f');
    for (size_t x = 0; x < order.size(); x++) {
        // The callee is chosen by place, so functions behind an insertion get other callees and
        // displacements although their own bytes stay.
        size_t callee = (x * 7 + 3) % order.size();
        // A backward call has a negative distance; the cast and the cut to four bytes store it in
        // two's complement.
        out += code[x].substr(0, code[x].size() / 2) + '\xe8' +
               le(static_cast<unsigned long>(offset[callee] - offset[x]), 4) + code[x].substr(code[x].size() / 2);
    }
    // One entry is 4 + 4 + 8 + 8 = 24 bytes. The size includes the 5 bytes of the call.
    for (size_t x = 0; x < order.size(); x++)
        out += le(static_cast<unsigned long>(order[x]) * 12, 4) + le(0x00010012, 4) +
               le(static_cast<unsigned long>(offset[x]), 8) + le(code[x].size() + 5, 8);
    // The first field points just behind the 0xe8 byte, at the displacement. The symbol's index
    // sits in the upper 32 bits of the second, so moved functions change it too.
    for (size_t x = 0; x < order.size(); x++)
        out += le(static_cast<unsigned long>(offset[x]) + code[x].size() / 2 + 1, 8) +
               le((((x * 7 + 3) % order.size()) << 32) | 4, 8) + le(static_cast<unsigned long>(-4L), 8);
    return out;
}

// Every delta made over many pairs, random and structured, in both
// directions and under several thresholds, keeps the format and the
// threshold rules and gives the older version back byte for byte.
TEST_F(BinaryDelta, EveryDeltaOfManyPairsKeepsTheRulesAndMergesBack) {
    // Each generator returns one text and puts its partner in *other. They capture nothing, which
    // is what lets them be stored as plain function pointers.
    const struct {
        const char *name;
        std::string (*pair)(unsigned seed, std::string *other);
    } kinds[] = {
        {"random edits", [](unsigned seed, std::string *o) {
             std::string base = randomBytes(500 + seed * 97 % 20000, seed);
             *o = mutate(base, seed * 3, 1 + seed % 9, seed % 2 ? 20 : 400);
             return base;
         }},
        {"moved blocks", [](unsigned seed, std::string *o) {
             std::string base = randomBytes(3000 + seed * 131 % 30000, seed);
             std::string moved = base;
             for (unsigned m = 0; m < 1 + seed % 3; m++) {
                 // The block is cut out and put back elsewhere. Records run in one order through
                 // both texts, so a delta cannot move it and has to drop it in one place and store
                 // it in another.
                 size_t from = (seed * 7919u + m * 104729u) % moved.size(), len = 50 + (seed + m) * 37 % 2000;
                 if (from + len > moved.size()) len = moved.size() - from;
                 std::string block = moved.substr(from, len);
                 moved.erase(from, len);
                 // The position is taken modulo the size after the cut, plus one, so the block may
                 // also land at the very end.
                 moved.insert((seed * 31u + m * 7u) % (moved.size() + 1), block);
             }
             *o = mutate(moved, seed, static_cast<int>(seed % 3), 8);
             return base;
         }},
        {"object files", [](unsigned seed, std::string *o) {
             int functions = 20 + static_cast<int>(seed * 13 % 150);
             *o = objectLike(functions, static_cast<int>(seed % 3));
             // The counts of new functions sometimes agree: seeds 4 and 5 give the same number on
             // both sides, hence identical texts and an empty delta.
             return objectLike(functions, 1 + static_cast<int>(seed % 4));
         }},
        {"repetitive", [](unsigned seed, std::string *o) {
             // Long runs of zero bytes around 200 random ones, so a window matches at very many
             // neighbouring offsets.
             std::string base = std::string(seed * 53 % 3000, '\0') + randomBytes(200, seed) +
                                std::string(seed * 71 % 5000, '\0');
             for (unsigned t = 0; t < seed % 5; t++) base += "ab\nab\nab\n" + std::string(t * 100, 'a');
             *o = mutate(base, seed + 1, 1 + static_cast<int>(seed % 6), 100);
             return base;
         }},
        {"tiny", [](unsigned seed, std::string *o) {
             *o = randomBytes(seed % 7, seed);
             // Up to 6 bytes against up to 8, including empty texts. A single record of 9 bytes is
             // already above three quarters of that, so unequal pairs end in a refusal.
             return randomBytes(seed * 3 % 9, seed + 1);
         }},
    };
    const char *thresholds[] = {nullptr, "64", "16"};
    for (const auto &kind : kinds) {
        int made = 0, tried = 0;
        for (unsigned seed = 1; seed <= 24; seed++) {
            std::string other, one = kind.pair(seed, &other);
            const char *threshold = thresholds[seed % 3];
            if (threshold)
                setenv("TAVO_BINARY_THRESHOLD", threshold, 1);
            else
                unsetenv("TAVO_BINARY_THRESHOLD");
            // checkRecords needs the limit that bindiff works under, so this repeats the default
            // for the unset variable.
            long T = threshold ? atol(threshold) : 15360;
            for (int dir = 0; dir < 2; dir++) {
                const std::string &n = dir ? other : one, &o = dir ? one : other;
                std::string bytes, why;
                int rc = diffOf(n, o, &bytes);
                // Only the default threshold is counted, since the small ones refuse many pairs
                // rightly. That leaves 8 seeds in two directions, 16 tries for each kind.
                tried += threshold ? 0 : 1;
                ASSERT_GE(rc, 0) << kind.name << " " << seed << ": " << msg;
                if (rc != 0) continue;
                made += threshold ? 0 : 1;
                SCOPED_TRACE(std::string(kind.name) + " seed " + std::to_string(seed) + " direction " +
                             std::to_string(dir));
                long size = checkRecords(bytes, T, &why);
                ASSERT_GE(size, 0) << why;
                // The walk adds up header and data sizes, so a difference here means bytes that
                // belong to no record or data that is cut short.
                EXPECT_EQ(size, static_cast<long>(bytes.size()));
                EXPECT_EQ(bindiffLastStats().dsize, size);
                EXPECT_LE(size, static_cast<long>(0.75 * static_cast<double>(o.size())));
                int mrc = -1;
                ASSERT_EQ(mergeOf(&mrc), o);
                ASSERT_EQ(mrc, 0);
            }
        }
        if (strcmp(kind.name, "tiny") != 0) {
            // With 16 tries at least 13 must make a delta; otherwise the checks above might hardly
            // have run.
            EXPECT_GT(made, tried * 3 / 4) << kind.name << ": under the default threshold most pairs make a delta";
        }
    }
}

// Where code moves, the delta stays small: every offset into the moved code
// changes, but the bytes around them still correspond in order.
TEST_F(BinaryDelta, CodeThatMovesStillGivesASmallDelta) {
    // Both sides may have new functions: with 3 against 1 they share the first, so two separate
    // insertions remain.
    const struct {
        int functions, newer, older;
    } cases[] = {{120, 1, 0}, {200, 3, 1}, {400, 2, 0}};
    for (const auto &c : cases) {
        std::string newer = objectLike(c.functions, c.newer), older = objectLike(c.functions, c.older);
        std::string bytes;
        ASSERT_EQ(diffOf(newer, older, &bytes), 0) << c.functions << " functions";
        // A fifth is far stricter than the three quarters that bindiff itself allows, so a search
        // that loses its place after the insertion fails here.
        EXPECT_LT(bytes.size(), older.size() / 5) << c.functions << " functions";
        EXPECT_EQ(mergeOf(), older);
    }
}

// A binary directory made by hand: full copy 1.6 and deltas down to 1.3.
class Chain : public BinaryDelta {
  protected:
    std::string dir;
    // The index is the minor version number, so entries 0 to 2 stay empty.
    std::vector<std::string> v;  // v[k] is version 1.k
    void SetUp() override {
        BinaryDelta::SetUp();
        dir = path("b.09");
        mkdir(dir.c_str(), 0755);
        v.resize(7);
        v[6] = randomBytes(12000, 66);
        // Built from the newest backwards, each version at most four short edits away from the
        // next, so that every step makes a delta well under the size limit.
        for (int k = 5; k >= 3; k--) v[k] = mutate(v[k + 1], 100 + k, 4, 30);
        auto full = [&](int k) { return dir + "/1." + std::to_string(k); };
        // bindiff reads both versions of a step, so all the full copies must exist before the
        // deltas are made; the last loop then removes 1.3 to 1.5.
        for (int k = 3; k <= 6; k++) writeFile(full(k), v[k]);
        for (int k = 6; k > 3; k--)
            ASSERT_EQ(bindiff(full(k).c_str(), full(k - 1).c_str(), (full(k) + "d").c_str(), msg), 0) << msg;
        for (int k = 3; k < 6; k++) unlink(full(k).c_str());
    }
};

TEST_F(Chain, RebuildInsideTheDirectoryKeepsOnlyTheWantedCopy) {
    // With no output path the version is rebuilt in the directory itself, through 1.6d, 1.5d and
    // 1.4d. The copies of 1.5 and 1.4 made on the way must be gone afterwards.
    EXPECT_EQ(vcGetSCCSBinaryFile((dir + "/1.3").c_str(), nullptr, msg), 0) << msg;
    EXPECT_EQ(readFile(dir + "/1.3"), v[3]);
    EXPECT_EQ(readFile(dir + "/1.6"), v[6]);
    EXPECT_FALSE(exists(dir + "/1.5"));
    EXPECT_FALSE(exists(dir + "/1.4"));
    EXPECT_TRUE(exists(dir + "/1.4d"));
    // A return of 1 says that the version was already there as a full copy; 0 says that it was
    // rebuilt.
    EXPECT_EQ(vcGetSCCSBinaryFile((dir + "/1.6").c_str(), nullptr, msg), 1);
}

TEST_F(Chain, RebuildIntoAFileLeavesTheDirectoryAlone) {
    std::string out = path("rebuilt");
    for (int k = 6; k >= 3; k--) {
        // Version 1.6 needs no delta and returns 1, yet its contents still arrive in the output
        // file.
        EXPECT_EQ(vcGetSCCSBinaryFile((dir + "/1." + std::to_string(k)).c_str(), out.c_str(), msg), k == 6 ? 1 : 0);
        EXPECT_EQ(readFile(out), v[k]) << k;
    }
    EXPECT_FALSE(exists(dir + "/1.3"));
    EXPECT_FALSE(exists(dir + "/1.5"));
}

TEST_F(Chain, RebuildRefusesBadVersionsAndCorruptDeltas) {
    std::string out = path("rebuilt");
    for (const char *sid : {"1.0", "1.7"}) {
        msg[0] = '\0';
        std::string p = dir + "/" + sid;
        EXPECT_EQ(vcGetSCCSBinaryFile(p.c_str(), out.c_str(), msg), -1) << sid;
        EXPECT_EQ(std::string(msg), msgGet(1634, p.c_str())) << sid;
    }
    std::string d = dir + "/1.5d";
    std::string good = readFile(d);
    // Losing the last byte cuts into the last record or its data. On the way to 1.3 the delta 1.6d
    // still works and yields 1.5; the next step then fails.
    writeFile(d, good.substr(0, good.size() - 1));
    msg[0] = '\0';
    EXPECT_EQ(vcGetSCCSBinaryFile((dir + "/1.3").c_str(), nullptr, msg), -1);
    // Two messages follow each other in the buffer, first the one on the bad delta, then the one
    // naming the copy and the delta. That is why msg is emptied before the call.
    std::string expect = msgGet(1674, d.c_str());
    expect += msgGet(1635, (dir + "/1.5").c_str(), d.c_str());
    EXPECT_EQ(std::string(msg), expect);
    EXPECT_FALSE(exists(dir + "/1.5")) << "the copy made on the way is gone";
    EXPECT_EQ(readFile(dir + "/1.6"), v[6]);
    EXPECT_EQ(vcGetSCCSBinaryFile((dir + "/1.3").c_str(), out.c_str(), nullptr), -1) << "no buffer, no message";
}

// Every version of a store of 20 check-ins is rebuilt byte for byte, and
// the directory keeps its invariants.
TEST_F(VcHome, TwentyVersionsAreEachRebuiltByteForByte) {
    std::vector<std::string> v(21);
    v[1] = randomBytes(30000, 5);
    // Version 10 is unrelated to its neighbours, which forces one place in the chain where no
    // delta can be made.
    for (int k = 2; k <= 20; k++) v[k] = k == 10 ? randomBytes(30000, 10) : mutate(v[k - 1], k, 5, 50);
    ASSERT_EQ(create(VC_BINARY, 1234567, v[1]), 0) << msg;
    for (int k = 2; k <= 20; k++) {
        std::string sid;
        // Checking out 1.(k-1) hands out the next number, which the check-in must then use.
        ASSERT_EQ(checkout(VC_BINARY, 1234567, "1." + std::to_string(k - 1), &sid), v[k - 1]) << k;
        ASSERT_EQ(sid, "1." + std::to_string(k));
        ASSERT_EQ(checkin(VC_BINARY, 1234567, sid, v[k]), 0) << msg;
    }
    // The last three digits of the number go into the name b.567, and each digit before them is a
    // directory level.
    std::string dir = home + "/vc/1/2/3/4/b.567";
    EXPECT_EQ(readFile(dir + "/1.20"), v[20]) << "the newest version is a full copy";
    EXPECT_TRUE(exists(dir + "/1.9")) << "no delta to a wholly different version: full copy";
    for (int k = 1; k < 20; k++) {
        bool full = exists(dir + "/1." + std::to_string(k));
        // Version 1.k is rebuilt from the delta that carries the next number, so 1.9 would need
        // 1.10d.
        bool delta = exists(dir + "/1." + std::to_string(k + 1) + "d");
        EXPECT_TRUE(full || delta) << k;
        // Version 9 alone has no delta leading to it, since its successor shares nothing with it.
        EXPECT_FALSE(full && k != 9) << "only versions without a delta keep full copies: " << k;
    }
    for (int k = 1; k <= 20; k++) EXPECT_EQ(version(VC_BINARY, 1234567, "1." + std::to_string(k)), v[k]) << k;
}

TEST_F(VcHome, ThresholdZeroKeepsEveryVersionWhole) {
    setenv("TAVO_BINARY_THRESHOLD", "0", 1);
    ASSERT_EQ(create(VC_BINARY, 3, "first"), 0);
    std::string sid;
    checkout(VC_BINARY, 3, "1.1", &sid);
    ASSERT_EQ(checkin(VC_BINARY, 3, sid, "second"), 0) << msg;
    checkout(VC_BINARY, 3, "1.2", &sid);
    ASSERT_EQ(checkin(VC_BINARY, 3, sid, "third"), 0) << msg;
    std::string dir = archive(3, VC_BINARY);
    EXPECT_EQ(readFile(dir + "/1.1"), "first");
    EXPECT_EQ(readFile(dir + "/1.2"), "second");
    EXPECT_EQ(readFile(dir + "/1.3"), "third");
    // grep -q fails when no name ends in "d", so a non-zero status is the wanted result.
    EXPECT_EQ(system(("ls " + dir + " | grep -q 'd$'").c_str()) != 0, true) << "no delta files";
}

// Write failures aimed at files of one binary directory: the delta being
// written (a temporary "b" name there once the new full copy exists), or
// every file written there (the new full copy and the restore of s.binary
// and p.binary).
std::string seamDir, seamNewCopy;
// Both start false, and aimedWrite then passes everything on; a test sets one of them just before
// the check-in it wants to break.
bool failDelta = false, failSfile = false;
ssize_t aimedWrite(int fd, const void *buf, size_t n) {
    char link[64], target[VC_PATH_SIZE];
    // A write gets only a descriptor, so the file's path is read from its link under
    // /proc/self/fd.
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t len = readlink(link, target, sizeof target - 1);
    // readlink adds no terminating zero, so the length it returned must bound the string.
    std::string p = len > 0 ? std::string(target, static_cast<size_t>(len)) : "";
    // The slash is part of the comparison, so a directory whose name merely begins with the same
    // characters does not match.
    bool inDir = p.compare(0, seamDir.size() + 1, seamDir + "/") == 0;
    std::string base = inDir ? p.substr(seamDir.size() + 1) : "";
    // Waiting for the new full copy lets earlier temporary "b" files through, so the failure hits
    // the delta and not a step before it.
    if ((failDelta && inDir && base[0] == 'b' && exists(seamNewCopy)) ||
        (failSfile && inDir)) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, buf, n);
}

// Fixture for a check-in that breaks: 1.1 and 1.2 are stored, 1.3 is checked out and its lock
// held. A test sets a flag, runs the check-in, and restores osEnv before it looks at the result.
class BinaryCheckIn : public VcHome {
  protected:
    OsEnv saved;
    std::string dir, v1, v2, v3;
    std::string sfileBytes, lockBytes;
    void SetUp() override {
        VcHome::SetUp();
        saved = osEnv;
        v1 = randomBytes(20000, 11);
        v2 = mutate(v1, 12, 4, 20);
        v3 = mutate(v2, 13, 4, 20);
        ASSERT_EQ(create(VC_BINARY, 42, v1), 0);
        std::string sid;
        checkout(VC_BINARY, 42, "1.1", &sid);
        ASSERT_EQ(checkin(VC_BINARY, 42, sid, v2), 0) << msg;
        checkout(VC_BINARY, 42, "1.2", &sid);
        ASSERT_EQ(sid, "1.3");
        dir = archive(42, VC_BINARY);
        // Taken while 1.3 is checked out, so these are the bytes that a failed check-in has to put
        // back, lock file included.
        sfileBytes = readFile(dir + "/s.binary");
        lockBytes = readFile(dir + "/p.binary");
        seamDir = dir;
        seamNewCopy = dir + "/1.3";
        failDelta = failSfile = false;
        // Installed last, so that the check-ins above run with the ordinary functions.
        osEnv.write = aimedWrite;
    }
    void TearDown() override {
        // Put back here too, in case a failed assertion left the test before its own restore.
        osEnv = saved;
        VcHome::TearDown();
    }
    void expectEveryVersionStill() {
        EXPECT_EQ(version(VC_BINARY, 42, "1.2"), v2);
        EXPECT_EQ(version(VC_BINARY, 42, "1.1"), v1);
    }
};

TEST_F(BinaryCheckIn, AFailedDeltaPutsSbinaryBackAndLosesNoVersion) {
    failDelta = true;
    EXPECT_EQ(checkin(VC_BINARY, 42, "1.3", v3), -1);
    EXPECT_TRUE(msgHasStart(1675)) << msg;
    // From here on the writes must work again, since the rebuilt versions and the second check-in
    // need them.
    osEnv = saved;
    EXPECT_EQ(readFile(dir + "/s.binary"), sfileBytes);
    EXPECT_EQ(readFile(dir + "/p.binary"), lockBytes);
    EXPECT_FALSE(exists(dir + "/1.3")) << "s.binary has no 1.3, so neither has the directory";
    EXPECT_EQ(readFile(dir + "/1.2"), v2);
    expectEveryVersionStill();
    // The lock is back: the same check-in goes through now.
    msg[0] = '\0';
    ASSERT_EQ(checkin(VC_BINARY, 42, "1.3", v3), 0) << msg;
    EXPECT_EQ(version(VC_BINARY, 42, "1.3"), v3);
    expectEveryVersionStill();
}

TEST_F(BinaryCheckIn, WhenSbinaryCannotBePutBackTheBackupsAreKept) {
    failSfile = true;
    std::string work = upload(v3);
    // The name must be kept now, because the session has dropped it by the time vcPut returns.
    std::string t = vcSession.getTmpDirName();
    EXPECT_EQ(vcPut(VC_BINARY, 42, "1.3", work.c_str(), msg), 1637);
    osEnv = saved;
    EXPECT_STREQ(vcSession.getTmpDirName(), "") << "the session forgets T";
    ASSERT_TRUE(exists(t)) << "T keeps the backups";
    // The backups are the unique names in T that hold s.binary and p.binary.
    std::string sBackup, lockBackup;
    if (DIR *d = opendir(t.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string p = t + "/" + e->d_name;
            if (e->d_name[0] != 'b') continue;
            // The names are generated, so the backups are recognised by their contents, compared
            // with the bytes saved in SetUp.
            if (readFile(p) == sfileBytes) sBackup = p;
            if (readFile(p) == lockBytes) lockBackup = p;
        }
        closedir(d);
    }
    ASSERT_NE(sBackup, "");
    ASSERT_NE(lockBackup, "");
    std::string sfile = dir + "/s.binary", lock = dir + "/p.binary";
    // Each backup is followed by the file it belongs to, the lock first. The user needs both pairs
    // to put the files back by hand.
    EXPECT_TRUE(msgEndsWith(1637, lockBackup.c_str(), lock.c_str(), sBackup.c_str(), sfile.c_str()));
    EXPECT_TRUE(logged(1637, lockBackup.c_str(), lock.c_str(), sBackup.c_str(), sfile.c_str()));
    EXPECT_TRUE(exists(sfile)) << "a failed restore leaves s.binary as it was";
    expectEveryVersionStill();
}

TEST_F(VcHome, ReaderWaitsForAWriterOfTheSameDirectory) {
    ASSERT_EQ(create(VC_BINARY, 42, "contents"), 0);
    std::string dir = archive(42, VC_BINARY);
    // A flock belongs to the open file description, so this one also blocks a thread of the same
    // process that opens the directory for itself.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // a writer elsewhere
    std::atomic<bool> finished{false};
    std::string out = path("read");
    std::thread reader([&] {
        // The thread has its own message buffer, because the fixture's msg belongs to the main
        // thread.
        char own[MSG_BUFF_SIZE] = "";
        vcGetSCCSBinaryFile((dir + "/1.1").c_str(), out.c_str(), own);
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(finished.load()) << "the reader waits";
    // The lock must be released before join, or the two threads would wait for each other for
    // ever.
    flock(fd, LOCK_UN);
    reader.join();
    EXPECT_EQ(readFile(out), "contents");

    // Readers share the lock; a writer waits for them.
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    // Returns at once although fd holds a shared lock: rebuilding into an outside file is reading,
    // and needs no more than a shared lock itself.
    EXPECT_EQ(vcGetSCCSBinaryFile((dir + "/1.1").c_str(), out.c_str(), msg), 1);
    finished = false;
    std::thread writer([&] {
        char own[MSG_BUFF_SIZE] = "";
        // Without an output path the call may change the directory, so it counts as a writer and
        // waits even though 1.1 is already a full copy.
        vcGetSCCSBinaryFile((dir + "/1.1").c_str(), nullptr, own);
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(finished.load()) << "the writer waits";
    flock(fd, LOCK_UN);
    writer.join();
    close(fd);
}

TEST_F(VcHome, LockOnlyNeedsEveryDeltaDownToTheVersion) {
    ASSERT_EQ(create(VC_BINARY, 42, randomBytes(5000, 1)), 0);
    std::string sid;
    checkout(VC_BINARY, 42, "1.1", &sid);
    // The same seed gives the first version again, so the second is a light edit of it and a delta
    // is made.
    ASSERT_EQ(checkin(VC_BINARY, 42, sid, mutate(randomBytes(5000, 1), 3, 2, 5)), 0) << msg;
    std::string dir = archive(42, VC_BINARY);
    ASSERT_TRUE(exists(dir + "/1.2d"));
    unlink((dir + "/1.2d").c_str());
    char newSid[VC_SID_SIZE];
    msg[0] = '\0';
    // The contents go to /dev/null, yet the missing 1.2d must still be noticed: a lock on a
    // version that cannot be rebuilt would be of no use.
    EXPECT_EQ(vcGetEdit(VC_BINARY, 42, "1.1", "/dev/null", newSid, 1, msg), -1);
    EXPECT_EQ(std::string(msg), msgGet(1673, (dir + "/1.2d").c_str()));
    EXPECT_FALSE(exists(dir + "/p.binary")) << "no lock taken";
}

}  // namespace
