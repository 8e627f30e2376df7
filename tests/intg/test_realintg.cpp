// test_realintg.cpp - softtavo against a running tavod with the real
// Report and File programs: a directory listing whose name holds "_"
// lists only its own files, and an update extracts the release's files
// into the mapped workstation directory with their versions in the
// notices, with RECURSIVE also those of the subdirectories, never
// overwriting a file with pending changes.  softtavo, the broker and the probe run as processes of their
// own under a private Xvfb.  Check In, Set Context Mapping and a comparison
// of two versions are answered after their dialogs' OK, pressed as a user
// would.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "needs.h"
#include "sandbox.h"
#include "shellfixture.h"

namespace {


// The whole text of a file ("" when there is none).
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts a program with extra environment entries; its process id.
pid_t launch(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &dir,
             const std::string &errFile = "/dev/null") {
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string &e : env) putenv(strdup(e.c_str()));
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        FILE *err = freopen(errFile.c_str(), "w", stderr);
        (void)err;
        std::vector<char *> v;
        for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
        v.push_back(nullptr);
        execvp(v[0], v.data());
        _exit(127);
    }
    return pid;
}

// The names of /var/tmp's comparison temporaries holding one of texts.
std::vector<std::string> comparisonTemporaries(const std::vector<std::string> &texts) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator("/var/tmp", ec)) {
        std::string name = e.path().filename();
        if (name.rfind("ShowDifferences", 0) != 0) continue;
        if (std::find(texts.begin(), texts.end(), slurp(e.path())) != texts.end()) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

class SofttavoReal : public ShellFixture {
  protected:
    // Creates release r1 of component root and runs files in a scratch
    // directory (with d/ made) named by tag, its File -create ending in
    // " -release r1 -component root"; the shell's result.
    Shell releaseOf(const std::string &tag, const std::string &files) {
        std::string made = "/tmp/" + tag + "." + std::to_string(getpid());
        std::filesystem::create_directories(made + "/d");
        Shell r = sh("Release -create r1 -component root -process none && cd " + made + " && " + files +
                     " -release r1 -component root");
        std::filesystem::remove_all(made);
        return r;
    }

    // Runs softtavo (mapping work to release r1, component root, with home
    // below root) under a private Xvfb and bus, and the probe with the
    // steps; the probe's run and softtavo's standard error.  Each dialog
    // titled in press, in this order, gets a Return key once it shows (its
    // OK), as a user would press it.
    Shell serve(const std::string &root, const std::string &work, const std::string &steps, std::string &err,
                const std::vector<std::string> &press = {}) {
        std::string home = root + "/home", bus = root + "/bus";
        std::filesystem::create_directories(home);
        std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << work
                                         << "\n*logFileName:\t" << home << "/tavo.log\n*directory_prefix1:\t"
                                         << work << "\n*release1:\tr1\n*component1:\troot\n";
        std::string display, why;
        pid_t x = xvfbStart(&display, &why);
        EXPECT_GT(x, 0) << why;
        std::string bin = std::filesystem::path(SOFTTAVO_BIN).parent_path();
        std::vector<std::string> env = {"TAVO_TOOLBUS=" + bus, "HOME=" + home, "DISPLAY=" + display,
                                        "PATH=" + bin + ":" + getenv("PATH"), "TAVO_FAMILY=" + address};
        pid_t broker = launch({TOOLBUSD_BIN}, env, "");
        for (int i = 0; i < 100 && !std::filesystem::exists(bus + "/bus"); i++) usleep(50000);
        pid_t client = launch({SOFTTAVO_BIN, "-scope", "HOST"}, env, work, root + "/softtavo.err");
        std::ofstream(root + "/steps") << steps;
        std::string presser;
        if (!press.empty()) {
            std::ofstream titles(root + "/press");
            for (const std::string &t : press) titles << t << "\n";
            presser = "(export DISPLAY=" + display + "; while read -r t; do w=$(timeout 60 xdotool search --sync "
                      "--onlyvisible --name \"^$t\\$\" | head -n 1); [ -n \"$w\" ] || break; sleep 0.5; "
                      "xdotool key --window \"$w\" Return; done < " + root + "/press) >/dev/null 2>&1 & ";
        }
        Shell p = sh(presser + "TAVO_TOOLBUS=" + bus + " " + PROBE_BIN + " < " + root + "/steps");
        stop(client);
        stop(broker);
        stop(x);
        err = slurp(root + "/softtavo.err");
        return p;
    }
};

// One probe step from its fields.
std::string stepLine(const std::vector<std::string> &f) {
    std::string s;
    for (size_t i = 0; i < f.size(); i++) s += (i ? "\t" : "") + f[i];
    return s + "\n";
}

// The tab-separated fields of a line.
std::vector<std::string> fieldsOf(const std::string &line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, '\t')) out.push_back(f);
    return out;
}

TEST_F(SofttavoReal, ListAndUpdateADirectoryOfTheRelease) {
    std::string made = "/tmp/tavointgmade." + std::to_string(getpid());
    std::filesystem::create_directories(made + "/d_1");
    std::filesystem::create_directories(made + "/dX1");
    Shell r = sh("Release -create r1 -component root -process none && cd " + made +
                 " && echo one > d_1/x.c && echo two > dX1/y.c && echo three > d_1/z.c"
                 " && File -create d_1/x.c -release r1 -component root"
                 " && File -create dX1/y.c -release r1 -component root"
                 " && File -create d_1/z.c -release r1 -component root");
    std::filesystem::remove_all(made);
    ASSERT_EQ(r.status, 0) << r.err;

    std::string root = "/tmp/tavointgreal." + std::to_string(getpid());
    std::string home = root + "/home", work = root + "/work", bus = root + "/bus";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work + "/d_1");
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << work
                                     << "\n*logFileName:\t" << home << "/tavo.log\n*directory_prefix1:\t" << work
                                     << "\n*release1:\tr1\n*component1:\troot\n";
    std::string display, why;
    pid_t x = xvfbStart(&display, &why);
    EXPECT_GT(x, 0) << why;
    std::string bin = std::filesystem::path(SOFTTAVO_BIN).parent_path();
    std::vector<std::string> env = {"TAVO_TOOLBUS=" + bus, "HOME=" + home, "DISPLAY=" + display,
                                    "PATH=" + bin + ":" + getenv("PATH"), "TAVO_FAMILY=" + address};
    pid_t broker = launch({TOOLBUSD_BIN}, env, "");
    for (int i = 0; i < 100 && !std::filesystem::exists(bus + "/bus"); i++) usleep(50000);
    pid_t client = launch({SOFTTAVO_BIN, "-scope", "HOST"}, env, work, root + "/softtavo.err");
    std::string steps;
    auto line = [](std::vector<std::string> f) {
        std::string s;
        for (size_t i = 0; i < f.size(); i++) s += (i ? "\t" : "") + f[i];
        return s + "\n";
    };
    steps += line({"ping", "30000", "CM", "WINDOW"});
    steps += line({"dir", work + "/d_1"}) + line({"file", "*"});
    steps += line({"send", "Request", "CM", "VERSION-LIST-DIR", "l1", "list.txt"}) + line({"wait", "30000"});
    steps += line({"dir", work}) + line({"file", "d_1/*"});
    steps += line({"send", "Request", "CM", "VERSION-UPDATE-DIR", "u1"}) + line({"wait", "60000"});
    std::ofstream(root + "/steps") << steps;
    Shell p = sh("TAVO_TOOLBUS=" + bus + " " + PROBE_BIN + " < " + root + "/steps");
    stop(client);
    stop(broker);
    stop(x);
    std::string listing = slurp(work + "/d_1/list.txt"), xText = slurp(work + "/d_1/x.c");
    std::string zText = slurp(work + "/d_1/z.c"), yText = slurp(work + "/dX1/y.c");
    std::string err = slurp(root + "/softtavo.err");
    std::filesystem::remove_all(root);
    ASSERT_EQ(p.status, 0) << p.out << p.err << err;
    EXPECT_NE(p.out.find("PING\tanswered"), std::string::npos) << p.out << err;
    // The listing names the files of d_1 only, not those of dX1.
    EXPECT_NE(listing.find("d_1/x.c"), std::string::npos) << listing;
    EXPECT_NE(listing.find("d_1/z.c"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("dX1"), std::string::npos) << listing;
    std::istringstream lines(p.out);
    std::string l, listReply, updateReply;
    int notices = 0;
    while (std::getline(lines, l)) {
        if (l.find("\tVERSION-LIST-DIR\tl1\t") != std::string::npos) listReply = l;
        if (l.find("\tVERSION-UPDATE-DIR\tu1\t") != std::string::npos && l.rfind("RECV\tRequest", 0) != 0)
            updateReply = l;
        if (l.find("\tVERSION-CHECK-OUT\t") != std::string::npos) {
            notices++;
            EXPECT_EQ(l.rfind("RECV\tNotify", 0), 0u) << l;
            EXPECT_NE(l.find("\t1.1\t-\tCO"), std::string::npos) << "the version looked up: " << l;
        }
    }
    EXPECT_EQ(listReply.rfind("RECV\tNotify", 0), 0u) << p.out;
    EXPECT_NE(listReply.find("\tlist.txt\tCURRENT\t-"), std::string::npos) << listReply;
    EXPECT_EQ(updateReply.rfind("RECV\tNotify", 0), 0u) << p.out;
    EXPECT_EQ(notices, 2) << p.out;
    EXPECT_EQ(xText, "one\n");
    EXPECT_EQ(zText, "three\n");
    EXPECT_EQ(yText, "") << "a file of another directory was not extracted";
}

// What one update request of a row must do: the files it extracts (with
// version 1.1) and the one it skips, in no particular order.
struct RealUpdateCase {
    std::string id, keyword;
    std::vector<std::string> extracted, skipped;
};

TEST_F(SofttavoReal, RecursiveUpdateExtractsSubdirectoriesAndKeepsPendingChanges) {
    std::string made = "/tmp/tavointgmade." + std::to_string(getpid());
    std::filesystem::create_directories(made + "/d_1/sub");
    std::filesystem::create_directories(made + "/dX1");
    Shell r = sh("Release -create r1 -component root -process none && cd " + made +
                 " && echo one > d_1/x.c && echo four > d_1/sub/w.c && echo two > dX1/y.c && echo three > d_1/z.c"
                 " && File -create d_1/x.c -release r1 -component root"
                 " && File -create d_1/sub/w.c -release r1 -component root"
                 " && File -create dX1/y.c -release r1 -component root"
                 " && File -create d_1/z.c -release r1 -component root");
    std::filesystem::remove_all(made);
    ASSERT_EQ(r.status, 0) << r.err;

    std::string root = "/tmp/tavointgrec." + std::to_string(getpid()), work = root + "/work";
    std::filesystem::create_directories(work + "/d_1");
    std::ofstream(work + "/d_1/z.c") << "mine\n";  // writable: pending changes
    chmod((work + "/d_1/z.c").c_str(), 0644);
    const RealUpdateCase cases[] = {
        {"u1", "CURRENT", {"d_1/x.c"}, {"d_1/z.c"}},
        // x.c is read-only after u1 and extracted again; sub/w.c only now.
        {"u2", "RECURSIVE", {"d_1/sub/w.c", "d_1/x.c"}, {"d_1/z.c"}},
    };
    std::string steps = stepLine({"ping", "30000", "CM", "WINDOW"}) + stepLine({"dir", work}) +
                        stepLine({"file", "d_1/*"});
    for (const RealUpdateCase &c : cases)
        steps += stepLine({"send", "Request", "CM", "VERSION-UPDATE-DIR", c.id, c.keyword}) +
                 stepLine({"wait", "60000"});
    std::string err;
    Shell p = serve(root, work, steps, err);
    std::string xText = slurp(work + "/d_1/x.c"), wText = slurp(work + "/d_1/sub/w.c");
    std::string zText = slurp(work + "/d_1/z.c");
    bool yMade = std::filesystem::exists(work + "/dX1/y.c");
    std::filesystem::remove_all(root);
    ASSERT_EQ(p.status, 0) << p.out << p.err << err;

    std::istringstream lines(p.out);
    std::string l;
    size_t next = 0;
    std::vector<std::string> extracted, skipped;
    while (std::getline(lines, l) && next < std::size(cases)) {
        std::vector<std::string> f = fieldsOf(l);
        if (f.size() < 9 || f[0] != "RECV" || f[1] == "Request") continue;
        const RealUpdateCase &c = cases[next];
        if (f[3] == "VERSION-CHECK-OUT") {
            EXPECT_EQ(f[4], "(none)") << l;
            EXPECT_EQ(f[6], work) << "the notice's directory is the mapped one: " << l;
            if (f[1] == "Notify") {
                EXPECT_EQ(std::vector<std::string>(f.begin() + 9, f.end()),
                          (std::vector<std::string>{"1.1", "-", "CO"}))
                    << l;
                extracted.push_back(f[7]);
            } else {
                ASSERT_GE(f.size(), 13u) << l;
                EXPECT_EQ(f[12].rfind("2059-040 The file \"" + work + "/" + f[7] + "\" was not overwritten.", 0), 0u)
                    << l;
                skipped.push_back(f[7]);
            }
        }
        if (f[3] != "VERSION-UPDATE-DIR" || f[4] != c.id) continue;
        std::sort(extracted.begin(), extracted.end());
        EXPECT_EQ(extracted, c.extracted) << c.id << "\n" << p.out << err;
        EXPECT_EQ(skipped, c.skipped) << c.id;
        EXPECT_EQ(f[1], "Failure") << "a skipped file fails the update: " << l;
        ASSERT_GE(f.size(), 12u) << l;
        EXPECT_EQ(f[9], c.keyword) << l;
        EXPECT_EQ(f[11].rfind("2059-037 The following errors were encountered", 0), 0u) << l;
        extracted.clear(), skipped.clear();
        next++;
    }
    EXPECT_EQ(next, std::size(cases)) << "every update is answered:\n" << p.out << err;
    EXPECT_EQ(xText, "one\n");
    EXPECT_EQ(wText, "four\n") << "the subdirectory's file is extracted below the mapped directory";
    EXPECT_EQ(zText, "mine\n") << "pending changes are never overwritten";
    EXPECT_FALSE(yMade) << "a file of another directory was not extracted";
}

// The RECV line of the reply (not the request) with the given id, split.
std::vector<std::string> replyLine(const std::string &out, const std::string &id) {
    std::istringstream lines(out);
    std::string l;
    while (std::getline(lines, l)) {
        std::vector<std::string> f = fieldsOf(l);
        if (f.size() >= 9 && f[0] == "RECV" && f[1] != "Request" && f[4] == id) return f;
    }
    return {};
}

TEST_F(SofttavoReal, CheckInSetMappingAndCompareThroughTheirDialogs) {
    Shell r = releaseOf("tavointgmade", "echo one > d/a.c && echo top > top.c && File -create d/a.c top.c");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string root = "/tmp/tavointgdlg." + std::to_string(getpid()), work = root + "/work";
    std::string spaced = work + "/my dir";
    std::filesystem::create_directories(spaced);
    Shell co = sh("cd " + work + " && File -checkout d/a.c -release r1 && echo two >> d/a.c");
    ASSERT_EQ(co.status, 0) << co.err;

    std::string steps = stepLine({"ping", "30000", "CM", "WINDOW"});
    // Check In of the changed file, its comments from the request.
    steps += stepLine({"dir", work + "/d"}) + stepLine({"file", "a.c"}) +
             stepLine({"send", "Request", "CM", "VERSION-CHECK-IN", "c1", "-", "-", "-", "second", "version"}) +
             stepLine({"wait", "60000"});
    // A mapping of a directory whose name holds a blank, then an update
    // there through that mapping.
    steps += stepLine({"dir", spaced}) + stepLine({"file", "*"}) +
             stepLine({"send", "Request", "CM", "SET-MAPPING", "m1", "r1", "root"}) + stepLine({"wait", "60000"}) +
             stepLine({"send", "Request", "CM", "VERSION-UPDATE-DIR", "u1"}) + stepLine({"wait", "60000"});
    // The two versions compared.
    steps += stepLine({"dir", work + "/d"}) + stepLine({"file", "a.c"}) +
             stepLine({"send", "Request", "CM", "VERSION-COMPARE-REVS", "d1", "1.1", "1.2"}) +
             stepLine({"wait", "60000"});
    std::string err;
    std::vector<std::string> before = comparisonTemporaries({"one\n", "one\ntwo\n"});
    Shell p = serve(root, work, steps, err, {"Check In Files", "Set Context Mapping", "Show File Differences"});
    // softtavo is ended as soon as the comparison is answered: its two
    // temporaries must be gone by then.
    EXPECT_EQ(comparisonTemporaries({"one\n", "one\ntwo\n"}), before);
    std::string rc = slurp(root + "/home/.tavorc"), topText = slurp(spaced + "/top.c");
    Shell latest = sh("cd " + work + " && File -extract d/a.c -release r1 -stdout");
    std::filesystem::remove_all(root);
    ASSERT_EQ(p.status, 0) << p.out << p.err << err;

    std::vector<std::string> c1 = replyLine(p.out, "c1");
    ASSERT_GE(c1.size(), 13u) << p.out << err;
    EXPECT_EQ(c1[1], "Notify") << p.out;
    EXPECT_EQ(std::vector<std::string>(c1.begin() + 9, c1.end()),
              (std::vector<std::string>{"1.2", "-", "CO", "second version"}));
    EXPECT_EQ(latest.out, "one\ntwo\n") << "the checked-in text is the release's version";

    std::vector<std::string> m1 = replyLine(p.out, "m1");
    ASSERT_GE(m1.size(), 12u) << p.out << err;
    EXPECT_EQ(m1[1], "Notify");
    EXPECT_EQ(std::vector<std::string>(m1.begin() + 9, m1.end()), (std::vector<std::string>{"r1", "root", "-"}));
    EXPECT_NE(rc.find(":\t" + spaced + "\n"), std::string::npos) << "the directory is stored whole: " << rc;
    std::vector<std::string> u1 = replyLine(p.out, "u1");
    ASSERT_GE(u1.size(), 9u) << p.out << err;
    EXPECT_EQ(u1[1], "Notify") << p.out;
    EXPECT_EQ(topText, "top\n") << "the update went through the new mapping";

    std::vector<std::string> d1 = replyLine(p.out, "d1");
    ASSERT_GE(d1.size(), 14u) << p.out << err;
    EXPECT_EQ(d1[1], "Notify") << p.out;
    EXPECT_EQ(std::vector<std::string>(d1.begin() + 9, d1.end()),
              (std::vector<std::string>{"1.1", "1.2", "-", "-", "DIFFERENT"}));
}

// Check In and Extract of "d/a b.c" beside "d/a", each request's dialog
// pressed OK as it shows, against the real programs: the path reaches File
// whole, so the file beside it keeps its half-done edit out of the release
// and is never extracted over.
TEST_F(SofttavoReal, CheckInAndExtractOfAPathWithABlankNameThatFileAlone) {
    Shell r = releaseOf("tavointgblank", "echo one > 'd/a b.c' && echo first > d/a && File -create 'd/a b.c' d/a");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string root = "/tmp/tavointgblk." + std::to_string(getpid()), work = root + "/work";
    std::filesystem::create_directories(work);
    Shell co = sh("cd " + work + " && File -checkout 'd/a b.c' d/a -release r1 && echo two >> 'd/a b.c'"
                  " && echo half-done >> d/a");
    ASSERT_EQ(co.status, 0) << co.err;
    std::string steps = stepLine({"ping", "30000", "CM", "WINDOW"}) + stepLine({"dir", work + "/d"}) +
                        stepLine({"file", "a b.c"}) +
                        stepLine({"send", "Request", "CM", "VERSION-CHECK-IN", "c1", "-", "-", "-", "blank"}) +
                        stepLine({"wait", "60000"});
    std::string err;
    Shell in = serve(root, work, steps, err, {"Check In Files"});
    std::vector<std::string> c1 = replyLine(in.out, "c1");
    // The copy of "d/a b.c" goes, so that the extraction writes it anew.
    std::filesystem::remove(work + "/d/a b.c");
    std::string extractSteps = stepLine({"ping", "30000", "CM", "WINDOW"}) + stepLine({"dir", work + "/d"}) +
                               stepLine({"file", "a b.c"}) +
                               stepLine({"send", "Request", "CM", "VERSION-CHECK-OUT", "x1", "-", "-", "CO"}) +
                               stepLine({"wait", "60000"});
    std::string err2;
    Shell out = serve(root, work, extractSteps, err2, {"Extract Files"});
    std::vector<std::string> x1 = replyLine(out.out, "x1");
    std::string extracted = slurp(work + "/d/a b.c"), beside = slurp(work + "/d/a");
    Shell blank = sh("cd " + work + " && File -extract 'd/a b.c' -release r1 -stdout");
    Shell other = sh("cd " + work + " && File -extract d/a -release r1 -stdout");
    std::string log = slurp(root + "/home/tavo.log");
    std::filesystem::remove_all(root);
    ASSERT_EQ(in.status, 0) << in.out << in.err << err;
    ASSERT_GE(c1.size(), 10u) << in.out << err << "\nthe client's log:\n" << log;
    EXPECT_EQ(c1[1], "Notify") << in.out << err;
    EXPECT_EQ(blank.out, "one\ntwo\n") << "the file with the blank was checked in";
    EXPECT_EQ(other.out, "first\n") << "the file beside it was never stored";
    EXPECT_EQ(beside, "first\nhalf-done\n") << "nor overwritten";
    ASSERT_GE(x1.size(), 10u) << out.out << err2;
    EXPECT_EQ(x1[1], "Notify") << out.out << err2;
    EXPECT_EQ(extracted, "one\ntwo\n") << "the extraction wrote the file named";
}

}  // namespace

namespace {

// A listing that its result file cannot take whole (the file system of the
// mapped directory is full) is answered as failed, with the program's
// message, never as done.
TEST_F(SofttavoReal, AListingThatCannotBeWrittenWholeIsAnsweredAsFailed) {
    std::string made = "/tmp/tavointgmade." + std::to_string(getpid());
    std::filesystem::create_directories(made + "/d");
    Shell r = sh("Release -create r1 -component root -process none && cd " + made +
                 " && echo one > d/x.c && File -create d/x.c -release r1 -component root");
    std::filesystem::remove_all(made);
    ASSERT_EQ(r.status, 0) << r.err;

    std::string root = "/tmp/tavointgfull." + std::to_string(getpid()), work = root + "/work";
    std::string full = work + "/d";
    std::filesystem::create_directories(full);
    ASSERT_EQ(mount("tavotest", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755"), 0)
        << strerror(errno);
    {
        std::ofstream filler(full + "/filler");
        std::string block(1024, 'x');
        for (int i = 0; i < 64 && filler; i++) filler << block << std::flush;
    }
    std::string steps = stepLine({"ping", "30000", "CM", "WINDOW"}) + stepLine({"dir", full}) +
                        stepLine({"file", "*"}) +
                        stepLine({"send", "Request", "CM", "VERSION-LIST-DIR", "l1", "list.txt"}) +
                        stepLine({"wait", "30000"});
    std::string err;
    Shell p = serve(root, work, steps, err);
    umount2(full.c_str(), MNT_DETACH);
    std::filesystem::remove_all(root);
    ASSERT_EQ(p.status, 0) << p.out << p.err << err;
    std::istringstream lines(p.out);
    std::string l, reply;
    while (std::getline(lines, l))
        if (l.find("\tVERSION-LIST-DIR\tl1\t") != std::string::npos && l.rfind("RECV\tRequest", 0) != 0) reply = l;
    EXPECT_EQ(reply.rfind("RECV\tFailure", 0), 0u) << p.out;
}

}  // namespace
