// The fault sweep: each transaction of the file, level and release commands
// run against a tavod whose every write, sync, rename, link, unlink, open
// for writing, truncate, close and mkdir goes through the fault injector
// (faultinject.h).  A scenario sets up the state, counts the points of its
// command, and then for each point N and each action (the call fails with
// ENOSPC, a sync fails with EIO, the process is killed before the call,
// killed after it) runs the command once with that fault armed; then one
// harmless command (which settles what a killed worker left), the family
// checker (familycheck.h), the same command again (or, where the first run
// went through, the state must show it done) and the checker once more.
// Every fault found names the scenario, N, the kinds counted, the action and
// the injector's log line of point N.
//
// In CI each scenario runs a sample of its points: every point of the first
// and the last few, a stride between them, so that a scenario stays within
// about a minute.  TAVO_SWEEP_FULL=1 in the environment runs every point.
// Each scenario prints its number of points and of runs.
//
// Faults that the sweep finds and that are not mended yet are listed in
// knownFaults below: their lines are printed as known and do not fail the
// test; every other line does.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "family.h"
#include "familycheck.h"
#include "hostilerun.h"
#include "shellfixture.h"

#include "faultinject.h"

namespace fs = std::filesystem;

namespace {

// Lines of the sweep that are faults known and not mended yet, each with the
// part of its text that names it.  They are printed, and do not fail.
struct KnownFault {
    const char *scenario;  // "" for every scenario
    const char *text;      // a part of the finding's line
    const char *note;      // what it is
};
constexpr KnownFault knownFaults[] = {
    {"", "temporary file of the family left: /var/tmp/tavo",
     "a worker killed outright leaves its transfer directory; nothing removes it"},
};

// One thing that went wrong in one run.
struct Finding {
    std::string line;   // the run's head and what went wrong
    bool known = false;
    std::string what;   // what went wrong alone: a fault that stays is reported at its first run
};

// A plan as words for the messages.
std::string planText(const FaultPlan &p) {
    std::string kinds;
    for (int k = 1; k <= FK_MKDIR; k <<= 1)
        if (p.kinds & k) kinds += (kinds.empty() ? "" : "+") + std::string(faultKindName(k));
    if (p.kinds == FK_ALL) kinds = "all";
    const char *action = p.action == FA_FAIL          ? (p.err == EIO ? "fail EIO" : "fail ENOSPC")
                         : p.action == FA_KILL_BEFORE ? "kill before"
                         : p.action == FA_KILL_AFTER  ? "kill after"
                                                      : "count";
    return "kinds=" + kinds + " N=" + std::to_string(p.nth) + " action=" + action;
}

// The points to run of count: all of them for a full sweep, else the first
// and the last few and a stride between them, at most about budget.
std::vector<long long> samplePoints(long long count, bool full, long long budget) {
    std::vector<long long> out;
    if (full || count <= budget) {
        for (long long n = 1; n <= count; n++) out.push_back(n);
        return out;
    }
    const long long edge = std::min<long long>(4, budget / 4);
    std::set<long long> chosen;
    for (long long n = 1; n <= edge; n++) chosen.insert(n);
    for (long long n = count - edge + 1; n <= count; n++) chosen.insert(n);
    long long inner = std::max<long long>(1, budget - 2 * edge);
    long long stride = std::max<long long>(1, (count - 2 * edge) / inner);
    for (long long n = edge + 1; n <= count - edge && static_cast<long long>(chosen.size()) < budget; n += stride)
        chosen.insert(n);
    return {chosen.begin(), chosen.end()};
}

// What one scenario is: how run i's state is made, its command, and whether
// the state shows run i's command done.
struct Scenario {
    std::string name;
    // Makes the state of run i; "" or what failed.
    std::function<std::string(int i)> setup;
    // The command line of run i (run in the scratch directory).
    std::function<std::string(int i)> command;
    // "" when the family's state shows run i's command done, else what is
    // not done.
    std::function<std::string(int i)> done;
    // Points per action in CI (the sample's budget).
    long long budget = 50;
    // A part of the path of the points that are all run, sample or not
    // (a file that must be whole at every point of its writing); "" none.
    std::string cover;
    // The text of the files that run i writes whole, "" while they are not
    // there; taken after the faulted command, it must be "" or the text
    // that the run's end holds (the command's or its retry's).  None: not
    // checked.
    std::function<std::string(int i)> snapshot;
};

// The family of a sweep: tavod with one slot under the injector, a release
// r1 without tracking (and, for the level scenarios, a component lib with a
// release rl of the level subprocess), and a file base.c that the harmless
// command views.
class Sweep : public HostileShell {
  protected:
    void SetUp() override {
        HostileShell::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        for (const char *line : {"Release -create r1 -component root -process none",
                                 "Release -create r2 -component root -process none",
                                 "User -create base -address base@example.com",
                                 "Host -create root@localhost -login base",
                                 "Component -create lib -parent root -process verify",
                                 "Release -create rl -component lib -process trackLevel"}) {
            Shell s = sh(line);
            ASSERT_EQ(s.status, 0) << line << "\n" << s.err;
        }
        write("base.c", "base\n");
        Shell s = run("File -create base.c -release r1 -component root");
        ASSERT_EQ(s.status, 0) << s.err;
        control = family.home + "/fault.control";
        ASSERT_EQ(faultControlMake(control, family.uid, family.gid), 0);
        restartUnderInjector();
        full = getenv("TAVO_SWEEP_FULL") != nullptr && std::string(getenv("TAVO_SWEEP_FULL")) == "1";
    }
    // Restarts tavod with one slot and the injector's environment.
    void restartUnderInjector() {
        faultDisarm(control);
        ASSERT_EQ(tavodStop(family), 0);
        TavodOptions options;
        options.env = faultEnvironment(control);
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }
    // Runs a command line in the scratch directory, bounded in time.
    Shell bounded(const std::string &line) { return run("timeout 60 " + line); }

    // The text of file path of r1 as File -extract gives it.
    std::string extracted(const std::string &path, const std::string &release = "r1") {
        Shell s = run("File -extract " + path + " -release " + release + " -stdout");
        return s.status == 0 ? s.out : "error: " + s.err;
    }
    // The number of rows of a query's count.
    std::string count(const std::string &sql) { return one("SELECT COUNT(*) " + sql + ";"); }

    // Counts the points of kinds of scenario s's command (run i).  Returns
    // the count; -1 after adding the reason to *findings when the command
    // did not go through unarmed.
    long long countPoints(const Scenario &s, int i, int kinds, std::vector<Finding> *findings) {
        std::string why = s.setup(i);
        if (!why.empty()) {
            findings->push_back({s.name + " count: the state could not be made: " + why});
            return -1;
        }
        FaultPlan plan;
        plan.kinds = kinds;
        plan.action = FA_COUNT;
        faultArm(control, plan);
        Shell r = bounded(s.command(i));
        FaultShot shot = faultRead(control);
        countLog = faultLog(control, 1, shot.count);
        faultDisarm(control);
        std::string done = s.done(i);
        std::string faults = familyCheck(family);
        if (r.status != 0 || !done.empty() || !faults.empty()) {
            findings->push_back({s.name + " count: the command without a fault failed (" +
                                 std::to_string(r.status) + "): " + r.err + done + faults});
            return -1;
        }
        return shot.count;
    }

    // Runs scenario s's command of run i once with plan armed and checks
    // what it left; what went wrong goes to *findings.  Returns false when
    // the point was not reached.
    bool runPoint(const Scenario &s, int i, const FaultPlan &plan, std::vector<Finding> *findings) {
        std::string head = s.name + " " + planText(plan);
        // A fault may have ended the worker of the last run: its slot's next
        // worker first.
        if (tavodWaitReady(family, 1, 20000) != 0) restartUnderInjector();
        std::string why = s.setup(i);
        if (!why.empty()) {
            findings->push_back({head + ": the state could not be made: " + why});
            return true;
        }
        faultArm(control, plan);
        Shell r = bounded(s.command(i));
        FaultShot shot = faultRead(control);
        std::string point = faultLog(control, plan.nth, plan.nth);
        while (!point.empty() && point.back() == '\n') point.pop_back();
        faultDisarm(control);
        head += " [" + (point.empty() ? shot.what + " " + shot.program : point) + "]";
        // A command's text as one line; the checker's lines one finding each.
        auto flat = [](std::string t) {
            while (!t.empty() && t.back() == '\n') t.pop_back();
            for (char &c : t)
                if (c == '\n') c = ' ';
            return t;
        };
        auto add = [&](const std::string &what) {
            for (const std::string &l : hostile::lines(what)) findings->push_back({head + ": " + l, false, l});
        };
        if (r.status == 124) add("the command hung");
        std::string early = s.snapshot ? s.snapshot(i) : "";
        if (plan.action == FA_KILL_BEFORE || plan.action == FA_KILL_AFTER) {
            if (tavodWaitReady(family, 1, 20000) != 0) {
                add("the slot was not ready again after the kill");
                restartUnderInjector();
            }
        }
        // The harmless command: a read, which settles a killed worker's change.
        Shell view = bounded("File -view base.c -release r1");
        if (view.status != 0) add("the harmless view after it failed: " + flat(view.err));
        add(familyCheck(family));
        std::string done = s.done(i);
        if (r.status == 0) {
            if (!done.empty()) add("the command said it went through, but: " + done);
        } else if (!done.empty()) {
            Shell again = bounded(s.command(i));
            if (again.status != 0) {
                add("the command again failed (" + std::to_string(again.status) + "): " + flat(again.err));
            } else if (!(done = s.done(i)).empty()) {
                add("the command again went through, but: " + done);
            }
            add(familyCheck(family));
        }
        if (s.snapshot && !early.empty() && early != s.snapshot(i))
            add("a file was left part written: " + std::to_string(early.size()) + " bytes, not the " +
                std::to_string(s.snapshot(i).size()) + " that it holds whole");
        return shot.fired;
    }
    std::string countLog;  // the log of the last count

    // The points of the last count whose log line names cover.
    std::vector<long long> coveredPoints(const std::string &cover) {
        std::vector<long long> points;
        if (cover.empty()) return points;
        std::istringstream log(countLog);
        for (std::string line; std::getline(log, line);)
            if (line.find(cover) != std::string::npos) points.push_back(std::stoll(line));
        return points;
    }

    // Sweeps scenario s: counts, runs the sample of points of each action,
    // prints the figures and the findings, and fails on every finding that
    // is not a known fault.
    void sweep(const Scenario &s) {
        auto started = std::chrono::steady_clock::now();
        std::vector<Finding> findings;
        int i = 0;
        long long others = countPoints(s, i++, FK_ALL & ~FK_SYNC, &findings);
        std::vector<long long> coverOthers = coveredPoints(s.cover);
        long long syncs = countPoints(s, i++, FK_SYNC, &findings);
        std::vector<long long> coverSyncs = coveredPoints(s.cover);
        ASSERT_TRUE(others >= 0 && syncs >= 0) << findings.back().line;
        long long all = others + syncs;
        std::vector<long long> coverAll;
        if (!s.cover.empty()) {
            // Its own count: the numbers of a run vary by a few points
            // (a directory made once, a notice), so each covered point
            // takes its neighbours with it.
            ASSERT_GE(countPoints(s, i++, FK_ALL, &findings), 0) << findings.back().line;
            coverAll = coveredPoints(s.cover);
        }
        struct Pass {
            int kinds;
            FaultAction action;
            int err;
            long long points;
            const std::vector<long long> &covered;
        } passes[] = {
            {FK_ALL & ~FK_SYNC, FA_FAIL, ENOSPC, others, coverOthers},
            {FK_SYNC, FA_FAIL, EIO, syncs, coverSyncs},
            {FK_ALL, FA_KILL_BEFORE, 0, all, coverAll},
            {FK_ALL, FA_KILL_AFTER, 0, all, coverAll},
        };
        long long runs = 0, missed = 0;
        for (const Pass &p : passes) {
            std::vector<long long> chosen = samplePoints(p.points, full, s.budget);
            for (long long n : p.covered)
                for (long long near = n - 2; near <= n + 2; near++)
                    if (near >= 1 && near <= p.points) chosen.push_back(near);
            std::sort(chosen.begin(), chosen.end());
            chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
            for (long long n : chosen) {
                FaultPlan plan;
                plan.kinds = p.kinds;
                plan.nth = n;
                plan.action = p.action;
                if (p.err != 0) plan.err = p.err;
                if (!runPoint(s, i++, plan, &findings)) missed++;
                runs++;
                if (HasFatalFailure()) return;
            }
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        printf("[ sweep    ] %s: %lld points (%lld syncs), %lld runs%s, %lld points not reached, %.0f s\n",
               s.name.c_str(), all, syncs, runs, full ? " (full)" : " (sampled)", missed, seconds);
        for (Finding &f : findings) {
            for (const KnownFault &k : knownFaults) {
                if ((k.scenario[0] == '\0' || s.name == k.scenario) && f.line.find(k.text) != std::string::npos)
                    f.known = true;
            }
        }
        // Each fault once, at the first run that showed it, with the number
        // of runs that showed it.
        std::map<std::string, size_t> seen;
        for (const Finding &f : findings) seen[f.what.empty() ? f.line : f.what]++;
        size_t known = 0;
        for (const Finding &f : findings) {
            auto it = seen.find(f.what.empty() ? f.line : f.what);
            if (it->second == 0) continue;
            std::string line = f.line + " (in " + std::to_string(it->second) + " runs)";
            it->second = 0;
            if (f.known) {
                known++;
                printf("[ known    ] %s\n", line.c_str());
            } else {
                ADD_FAILURE() << line;
            }
        }
        if (known > 0) printf("[ sweep    ] %s: %zu faults known, expected to fail until mended\n",
                              s.name.c_str(), known);
        fflush(stdout);
    }

    // A text file name of run i of a scenario.
    static std::string name(const char *stem, int i, const char *suffix = ".c") {
        return std::string(stem) + std::to_string(i) + suffix;
    }
    // Bytes of a binary file of run i and generation g: every byte value,
    // alike between generations but for a few bytes.
    static std::string bytes(int i, int g) {
        std::string b;
        for (int j = 0; j < 20000; j++) b += static_cast<char>((j * 7 + i) % 256);
        for (int j = 0; j < 40; j++) b[500 * g + j] = static_cast<char>(g + 1);
        return b;
    }
    // Runs each line in the scratch directory; "" or the first that failed.
    std::string steps(const std::vector<std::string> &lines) {
        for (const std::string &l : lines) {
            Shell s = bounded(l);
            if (s.status != 0) return l + ": " + s.err;
        }
        return "";
    }
    // The rows of FILES of path in release rel.
    std::string fileRows(const std::string &path, const std::string &rel = "r1") {
        return count("FROM FILES f JOIN PATH p ON p.ID = f.NUPATHID JOIN RELEASES r ON r.ID = f.RELEASEID "
                     "WHERE p.NAME = '" + path + "' AND r.NAME = '" + rel + "' AND f.DROPDATE IS NULL");
    }
    // The check-outs of path in r1.
    std::string outRows(const std::string &path) {
        return count("FROM FILESOUT o JOIN FILES f ON f.ID = o.FILEID JOIN PATH p ON p.ID = f.NUPATHID "
                     "WHERE p.NAME = '" + path + "'");
    }
    // "" when got is want, else what differs.
    static std::string same(const std::string &what, const std::string &got, const std::string &want) {
        if (got == want) return "";
        std::string g = got.size() > 80 ? got.substr(0, 80) + "..." : got;
        std::string w = want.size() > 80 ? want.substr(0, 80) + "..." : want;
        for (std::string *t : {&g, &w})
            for (char &c : *t)
                if (c == '\n') c = ' ';
        return what + " is \"" + g + "\", not \"" + w + "\"\n";
    }

    std::string control;
    bool full = false;
};

TEST_F(Sweep, CreateText) {
    sweep({"create text",
           [&](int i) {
               write(name("t", i), "text of " + name("t", i) + "\n");
               return std::string();
           },
           [&](int i) { return "File -create " + name("t", i) + " -release r1 -component root"; },
           [&](int i) {
               return same("the rows of the file", fileRows(name("t", i)), "1") +
                      same("its text", extracted(name("t", i)), "text of " + name("t", i) + "\n");
           }});
}

TEST_F(Sweep, CreateBinary) {
    sweep({"create binary",
           [&](int i) {
               write(name("b", i, ".bin"), bytes(i, 0));
               return std::string();
           },
           [&](int i) { return "File -create " + name("b", i, ".bin") + " -release r1 -component root -binary"; },
           [&](int i) {
               return same("the rows of the file", fileRows(name("b", i, ".bin")), "1") +
                      same("its bytes", extracted(name("b", i, ".bin")), bytes(i, 0));
           }});
}

TEST_F(Sweep, CheckOut) {
    sweep({"check-out",
           [&](int i) {
               write(name("o", i), "one\n");
               return steps({"File -create " + name("o", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -checkout " + name("o", i) + " -release r1"; },
           [&](int i) { return same("the check-outs of the file", outRows(name("o", i)), "1"); }});
}

TEST_F(Sweep, CheckIn) {
    sweep({"check-in",
           [&](int i) {
               std::string n = name("i", i);
               write(n, "one\n");
               std::string why = steps({"File -create " + n + " -release r1 -component root",
                                        "File -checkout " + n + " -release r1"});
               write(n, "one\ntwo of " + n + "\n");
               return why;
           },
           [&](int i) { return "File -checkin " + name("i", i) + " -release r1 -remarks sweep"; },
           [&](int i) {
               std::string n = name("i", i);
               return same("the check-outs of the file", outRows(n), "0") +
                      same("its text", extracted(n), "one\ntwo of " + n + "\n");
           }});
}

TEST_F(Sweep, CheckInBinary) {
    sweep({"check-in binary",
           [&](int i) {
               std::string n = name("j", i, ".bin");
               write(n, bytes(i, 0));
               std::string why = steps({"File -create " + n + " -release r1 -component root -binary",
                                        "File -checkout " + n + " -release r1"});
               write(n, bytes(i, 1));
               return why;
           },
           [&](int i) { return "File -checkin " + name("j", i, ".bin") + " -release r1 -remarks sweep"; },
           [&](int i) {
               std::string n = name("j", i, ".bin");
               return same("the check-outs of the file", outRows(n), "0") +
                      same("its bytes", extracted(n), bytes(i, 1));
           }});
}

TEST_F(Sweep, Lock) {
    sweep({"lock",
           [&](int i) {
               write(name("l", i), "one\n");
               return steps({"File -create " + name("l", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -lock " + name("l", i) + " -release r1"; },
           [&](int i) { return same("the check-outs of the file", outRows(name("l", i)), "1"); }});
}

TEST_F(Sweep, Unlock) {
    sweep({"unlock",
           [&](int i) {
               write(name("u", i), "one\n");
               return steps({"File -create " + name("u", i) + " -release r1 -component root",
                             "File -checkout " + name("u", i) + " -release r1"});
           },
           [&](int i) { return "File -unlock " + name("u", i) + " -release r1"; },
           [&](int i) { return same("the check-outs of the file", outRows(name("u", i)), "0"); }});
}

TEST_F(Sweep, UndoCheckIn) {
    sweep({"undo of a check-in",
           [&](int i) {
               std::string n = name("d", i);
               write(n, "one\n");
               std::string why = steps({"File -create " + n + " -release r1 -component root",
                                        "File -checkout " + n + " -release r1"});
               write(n, "one\ntwo\n");
               return why + steps({"File -checkin " + n + " -release r1 -remarks two"});
           },
           [&](int i) { return "File -undo " + name("d", i) + " -release r1"; },
           [&](int i) { return same("its text", extracted(name("d", i)), "one\n"); }});
}

// A create is taken back only under tracking: the file is created in the
// level release under a defect's track.
TEST_F(Sweep, UndoCreate) {
    sweep({"undo of a create",
           [&](int i) {
               std::string d = "e" + std::to_string(i);
               write(name("c", i), "one\n");
               return steps({"Defect -open -component lib -remarks sweep -name " + d,
                             "Defect -accept " + d + " -answer prog", "Track -create -defect " + d + " -release rl",
                             "File -create " + name("c", i) + " -release rl -component lib -defect " + d});
           },
           [&](int i) { return "File -undo " + name("c", i) + " -release rl -defect e" + std::to_string(i); },
           [&](int i) { return same("the rows of the file", fileRows(name("c", i), "rl"), "0"); }});
}

TEST_F(Sweep, Delete) {
    sweep({"delete",
           [&](int i) {
               write(name("x", i), "one\n");
               return steps({"File -create " + name("x", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -delete " + name("x", i) + " -release r1"; },
           [&](int i) { return same("the live rows of the file", fileRows(name("x", i)), "0"); }});
}

TEST_F(Sweep, Rename) {
    sweep({"rename",
           [&](int i) {
               write(name("n", i), "one\n");
               return steps({"File -create " + name("n", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -rename " + name("n", i) + " -name " + name("m", i) + " -release r1"; },
           [&](int i) {
               return same("the rows of the new name", fileRows(name("m", i)), "1") +
                      same("the rows of the old name", fileRows(name("n", i)), "0") +
                      same("its text", extracted(name("m", i)), "one\n");
           }});
}

TEST_F(Sweep, Link) {
    sweep({"link",
           [&](int i) {
               write(name("k", i), "one\n");
               return steps({"File -create " + name("k", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -link " + name("k", i) + " -release r1 -to r2"; },
           [&](int i) {
               return same("the rows in r2", fileRows(name("k", i), "r2"), "1") +
                      same("its text in r2", extracted(name("k", i), "r2"), "one\n");
           }});
}

TEST_F(Sweep, Migrate) {
    std::string bin;
    for (const std::string &e : tavodEnvironment(family))
        if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
    sweep({"migrate",
           [&, bin](int i) {
               std::string n = name("g", i), s = "s." + n;
               write(n, "one\n");
               fs::remove(dir + "/" + s);
               return steps({bin + "/admin -i" + n + " -yfirst " + s, "rm -f " + n, bin + "/get -e " + s,
                             "sh -c 'echo two >>" + n + "'", bin + "/delta -ysecond " + s});
           },
           [&](int i) {
               return "Migrate -create " + name("g", i) + " -release r1 -component root -archive s." + name("g", i);
           },
           [&](int i) {
               return same("the rows of the file", fileRows(name("g", i)), "1") +
                      same("its text", extracted(name("g", i)), "one\ntwo\n");
           }});
}

TEST_F(Sweep, LevelCommit) {
    sweep({"level commit",
           [&](int i) {
               std::string d = "d" + std::to_string(i), n = name("v", i);
               write(n, "int v" + std::to_string(i) + ";\n");
               return steps({"Defect -open -component lib -remarks sweep -name " + d,
                             "Defect -accept " + d + " -answer prog", "Track -create -defect " + d + " -release rl",
                             "File -create " + n + " -release rl -component lib -defect " + d,
                             "Track -integrate -defect " + d + " -release rl",
                             "Level -create L" + std::to_string(i) + " -release rl",
                             "Inclusion -create -level L" + std::to_string(i) + " -release rl -defect " + d});
           },
           [&](int i) { return "Level -commit L" + std::to_string(i) + " -release rl"; },
           [&](int i) {
               std::string l = "L" + std::to_string(i);
               std::string state = one("SELECT STATE FROM LEVELS WHERE NAME = '" + l + "';");
               std::string map = family.home + "/maps/rl/" + l;
               std::string faults = same("the level's state", state, "commit");
               if (!fs::exists(map)) faults += "the level has no map\n";
               // Every map of a committed level names each live file of the
               // release once; no map of a level that is not committed.
               for (const std::string &r : rows("SELECT NAME || '|' || STATE FROM LEVELS;")) {
                   std::string ln = r.substr(0, r.find('|')), st = r.substr(r.find('|') + 1);
                   bool committed = st == "commit" || st == "complete";
                   if (committed != fs::exists(family.home + "/maps/rl/" + ln))
                       faults += "level " + ln + " in " + st + " and its map differ\n";
               }
               return faults;
           },
           25, "/maps/rl/",
           // The level's map is there whole or not at all after every
           // point of its writing.
           [&](int i) {
               std::string map = family.home + "/maps/rl/L" + std::to_string(i);
               std::ifstream in(map);
               std::stringstream text;
               text << in.rdbuf();
               return text.str();
           }});
}

}  // namespace
