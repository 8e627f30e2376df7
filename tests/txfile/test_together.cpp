// Several workers of one family at once over one archive directory: eight
// clients create, check out and check in files whose sources all share
// vc/0/0/0/0, each phase started for all of them at once.  Every command
// succeeds, every version reads back as it went in, and the family checker
// finds nothing after.  CSSC takes the "z." lock of each archive through
// files of the directory that all its archives share (nfslck<n>), so a
// worker that took such a file from a command of another worker would stop
// that command for good.  The second round runs commands that hold such a
// file a while before CSSC's own: whatever runs in the other workers
// meanwhile (their transactions wait for the database's write lock today,
// so none of their archive commands does) must leave it alone.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "family.h"
#include "familycheck.h"
#include "hostilerun.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWorkers = 8;
constexpr int kFilesEach = 5;  // two rounds of 40 sources, all below 100: one directory
// GNU CSSC, the family's version control.
const std::string kCssc = "/usr/lib/x86_64-linux-gnu/cssc";

// The text of version v of file name.
std::string textOf(const std::string &name, int v) {
    std::string s;
    for (int n = 0; n < 12; n++) s += name + " version " + std::to_string(v) + " line " + std::to_string(n) + "\n";
    return s;
}

class Together : public HostileShell {
  protected:
    void TearDown() override {
        if (!bin.empty()) fs::remove_all(bin);
        HostileShell::TearDown();
    }

    // Restarts tavod with kWorkers slots and version-control commands from
    // vcBin.
    void restartWith(const std::string &vcBin) {
        ASSERT_EQ(tavodStop(family), 0);
        TavodOptions options;
        options.env = {"TAVO_VCBIN=" + vcBin, "TAVO_VCTIMEOUT=60"};
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, std::to_string(kWorkers)}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, kWorkers, 20000), 0);
    }

    // A directory of the family's version-control commands in which every
    // command that takes an archive's lock makes a file of the nfslck kind
    // beside the archive first, keeps it a while, not held open, and fails
    // when it was taken meanwhile; then runs CSSC's command.  It widens what
    // CSSC does between making its file and looking at it again to a time
    // in which the other workers surely run their commands.
    std::string lockStepWidened() {
        char pattern[] = "/tmp/togetherbinXXXXXX";
        if (mkdtemp(pattern) == nullptr) return "";
        bin = pattern;
        chmod(bin.c_str(), 0755);
        const std::string &real = kCssc;
        for (const char *word : {"admin", "delta", "get", "unget", "rmdel", "prs", "val", "sact", "prt", "what"}) {
            std::string target = real + "/" + word, path = bin + "/" + word;
            if (std::string(word) == "get" || std::string(word) == "admin" || std::string(word) == "delta" ||
                std::string(word) == "unget" || std::string(word) == "rmdel") {
                std::string lock = std::string(word) == "get" ? "case \" $* \" in *' -e '*) ;; *) exec '" + target +
                                                                     "' \"$@\" ;; esac\n"
                                                               : "";
                std::ofstream(path) << "#!/bin/sh\n" << lock
                                    << "for a; do :; done\nf=\"$(dirname \"$a\")/nfslck$$\"\n: > \"$f\"\nsleep 0.2\n"
                                       "[ -e \"$f\" ] || { echo \"$f was taken\" >&2; exit 9; }\nrm -f \"$f\"\nexec '"
                                    << target << "' \"$@\"\n";
                chmod(path.c_str(), 0755);
            } else if (symlink(target.c_str(), path.c_str()) != 0) {
                return "";
            }
        }
        return bin;
    }

    // The names of the files of worker w.
    static std::vector<std::string> filesOf(int w) {
        std::vector<std::string> names;
        for (int k = 0; k < kFilesEach; k++) names.push_back("w" + std::to_string(w) + "_" + std::to_string(k) + ".c");
        return names;
    }
    static std::string words(const std::vector<std::string> &names) {
        std::string s;
        for (const std::string &n : names) s += " " + n;
        return s;
    }

    // Runs command(w) for every worker w at once and expects each to succeed.
    void allAtOnce(const std::string &phase, const std::function<std::string(int)> &command) {
        for (int w = 0; w < kWorkers; w++) start(phase + std::to_string(w), command(w));
        for (int w = 0; w < kWorkers; w++) {
            Shell r = finish(phase + std::to_string(w), 120000);
            EXPECT_EQ(r.status, 0) << phase << " of worker " << w << ": " << r.err << r.out;
        }
    }

    // Version sid of file name as its archive holds it.
    std::string stored(const std::string &name, const std::string &sid) {
        std::string source = one("SELECT f.SOURCEID FROM FILES f JOIN PATH p ON p.ID = f.NUPATHID WHERE p.NAME = '" +
                                 name + "';");
        if (source.empty() || source.size() > 2) return "source " + source + " not below vc/0/0/0/0";
        std::string archive = family.home + "/vc/0/0/0/0/s." + std::string(2 - source.size(), '0') + source;
        return sh(kCssc + "/get -p -s -k -r" + sid + " '" + archive + "'").out;
    }

    std::string bin;  // the stand-in commands' directory, "" when none
};

// The phases of all workers over the real CSSC, and over commands whose
// lock step takes long.
TEST_F(Together, WorkersChangingArchivesOfOneDirectoryAtOnceAllSucceed) {
    struct Case {
        const char *name;
        bool widened;
    } cases[] = {{"CSSC", false}, {"lock step widened", true}};
    ASSERT_EQ(sh("Release -create r1 -component root -process none").status, 0);
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string commands = c.widened ? lockStepWidened() : kCssc;
        ASSERT_FALSE(commands.empty());
        restartWith(commands);
        std::string tag = "r" + std::to_string(round++) + "_";
        auto mine = [&](int w) {
            std::vector<std::string> names;
            for (const std::string &n : filesOf(w)) names.push_back(tag + n);
            return names;
        };
        for (int w = 0; w < kWorkers; w++)
            for (const std::string &n : mine(w)) write(n, textOf(n, 1));
        allAtOnce(tag + "create",
                  [&](int w) { return "File -create" + words(mine(w)) + " -release r1 -component root"; });
        allAtOnce(tag + "checkout", [&](int w) { return "File -checkout" + words(mine(w)) + " -release r1"; });
        for (int w = 0; w < kWorkers; w++)
            for (const std::string &n : mine(w)) write(n, textOf(n, 2));
        allAtOnce(tag + "checkin",
                  [&](int w) { return "File -checkin" + words(mine(w)) + " -release r1 -remarks together"; });
        int wrong = 0;
        std::string first;
        for (int w = 0; w < kWorkers; w++)
            for (const std::string &n : mine(w))
                if (stored(n, "1.1") != textOf(n, 1) || stored(n, "1.2") != textOf(n, 2)) {
                    if (wrong++ == 0) first = n;
                }
        EXPECT_EQ(wrong, 0) << "files stored wrong, the first " << first;
        EXPECT_EQ(familyCheck(family), "");
    }
}

}  // namespace
