// The layer's own reading of SCCS versions: every version of archives with
// changes, deletions, insertions, branches, a removed delta, keywords, an
// exclusion and an empty first version is compared byte for byte with what
// get writes, keywords expanded and not, and the reading is shown to run in
// the process where it may (no command) and to leave the rest to get.
#include <sys/wait.h>

#include <map>
#include <random>

#include "vcfixture.h"

using namespace vctest;

namespace {

int forks = 0;
// Counts the layer's forks and forks.
pid_t countingFork() {
    forks++;
    return fork();
}

// Runs a CSSC command line (words quoted by the caller) in dir; returns its
// standard output, and its exit status in *status.
std::string cssc(const std::string &dir, const std::string &line, int *status = nullptr) {
    std::string cmd = "cd '" + dir + "' && " + std::string(kCssc) + "/" + line + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = p ? pclose(p) : -1;
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return out;
}

// The SIDs of the archive's delta table, with whether each is removed ("R").
std::map<std::string, bool> sidsOf(const std::string &archive) {
    std::map<std::string, bool> sids;
    std::istringstream in(readFile(archive));
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 5 && line.compare(0, 3, "\001d ") == 0)
            sids[line.substr(5, line.find(' ', 5) - 5)] = line[3] == 'R';
    return sids;
}

// An edit of text: some lines changed, some removed, some added, by seed.
std::string edited(const std::string &text, unsigned seed, const std::vector<std::string> &extra) {
    std::mt19937 rng(seed);
    std::istringstream in(text);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        unsigned r = rng() % 10;
        if (r == 0) continue;                                           // removed
        if (r == 1) out += "changed " + std::to_string(seed) + " " + lines[i] + "\n";
        else out += lines[i] + "\n";
        if (r == 2) out += "added after " + std::to_string(i) + " by " + std::to_string(seed) + "\n";
        if (r == 3 && !extra.empty()) out += extra[rng() % extra.size()] + "\n";
    }
    if (out.empty()) out = "refilled " + std::to_string(seed) + "\n";
    return out;
}

class Weave : public VcHome {
  protected:
    OsEnv saved;
    void SetUp() override {
        VcHome::SetUp();
        saved = osEnv;
    }
    void TearDown() override {
        osEnv = saved;
        VcHome::TearDown();
    }

    // The archive of source id made from first, in its directory; returns
    // the directory.
    std::string start(long id, const std::string &first) {
        if (first.empty()) {
            EXPECT_EQ(vcInitializeFile(archive(id).c_str(), nullptr, VC_TEXT, msg), 0) << msg;
        } else {
            EXPECT_EQ(create(VC_TEXT, id, first), 0) << msg;
        }
        std::string a = archive(id);
        return a.substr(0, a.rfind('/'));
    }

    // Checks out sid (with extra get options) and checks in its edit.
    void step(const std::string &dir, const std::string &name, const std::string &sid, unsigned seed,
              const std::vector<std::string> &extra = {}, const std::string &options = "") {
        int status;
        std::string base = cssc(dir, "get -p -k -r" + sid + " s." + name, &status);
        ASSERT_EQ(status, 0) << sid;
        cssc(dir, "get -e -g " + options + " -r" + sid + " s." + name, &status);
        ASSERT_EQ(status, 0) << sid;
        writeFile(dir + "/" + name, edited(base, seed, extra));
        cssc(dir, "delta -y s." + name, &status);
        ASSERT_EQ(status, 0) << sid;
    }

    // Every version of source id, both ways, against get; inProcess tells
    // for each SID and way whether no command may run.
    void compareAll(long id, const std::function<bool(const std::string &, int)> &inProcess) {
        std::string a = archive(id), dir = a.substr(0, a.rfind('/')), name = a.substr(a.rfind('/') + 1);
        auto sids = sidsOf(a);
        ASSERT_GE(sids.size(), 2u);
        for (const auto &[sid, removed] : sids) {
            for (int noKeywords : {1, 0}) {
                SCOPED_TRACE(name + " " + sid + (noKeywords ? " -k" : " expanded"));
                int status;
                std::string want = cssc(dir, "get -p -s " + std::string(noKeywords ? "-k " : "") + "-r" + sid +
                                                 " " + name, &status);
                std::string out = path("weave.out");
                unlink(out.c_str());
                msg[0] = '\0';
                forks = 0;
                osEnv.fork = countingFork;
                int rc = vcExtractFile(a.c_str(), sid.c_str(), noKeywords, "kw", out.c_str(), "", "", msg);
                osEnv = saved;
                if (removed) {
                    EXPECT_NE(status, 0);
                    EXPECT_NE(rc, 0);
                    continue;
                }
                ASSERT_EQ(status, 0);
                ASSERT_EQ(rc, 0) << msg;
                EXPECT_EQ(readFile(out), want);
                if (inProcess(sid, noKeywords))
                    EXPECT_EQ(forks, 0);
                else
                    EXPECT_GT(forks, 0);
            }
        }
    }
};

// Text with what a reader may stumble on: empty lines, per cent signs that
// are no keywords, tabs, a long line, trailing blanks.
std::string firstText() {
    std::string s;
    for (int i = 0; i < 40; i++) {
        s += "line " + std::to_string(i) + " of the first version\n";
        if (i % 9 == 4) s += "\n";
        if (i % 11 == 5) s += "100% sure, 50%% and %x% and %1% stay\n";
        if (i % 13 == 6) s += "\ttabbed\t \n";
    }
    s += std::string(480, 'w') + "\n";
    return s;
}

TEST_F(Weave, TrunkBranchesAndARemovedDeltaReadAsGetReadsThem) {
    std::string dir = start(61, firstText());
    step(dir, "61", "1.1", 1);
    step(dir, "61", "1.2", 2);
    step(dir, "61", "1.3", 3);
    step(dir, "61", "1.2", 4);       // the branch 1.2.1.1
    step(dir, "61", "1.2.1.1", 5);   // 1.2.1.2
    step(dir, "61", "1.4", 6);
    step(dir, "61", "1.1", 7);       // the branch 1.1.1.1
    step(dir, "61", "1.5", 8);
    step(dir, "61", "1.2.1.2", 9);
    step(dir, "61", "1.6", 10);
    int status;
    cssc(dir, "rmdel -r1.7 s.61", &status);
    ASSERT_EQ(status, 0);
    compareAll(61, [](const std::string &, int) { return true; });
}

TEST_F(Weave, VersionsWithKeywordsAreLeftToGetWhenExpanded) {
    const std::vector<std::string> keywords = {"id %I% of %M%", "release %R% level %L%", "made %E% %U% %Y%%Q%",
                                               "branch %B% seq %S% %Z% %G% %C% %A%"};
    std::string dir = start(62, firstText());
    step(dir, "62", "1.1", 11, keywords);
    step(dir, "62", "1.2", 12);
    step(dir, "62", "1.3", 13, keywords);
    std::map<std::string, bool> plain;
    for (const auto &[sid, removed] : sidsOf(archive(62))) {
        std::string text = cssc(dir, "get -p -k -r" + sid + " s.62");
        bool none = true;
        for (const char *k : {"%I%", "%R%", "%E%", "%B%"}) none = none && text.find(k) == std::string::npos;
        plain[sid] = none;
    }
    ASSERT_FALSE(plain["1.2"]) << "the keywords are in";
    compareAll(62, [&](const std::string &sid, int noKeywords) { return noKeywords || plain[sid]; });
}

TEST_F(Weave, HistoriesWithAnExcludedDeltaAndAnEmptyStartAreRead) {
    std::string dir = start(63, firstText());
    step(dir, "63", "1.1", 21);
    step(dir, "63", "1.2", 22);
    step(dir, "63", "1.3", 23, {}, "-x1.2");  // 1.4 excludes 1.2
    step(dir, "63", "1.4", 24);
    compareAll(63, [](const std::string &sid, int) { return sid < "1.4"; });

    dir = start(64, "");
    step(dir, "64", "1.1", 31);
    step(dir, "64", "1.2", 32);
    compareAll(64, [](const std::string &, int) { return true; });
}

// The archive's checksum is summed over every byte, in long runs of large
// ones too, and over every length of tail: each such archive is read in the
// process (its sum found right), and one with a byte changed is not.
TEST_F(Weave, ChecksumsOfLongArchivesAndEveryTailLengthAreSummedRight) {
    long id = 70;
    // Extracts version 1.1 of archive a into out: the forks it took, -1
    // when it failed.
    auto forksToRead = [&](const std::string &a, const std::string &out) {
        unlink(out.c_str());
        forks = 0;
        osEnv.fork = countingFork;
        msg[0] = '\0';
        int rc = vcExtractFile(a.c_str(), "1.1", 1, "kw", out.c_str(), "", "", msg);
        osEnv = saved;
        return rc == 0 ? forks : -1;
    };
    // length bytes of fill, a newline every 100 bytes and at the end, as
    // archive id; its path.
    auto archiveOf = [&](size_t length, char fill, std::string *text) {
        *text = std::string(length, fill);
        for (size_t at = 99; at < length; at += 100) (*text)[at] = '\n';
        text->back() = '\n';
        start(id, *text);
        return archive(id++);
    };
    for (size_t length : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 1031u, 1032u, 1033u, 20000u}) {
        SCOPED_TRACE(length);
        std::string text;
        const std::string a = archiveOf(length, '~', &text), out = path("weave.out");
        EXPECT_EQ(forksToRead(a, out), 0) << msg;
        EXPECT_EQ(readFile(out), text);
        if (length < 1000) continue;
        // One byte of the body changed, the stated sum kept: the reader
        // leaves it to get.
        std::string bytes = readFile(a);
        const size_t body = bytes.find("~~");
        ASSERT_NE(body, std::string::npos);
        bytes[body + 1] = '}';
        chmod(a.c_str(), 0644);
        writeFile(a, bytes);
        EXPECT_GT(forksToRead(a, out), 0) << msg;
    }
    // Bytes of 0xff, the largest a lane can gain, in a long run and in every
    // length of tail.  CSSC states their sum as signed characters; an
    // archive that states it as unsigned ones (as an unsigned-char machine
    // writes it) is sound too.  Both are read in the process, to the same
    // text.
    for (size_t length : {1u, 2u, 20000u, 20001u, 20002u, 20003u, 20004u, 20005u, 20006u, 20007u}) {
        SCOPED_TRACE(length);
        std::string text;
        const std::string a = archiveOf(length, '\xff', &text), out = path("weave.out");
        for (int asUnsigned : {0, 1}) {
            SCOPED_TRACE(asUnsigned);
            if (asUnsigned) {
                std::string bytes = readFile(a);
                const size_t head = bytes.find('\n') + 1;
                ASSERT_EQ(head, 8u);
                unsigned sum = 0;
                for (size_t at = head; at < bytes.size(); at++) sum += static_cast<unsigned char>(bytes[at]);
                char stated[8];
                snprintf(stated, sizeof stated, "%05u", sum & 0xffff);
                bytes.replace(2, 5, stated);
                chmod(a.c_str(), 0644);
                writeFile(a, bytes);
            }
            EXPECT_EQ(forksToRead(a, out), 0) << msg;
            EXPECT_EQ(readFile(out), text);
        }
    }
}

}  // namespace
