// sweep.h - the harness of the fault sweep (test_sweep.cpp,
// test_sweeparchive.cpp): a family served by tavod under the fault injector
// (faultinject.h), and the loop that runs a scenario's command once for each
// point N of its disk-changing calls and each action (the call fails with
// ENOSPC, a sync fails with EIO, the process is killed before the call,
// killed after it; and the ends of the whole family, the faulted
// recoveries and, on disk images, the power cuts), then looks at what the
// run left.
//
// Every run is bounded: tavod's version-control commands by TAVO_VCTIMEOUT
// (kVcTimeout seconds), each client command by timeout(1), every wait of the
// harness by its own limit; and a watchdog thread names a run that outlives
// kRunLimit (scenario, N, action, the injector's line of point N) and ends
// the family's processes, so that the sweep goes on instead of waiting for
// ctest's timeout.  Before each arming the harness waits until the last
// worker has stopped writing (faultQuiet): a worker may write after its
// client has the answer.
//
// In CI each scenario runs a sample of its points: every point of the first
// and the last few, a stride between them (Scenario::budget points per
// action), so that a scenario stays within about a minute and a half.
// TAVO_SWEEP_FULL=1 in the environment runs every point.  Two more settings
// shape a longer run by hand: TAVO_SWEEP_BUDGET=<n> samples n points per
// action in place of the scenario's budget, and TAVO_SWEEP_ACTIONS names the
// actions to run, a list of their numbers (1 fail, 2 sync fail, 3 kill
// before, 4 kill after; "34" runs the kills alone), so that the actions of
// a long scenario run side by side in processes of their own.  Each scenario
// prints its number of points, of runs, the actions run and the seconds they
// took.  Every fault found fails the test, once, at the first run that
// showed it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diskimage.h"
#include "family.h"
#include "familycheck.h"
#include "faultinject.h"
#include "hostilerun.h"
#include "sandbox.h"
#include "shellfixture.h"

namespace harness {

// The time limit of one version-control command of tavod (TAVO_VCTIMEOUT).
constexpr int kVcTimeout = 15;
// The time limit of one client command (timeout(1)), above kVcTimeout.
constexpr int kCommandTimeout = 40;
// A command that takes this long waited for something; it is reported.
constexpr int kSlowCommand = 12;
// The watchdog's limit of one run: a run that a fault left waiting on
// something that none of the bounds of its steps ends is named there.
constexpr int kRunLimit = 60;
// The limit of a whole sweep of the CI sample, below its ctest timeout: a
// sweep that reaches it stops and says which run it stopped before.  The
// limit is of time, which a loaded machine stretches, so reaching it is no
// failure by itself: the runs made are judged as ever, the points not run
// are counted, and only an action of which no run was made fails.
constexpr int kSweepLimit = 150;

// One thing that went wrong in one run.
struct Finding {
    std::string line;  // the run's head and what went wrong
    std::string what = "";  // what went wrong alone: a fault that stays is reported at its first run
};

// A plan as words for the messages.
inline std::string planText(const FaultPlan &p) {
    std::string kinds;
    for (int k = 1; k <= FK_MKDIR; k <<= 1)
        if (p.kinds & k) kinds += (kinds.empty() ? "" : "+") + std::string(faultKindName(k));
    if (p.kinds == FK_ALL) kinds = "all";
    const char *action = p.action == FA_FAIL          ? (p.err == EIO ? "fail EIO" : "fail ENOSPC")
                         : p.action == FA_KILL_BEFORE ? "kill before"
                         : p.action == FA_KILL_AFTER  ? "kill after"
                         : p.action == FA_HOLD        ? "held"
                                                      : "count";
    std::string then = p.thenAction == FA_FAIL          ? " then fail"
                       : p.thenAction == FA_KILL_BEFORE ? " then kill before"
                       : p.thenAction == FA_KILL_AFTER  ? " then kill after"
                                                        : "";
    if (!then.empty()) then += " at N+" + std::to_string(p.thenNth);
    return "kinds=" + kinds + " N=" + std::to_string(p.nth) + " action=" + action + then;
}

// The points to run of count: all of them for a full sweep, else the first
// and the last few and a stride between them, at most about budget.
inline std::vector<long long> samplePoints(long long count, bool full, long long budget) {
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
    long long stride = std::max<long long>(1, (count - 2 * edge + inner - 1) / inner);
    for (long long n = edge + 1; n <= count - edge && static_cast<long long>(chosen.size()) < budget; n += stride)
        chosen.insert(n);
    return {chosen.begin(), chosen.end()};
}

// A command's text as one line.
inline std::string flat(std::string t) {
    while (!t.empty() && t.back() == '\n') t.pop_back();
    for (char &c : t)
        if (c == '\n') c = ' ';
    return t;
}

// Adds one finding per line of what (a checker's lines one finding each).
using Add = std::function<void(const std::string &what)>;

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
    long long budget = 40;
    // When set, runs the command of run i instead of command (the injector
    // armed), and then looks at what the run left, adding what went wrong
    // (after): the plan and what the command did are given.
    std::function<Shell(int i)> execute = nullptr;
    std::function<void(int i, const FaultPlan &plan, const Shell &r, const Add &add)> after = nullptr;
    // A part of the path of the points that are all run, sample or not
    // (a file that must be whole at every point of its writing), with the
    // points next to them (the numbers of a run vary by a few); "" none.
    std::string cover;
    // The text of the files that run i writes whole, "" while they are not
    // there (the file scenarios).  Taken after the faulted command, it must
    // be "" or the text that the run's end holds (the command's or its
    // retry's).  None: not looked at.
    std::function<std::string(int i)> snapshot = nullptr;
};

// The run in progress, for the watchdog thread.
struct Watch {
    std::mutex m;
    std::string head;  // the run's head; "" between runs
    long long nth = 0;
    std::chrono::steady_clock::time_point since;
    bool hung = false;  // the watchdog ended the run's processes
    TestFamily extra;   // a second family of the run (the restore's), empty when none
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace harness

// The family of a sweep: tavod with one slot under the injector (its
// version-control commands bounded by kVcTimeout), a release r1 without
// tracking (and, for the level scenarios, a component lib with a release rl
// of the level subprocess), and a file base.c that the harmless command
// views.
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
        watch.thread = std::thread([this] { watchdog(); });
    }
    void TearDown() override {
        watch.stop = true;
        if (watch.thread.joinable()) watch.thread.join();
        offImages();
        HostileShell::TearDown();
    }
    // The environment of tavod under the injector.
    std::vector<std::string> injectedEnvironment() {
        std::vector<std::string> env = faultEnvironment(control);
        env.push_back("TAVO_VCTIMEOUT=" + std::to_string(harness::kVcTimeout));
        return env;
    }
    // Starts tavod with one slot and the injector's environment.
    void startUnderInjector() {
        faultDisarm(control);
        TavodOptions options;
        options.env = injectedEnvironment();
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }
    // Restarts tavod with one slot and the injector's environment.
    void restartUnderInjector() {
        faultDisarm(control);
        ASSERT_EQ(tavodStop(family), 0);
        startUnderInjector();
    }
    // Runs a command line in the scratch directory, bounded in time.
    Shell bounded(const std::string &line) {
        return run("timeout -k 5 " + std::to_string(harness::kCommandTimeout) + " " + line);
    }

    // The text of file path of a release as File -extract gives it (of
    // version when one is given).
    std::string extracted(const std::string &path, const std::string &release = "r1", const std::string &version = "") {
        Shell s = bounded("File -extract " + path + " -release " + release +
                          (version.empty() ? "" : " -version " + version) + " -stdout");
        return s.status == 0 ? s.out : "error: " + s.err;
    }
    // The number of rows of a query's count.
    std::string count(const std::string &sql) { return one("SELECT COUNT(*) " + sql + ";"); }

    // Waits until the workers have stopped writing, then arms plan.
    void arm(const FaultPlan &plan) {
        faultQuiet(control, 150, 10000);
        faultArm(control, plan);
    }

    // Runs scenario s's command of run i, armed with plan.
    Shell execute(const harness::Scenario &s, int i, const FaultPlan &plan) {
        FaultPlan armed = plan;
        if (plan.action != FA_FAIL) armed.thenAction = FA_COUNT;  // a killed change's settling is armed later
        arm(armed);
        return s.execute ? s.execute(i) : bounded(s.command(i));
    }

    // Looks at what run i of scenario s left after a run with plan that did
    // r (the file scenarios): the harmless command (a read, which settles a
    // killed worker's change), the checker, the done test, and where the
    // command failed the same command again.
    void afterFileCommand(const harness::Scenario &s, int i, const FaultPlan &plan, const Shell &r,
                          const harness::Add &add) {
        std::string early = s.snapshot ? s.snapshot(i) : "";
        if (plan.action == FA_KILL_BEFORE || plan.action == FA_KILL_AFTER) {
            if (tavodWaitReady(family, 1, 20000) != 0) {
                add("the slot was not ready again after the kill");
                restartUnderInjector();
            }
        }
        if (plan.thenAction != FA_COUNT) {
            // The next request's settling meets the second fault (a
            // failure, or its worker killed): after a failed change it is
            // still armed (the put-back met it, or the settling does); a
            // killed change's settling is armed with it afresh once the
            // slot's next worker waits.  Then the request is made again.
            if (plan.action != FA_FAIL) arm({FK_ALL, plan.thenNth, plan.thenAction, EIO});
            bounded("File -view base.c -release r1");
            faultQuiet(control, 150, 10000);
            faultDisarm(control);
            if (tavodWaitReady(family, 1, 20000) != 0) add("the slot was not ready again after the settling was faulted");
            // What was settled stays settled once every process of the
            // family has ended right after, before any other change, and
            // tavod starts again (SQLite's recovery of its log among it): a
            // commit that no reader saw must not come back under a change
            // that was put back.
            familyKillAll(family);
            if (!familyEnded(family, 10000)) add("the family's processes did not end");
            startAgain(0, add);
            familyEndedInRun = true;
        }
        faultQuiet(control, 150, 10000);
        faultDisarm(control);
        Shell view = bounded("File -view base.c -release r1");
        if (view.status != 0) add("the harmless view after it failed: " + harness::flat(view.err));
        // Its worker removes its transfer directory once its client has
        // gone; the slot's next worker is ready after that.
        if (tavodWaitReady(family, 1, 20000) != 0) add("the slot was not ready again after the harmless view");
        add(checked());
        std::string done = s.done(i);
        if (r.status == 0) {
            if (!done.empty()) add("the command said it went through, but: " + done);
        } else if (!done.empty()) {
            Shell again = bounded(s.command(i));
            if (again.status != 0) {
                add("the command again failed (" + std::to_string(again.status) + "): " + harness::flat(again.err));
            } else if (!(done = s.done(i)).empty()) {
                add("the command again went through, but: " + done);
            }
            // As after the harmless view: its worker ends its session (its
            // transfer directory goes) before the slot is ready again.
            if (tavodWaitReady(family, 1, 20000) != 0) add("the slot was not ready again after the command again");
            add(checked());
        }
        if (plan.thenAction != FA_COUNT) familyEndedInRun = false;
        if (s.snapshot && !early.empty() && early != s.snapshot(i))
            add("a file was left part written: " + std::to_string(early.size()) + " bytes, not the " +
                std::to_string(s.snapshot(i).size()) + " that it holds whole");
    }

    // The family checker with every version of every file held to what
    // the last check extracted (versions).
    std::string checked() {
        FamilyCheckOptions o;
        o.versions = &versions;
        o.linkFilesAllowed = familyEndedInRun;
        return familyCheck(family, o);
    }
    // The run ended every process of the family (a crash): what its CSSC
    // commands left beside the archives waits for the next command there.
    bool familyEndedInRun = false;
    FamilyVersions versions;  // every version as the last check found it

    // Counts the points of kinds of scenario s's command (run i).  Returns
    // the count; -1 after adding the reason to *findings when the command
    // did not go through unarmed.
    long long countPoints(const harness::Scenario &s, int i, int kinds, std::vector<harness::Finding> *findings) {
        std::string head = s.name + " count " + (kinds == FK_SYNC ? "syncs" : "others");
        std::string why = s.setup(i);
        if (!why.empty()) {
            findings->push_back({head + ": the state could not be made: " + why});
            return -1;
        }
        FaultPlan plan;
        plan.kinds = kinds;
        plan.action = FA_COUNT;
        watchStart(head, 0);
        Shell r = execute(s, i, plan);
        FaultShot shot = faultRead(control);
        countLog = faultLog(control, 1, shot.count);
        faultDisarm(control);
        size_t before = findings->size();
        auto add = [&](const std::string &what) {
            for (const std::string &l : hostile::lines(what)) findings->push_back({head + ": " + l, l});
        };
        if (r.status != 0) add("the command without a fault failed (" + std::to_string(r.status) + "): " + harness::flat(r.err + r.out));
        if (s.after) s.after(i, plan, r, add);
        else afterFileCommand(s, i, plan, r, add);
        watchEnd(add);
        return findings->size() == before ? shot.count : -1;
    }

    std::string countLog;  // the injector's log of the last count

    // The points of the last count whose log line names cover, each with
    // its two neighbours on either side, within 1 to points.
    std::vector<long long> coveredPoints(const std::string &cover, long long points) {
        std::vector<long long> chosen;
        if (cover.empty()) return chosen;
        std::istringstream log(countLog);
        for (std::string line; std::getline(log, line);) {
            if (line.find(cover) == std::string::npos) continue;
            long long n = std::stoll(line);
            for (long long near = n - 2; near <= n + 2; near++)
                if (near >= 1 && near <= points) chosen.push_back(near);
        }
        return chosen;
    }

    // Runs scenario s's command of run i once with plan armed and checks
    // what it left; what went wrong goes to *findings.  Returns false when
    // the point was not reached.
    bool runPoint(const harness::Scenario &s, int i, const FaultPlan &plan, std::vector<harness::Finding> *findings) {
        std::string head = s.name + " " + harness::planText(plan);
        // A fault may have ended the worker of the last run: its slot's next
        // worker first.
        if (!s.after && tavodWaitReady(family, 1, 20000) != 0) restartUnderInjector();
        std::string why = s.setup(i);
        if (!why.empty()) {
            findings->push_back({head + ": the state could not be made: " + why});
            return true;
        }
        watchStart(head, plan.nth);
        auto started = std::chrono::steady_clock::now();
        Shell r = execute(s, i, plan);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        FaultShot shot = faultRead(control);
        std::string point = faultLog(control, plan.nth, plan.nth);
        while (!point.empty() && point.back() == '\n') point.pop_back();
        head += " [" + (point.empty() ? shot.what + " " + shot.program : point) + "]";
        if (shot.thenFired) head += " then [" + std::to_string(shot.thenCount) + " " + shot.thenWhat + "]";
        {
            std::lock_guard<std::mutex> lock(watch.m);
            watch.head = head;
        }
        auto add = [&](const std::string &what) {
            for (const std::string &l : hostile::lines(what)) findings->push_back({head + ": " + l, l});
        };
        if (r.status == 124 || r.status == 137) add("the command hung (" + std::to_string(r.status) + ")");
        else if (took >= harness::kSlowCommand)
            add("the command took " + std::to_string(static_cast<int>(took)) + " s (" + std::to_string(r.status) + ")");
        if (s.after) s.after(i, plan, r, add);
        else afterFileCommand(s, i, plan, r, add);
        watchEnd(add);
        return shot.fired;
    }

    // Starts tavod again after the family's processes were all ended, its
    // start (and the start's settling of what the ended run left) under
    // the fault of point fault of every kind (ENOSPC; 0 none).  A start
    // that the fault refused is made again unarmed, which must come up.
    void startAgain(long long fault, const harness::Add &add) {
        FaultPlan plan;
        if (fault > 0) plan = {FK_ALL, fault, FA_FAIL, ENOSPC};
        faultArm(control, plan);
        TavodOptions options;
        options.env = injectedEnvironment();
        TavodStart started;
        bool up = tavodStart(family, {family.name, "1"}, &started, options) == 0 && started.status == 0 &&
                  tavodWaitReady(family, 1, 20000) == 0;
        FaultShot shot = faultRead(control);
        faultQuiet(control, 150, 10000);
        faultDisarm(control);
        if (up) return;
        if (!shot.fired) add("tavod did not start again (" + std::to_string(started.status) + "): " +
                             harness::flat(started.err));
        tavodStop(family);
        startUnderInjector();
    }

    // Where the canary of image k is written (diskImageCanaryWrite): a
    // hidden name at its root, removed from the copy before any check.
    std::string canaryOf(size_t k) { return family.home + images[k].under + "/.canary"; }
    // Writes a canary on each image, never synced, as a run that ends in a
    // power cut starts: its bytes on the cut's copy say that the kernel's
    // writeback wrote the run's unsynced data too.  Returns "" or what
    // failed.
    std::string writeCanaries() {
        for (size_t k = 0; k < images.size(); k++)
            if (int err = diskImageCanaryWrite(canaryOf(k)); err != 0)
                return "no canary on " + images[k].under + ": " + strerror(err);
        return "";
    }

    // Takes the family's disks as a power cut at this moment leaves them:
    // every process of the family stopped, each image copied without any
    // sync.  Returns "" or what failed.
    std::string cutPower(std::vector<std::string> *copies) {
        familyStopAll(family);
        for (size_t k = 0; k < images.size(); k++) {
            std::string copy = sandboxDir() + "/cut" + std::to_string(k) + "." + std::to_string(++cuts);
            if (int err = diskImageSnapshot(images[k].image, copy); err != 0)
                return "the image of " + images[k].under + " could not be copied: " + strerror(err);
            copies->push_back(copy);
        }
        return "";
    }
    // Puts the copies of cutPower in the place of the family's disks, as
    // the next boot mounts them (each journal replayed), once every
    // process of the family has ended.  Returns "" or what failed.
    std::string bootCopies(const std::vector<std::string> &copies) {
        if (!familyEnded(family, 10000)) return "the family's processes did not end";
        for (size_t k = images.size(); k-- > 0;) diskImageRemove(images[k].image);
        for (size_t k = 0; k < images.size(); k++) {
            if (int err = diskImageMountCopy(copies[k], family.home + images[k].under, images[k].image); err != 0)
                return "the copy of " + images[k].under + " could not be mounted: " + strerror(err);
        }
        for (size_t k = 0; k < images.size(); k++)
            if (diskImageCanaryHeld(canaryOf(k)))
                return "the cut held unsynced data on " + (images[k].under.empty() ? "/" : images[k].under) +
                       " (the kernel's writeback ran): the copy proves nothing";
        if (faultControlMake(control, family.uid, family.gid) != 0) return "no control file on the copy";
        return "";
    }

    // Runs scenario s's command of run i held just before its point n of
    // every kind (after its first n - 1 calls; past the last, once it has
    // ended) and ends the whole family there: every process killed (power:
    // the disks copied as a power cut leaves them, and booted), tavod
    // started again with its start faulted at startFault, then what
    // afterFileCommand looks at.  A client that had its answer before the
    // end must find its change done.  Returns false when point n was not
    // reached.
    // With failed, the command's point n fails instead (ENOSPC, EIO for a
    // sync) and the end comes once the client has its answer (power: and
    // the next request has settled what the failed change kept): what the
    // failed change put back must be on the disk.
    bool runEnded(const harness::Scenario &s, int i, long long n, bool power, long long startFault,
                  std::vector<harness::Finding> *findings, bool failed = false) {
        FaultPlan plan{FK_ALL, n, failed ? FA_FAIL : FA_HOLD, failed ? EIO : ENOSPC};
        std::string head = s.name + (power ? " power cut" : " family ended") +
                           (failed ? " after N=" + std::to_string(n) + " failed" : " before N=" + std::to_string(n));
        if (tavodWaitReady(family, 1, 20000) != 0) restartUnderInjector();
        std::string why = s.setup(i);
        if (!why.empty()) {
            findings->push_back({head + ": the state could not be made: " + why});
            return true;
        }
        if (power) why = writeCanaries();
        if (!why.empty()) {
            findings->push_back({head + ": " + why});
            return true;
        }
        watchStart(head, n);
        arm(plan);
        std::atomic<bool> answered{false};
        Shell r;
        std::thread client([&] {
            r = bounded(s.command(i));
            answered = true;
        });
        FaultShot shot;
        waitFor((harness::kCommandTimeout + 10) * 1000, [&] {
            shot = faultRead(control);
            return answered.load() || (!failed && shot.fired && processStopped(shot.pid));
        });
        const bool told = answered.load();  // the client had its answer before the end
        std::string point = harness::flat(faultLog(control, n, n));
        head += " [" + (point.empty() ? std::string("after the command") : point) + "]";
        if (startFault > 0) head += " start faulted at N=" + std::to_string(startFault);
        {
            std::lock_guard<std::mutex> lock(watch.m);
            watch.head = head;
        }
        auto add = [&](const std::string &what) {
            for (const std::string &l : hostile::lines(what)) findings->push_back({head + ": " + l, l});
        };
        std::vector<std::string> copies;
        if (failed && told && power) {
            // The failed change's keep is settled by the next request: the
            // cut comes after that settling, which must leave nothing on
            // the disk that only a sync still to come would make whole.
            faultDisarm(control);
            if (tavodWaitReady(family, 1, 20000) != 0) add("the slot was not ready after the failed change");
            bounded("File -view base.c -release r1");
            faultQuiet(control, 150, 10000);
        }
        std::string broken = power ? cutPower(&copies) : "";
        familyKillAll(family);
        client.join();
        faultDisarm(control);
        familyEndedInRun = true;
        if (power && broken.empty()) broken = bootCopies(copies);
        if (!broken.empty()) {
            add("the power cut could not be made: " + broken);
            familyEndedInRun = false;
            watchEnd(add);
            return true;
        }
        if (!familyEnded(family, 10000)) add("the family's processes did not end");
        if (power) {
            // What the boot finds, before tavod settles anything: a database
            // that SQLite opens whole.
            for (const std::string &l : hostile::lines(familyCheck(family, {true, true, false})))
                if (l.rfind("database", 0) == 0) add("after the boot: " + l);
        }
        startAgain(startFault, add);
        FaultPlan ended = plan;
        ended.action = FA_KILL_BEFORE;  // the slot comes up anew
        afterFileCommand(s, i, ended, told ? r : Shell{}, add);
        familyEndedInRun = false;
        watchEnd(add);
        return shot.fired || told;
    }

    // The points of the syncs of the last count of every kind (countLog)
    // whose path ends with tail ("" every sync).
    std::vector<long long> syncsOf(const std::string &tail) {
        std::vector<long long> chosen;
        std::istringstream log(countLog);
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            long long n = 0;
            std::string kind;
            if (words >> n >> kind && kind == "sync" && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                chosen.push_back(n);
        }
        return chosen;
    }
    // The points just after each sync of the last count of every kind,
    // within 1 to points + 1: where a power cut shows a sync that is
    // missing.
    std::vector<long long> afterSyncs(long long points) {
        std::vector<long long> chosen;
        for (long long n : syncsOf(""))
            if (n + 1 <= points + 1) chosen.push_back(n + 1);
        return chosen;
    }

    // Sweeps scenario s: counts, runs the sample of points of each action,
    // prints the figures, and fails on every finding.  The actions: 1 a
    // call fails (ENOSPC), 2 a sync fails (EIO), 3 the process is killed
    // before a call, 4 after it, 5 the whole family is ended at a point
    // (tavod started again, its start faulted on every other run), 6 a
    // change is failed or killed and what follows (its put-back, the next
    // request's settling) meets a second fault, 7 a power cut at a point,
    // 8 a power cut once a change failed at a point has answered and the
    // next request has settled it (7 and 8 only on a family whose disks are images: onImages).  The file
    // scenarios run every action, the others (a scenario with its own
    // after) the first four.  A sweep of the CI sample that reaches its
    // time limit says how many points it did not run, and fails when an
    // action did not run at all.
    void sweep(const harness::Scenario &s) {
        auto started = std::chrono::steady_clock::now();
        std::vector<harness::Finding> findings;
        int i = 0;
        auto lines = [&] {
            std::string all;
            for (const harness::Finding &f : findings) all += f.line + "\n";
            return all;
        };
        std::string actions = s.after ? "1234" : !actionsByDefault.empty() ? actionsByDefault : "123456";
        if (const char *a = getenv("TAVO_SWEEP_ACTIONS"); a != nullptr && a[0] != '\0') actions = a;
        auto wanted = [&](char number) { return actions.find(number) != std::string::npos; };
        const bool ends = !s.after && (wanted('5') || wanted('6') || wanted('7') || wanted('8'));
        long long others = 0, syncs = 0;
        std::vector<long long> coverOthers, coverSyncs, coverAll, syncsDone;
        if (wanted('1') || wanted('3') || wanted('4') || ends) {
            others = countPoints(s, i++, FK_ALL & ~FK_SYNC, &findings);
            ASSERT_TRUE(others >= 0) << lines();
            coverOthers = coveredPoints(s.cover, others);
        }
        if (wanted('2') || wanted('3') || wanted('4') || ends) {
            syncs = countPoints(s, i++, FK_SYNC, &findings);
            ASSERT_TRUE(syncs >= 0) << lines();
            coverSyncs = coveredPoints(s.cover, syncs);
        }
        long long all = others + syncs;
        std::vector<long long> logSyncs;  // the syncs of the database's log
        if (!s.cover.empty() || (!s.after && (wanted('6') || wanted('7')))) {  // the numbers of every kind together
            ASSERT_TRUE(countPoints(s, i++, FK_ALL, &findings) >= 0) << lines();
            coverAll = coveredPoints(s.cover, all);
            syncsDone = afterSyncs(all);
            logSyncs = syncsOf("-wal");
        }
        long long budget = s.budget;
        if (const char *b = getenv("TAVO_SWEEP_BUDGET"); b != nullptr && atoll(b) > 0) budget = atoll(b);
        // The family's ends and the faulted recoveries are fewer in CI.
        const long long fewer = std::max<long long>(3, budget / 8);
        struct Pass {
            char number;
            int kinds;
            FaultAction action;
            int err;
            long long points;
            std::vector<long long> chosen;
        };
        std::vector<Pass> passes = {
            {'1', FK_ALL & ~FK_SYNC, FA_FAIL, ENOSPC, others, coverOthers},
            {'2', FK_SYNC, FA_FAIL, EIO, syncs, coverSyncs},
            {'3', FK_ALL, FA_KILL_BEFORE, 0, all, coverAll},
            {'4', FK_ALL, FA_KILL_AFTER, 0, all, coverAll},
            {'5', FK_ALL, FA_HOLD, 0, all + 1, {}},
            {'6', FK_ALL, FA_KILL_BEFORE, EIO, all, logSyncs},
            {'7', FK_ALL, FA_HOLD, 0, all + 1, syncsDone},
            {'8', FK_ALL, FA_FAIL, EIO, all, {}},
        };
        std::string ran;
        long long planned = 0;
        for (Pass &p : passes) {
            if (!wanted(p.number) || (p.number >= '5' && s.after) || (p.number >= '7' && images.empty())) {
                p.chosen.clear();
                continue;
            }
            ran += p.number;
            long long b = p.number >= '7' ? crashBudget : p.number >= '5' ? fewer : budget;
            const bool byHand = getenv("TAVO_SWEEP_BUDGET") != nullptr && atoll(getenv("TAVO_SWEEP_BUDGET")) > 0;
            if (byHand) b = budget;
            if (p.number == '7' && !full && !byHand) {
                // In CI the points after the syncs are sampled too: twice
                // the budget of them, spread over the command.
                std::vector<long long> after;
                for (long long at : harness::samplePoints(static_cast<long long>(p.chosen.size()), false, 2 * b))
                    after.push_back(p.chosen[static_cast<size_t>(at - 1)]);
                p.chosen = after;
            }
            std::vector<long long> sample = harness::samplePoints(p.points, full, b);
            p.chosen.insert(p.chosen.end(), sample.begin(), sample.end());
            std::sort(p.chosen.begin(), p.chosen.end());
            p.chosen.erase(std::unique(p.chosen.begin(), p.chosen.end()), p.chosen.end());
            planned += static_cast<long long>(p.chosen.size());
        }
        long long runs = 0, missed = 0;
        std::string stopped, unrun;
        std::map<char, long long> done;
        const bool limited = !full && getenv("TAVO_SWEEP_BUDGET") == nullptr;
        for (Pass &p : passes) {
            for (size_t k = 0; k < p.chosen.size(); k++) {
                long long n = p.chosen[k];
                if (limited && stopped.empty() &&
                    std::chrono::steady_clock::now() - started > std::chrono::seconds(sweepLimit))
                    stopped = ", stopped at " + std::to_string(sweepLimit) + " s before action " + p.number +
                              " N=" + std::to_string(n);
                if (!stopped.empty()) break;
                bool reached = true;
                if (p.number >= '7') {
                    reached = runEnded(s, i++, n, true, 0, &findings, p.number == '8');
                } else if (p.action == FA_HOLD) {
                    // Every other end of the family faults the start after it.
                    long long startFault = k % 2 == 1 ? 1 + static_cast<long long>(k / 2 % 6) : 0;
                    reached = runEnded(s, i++, n, false, startFault, &findings);
                } else {
                    FaultPlan plan;
                    plan.kinds = p.kinds;
                    plan.nth = n;
                    plan.action = p.action;
                    if (p.err != 0) plan.err = p.err;
                    if (p.number == '6') {
                        // A failed change's put-back or a killed one's settling
                        // faulted a few points on.
                        // A kill at each sync of the log: the commit whose
                        // frames no reader sees.
                        bool logSync = std::find(logSyncs.begin(), logSyncs.end(), n) != logSyncs.end();
                        if (k % 2 == 1 && !logSync) plan.action = FA_FAIL;
                        plan.thenAction = k % 4 < 2 ? FA_FAIL : FA_KILL_BEFORE;
                        plan.thenNth = 1 + static_cast<long long>(k * 5 % 9);
                    }
                    reached = runPoint(s, i++, plan, &findings);
                }
                if (!reached) missed++;
                runs++;
                done[p.number]++;
                if (HasFatalFailure()) return;
            }
            if (!stopped.empty() && !p.chosen.empty() && done[p.number] == 0) unrun += p.number;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        printf("[ sweep    ] %s: %lld points (%lld syncs), %lld runs%s of actions %s, %lld points not reached, %.0f s%s\n",
               s.name.c_str(), all, syncs, runs, full ? " (full)" : " (sampled)", ran.c_str(), missed, seconds,
               stopped.c_str());
        if (!stopped.empty()) {
            printf("[ sweep    ] %s: %lld of the %lld points of the sample were not run\n", s.name.c_str(),
                   planned - runs, planned);
            if (!unrun.empty())
                ADD_FAILURE() << s.name << ": the time limit of " << sweepLimit << " s came before any run of actions "
                              << unrun << " (" << planned - runs << " of " << planned << " points not run)";
        }
        // Each fault once, at the first run that showed it, with the number
        // of runs that showed it.
        std::map<std::string, size_t> seen;
        for (const harness::Finding &f : findings) seen[f.what.empty() ? f.line : f.what]++;
        for (const harness::Finding &f : findings) {
            auto it = seen.find(f.what.empty() ? f.line : f.what);
            if (it->second == 0) continue;
            ADD_FAILURE() << f.line << " (in " << it->second << " runs)";
            it->second = 0;
        }
        fflush(stdout);
    }

    // Puts the family's home on a disk image of its own, and with apart
    // the directory below it that apart names ("/vc": the vc tree; "/vc/0":
    // the archives, apart from vc/.intent, so that a keep cannot link them)
    // on another, as the power cuts of actions 7 and 8 want them; tavod is
    // started again on them.
    void onImages(const std::string &apart = "") {
        ASSERT_EQ(tavodStop(family), 0);
        images.push_back({"", {}});
        ASSERT_EQ(diskImageOver(images.back().image, family.home, 256), 0);
        if (!apart.empty()) {
            std::filesystem::create_directories(family.home + apart);
            ASSERT_EQ(chown((family.home + apart).c_str(), family.uid, family.gid), 0);
            images.push_back({apart, {}});
            ASSERT_EQ(diskImageOver(images.back().image, family.home + apart, 128), 0);
        }
        ASSERT_EQ(faultControlMake(control, family.uid, family.gid), 0);
        // What was copied in is the disk's before the first cut.
        for (const Mounted &m : images) {
            int fd = open((family.home + m.under).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(syncfs(fd), 0);
            close(fd);
        }
        startUnderInjector();
    }
    // Ends the family's processes and removes its images.
    void offImages() {
        if (images.empty()) return;
        familyKillAll(family);
        familyEnded(family, 10000);
        for (size_t k = images.size(); k-- > 0;) diskImageRemove(images[k].image);
        images.clear();
    }

    // Names a second family whose processes the watchdog ends too (an
    // empty one for none).
    void watchExtra(const TestFamily &f) {
        std::lock_guard<std::mutex> lock(watch.m);
        watch.extra = f;
    }
    // Marks the start of a run for the watchdog.
    void watchStart(const std::string &head, long long nth) {
        std::lock_guard<std::mutex> lock(watch.m);
        watch.head = head;
        watch.nth = nth;
        watch.since = std::chrono::steady_clock::now();
        watch.hung = false;
    }
    // Marks its end; a run that the watchdog ended is a finding.
    void watchEnd(const harness::Add &add) {
        std::lock_guard<std::mutex> lock(watch.m);
        if (watch.hung) add("the run hung past " + std::to_string(harness::kRunLimit) + " s: its processes were ended");
        watch.head.clear();
    }
    // The watchdog: a run that outlives kRunLimit is named on the standard
    // error with the injector's line of its point, and every process of the
    // family (tavod, its workers, the commands it runs) is killed, which
    // ends the harness's wait.  The run goes on to its checks.
    void watchdog() {
        while (!watch.stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::string head;
            long long nth = 0;
            TestFamily extra;
            {
                std::lock_guard<std::mutex> lock(watch.m);
                if (watch.head.empty() || watch.hung ||
                    std::chrono::steady_clock::now() - watch.since < std::chrono::seconds(harness::kRunLimit))
                    continue;
                watch.hung = true;
                head = watch.head;
                nth = watch.nth;
                extra = watch.extra;
            }
            std::string point = nth > 0 ? harness::flat(faultLog(control, nth, nth)) : "";
            fprintf(stderr, "[ hung     ] %s [%s]: still running after %d s, the family's processes are killed\n",
                    head.c_str(), point.c_str(), harness::kRunLimit);
            fflush(stderr);
            familyKillAll(family);
            if (!extra.name.empty() && extra.uid != 0) familyKillAll(extra);
        }
    }

    // The scenarios that the file sweep and its power cuts share: each
    // run's own file, its state made, the command, and what shows it done
    // (every version that the file holds read back).
    harness::Scenario checkOut() {
        return {"check-out",
                [&](int i) {
                    write(name("o", i), "one\n");
                    return steps({"File -create " + name("o", i) + " -release r1 -component root"});
                },
                [&](int i) { return "File -checkout " + name("o", i) + " -release r1"; },
                [&](int i) {
                    return same("the check-outs of the file", outRows(name("o", i)), "1") +
                           same("its text", extracted(name("o", i)), "one\n");
                }};
    }
    harness::Scenario unlock() {
        return {"unlock",
                [&](int i) {
                    write(name("u", i), "one\n");
                    return steps({"File -create " + name("u", i) + " -release r1 -component root",
                                  "File -checkout " + name("u", i) + " -release r1"});
                },
                [&](int i) { return "File -unlock " + name("u", i) + " -release r1"; },
                [&](int i) {
                    return same("the check-outs of the file", outRows(name("u", i)), "0") +
                           same("its text", extracted(name("u", i)), "one\n");
                }};
    }
    harness::Scenario checkIn() {
        return {"check-in",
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
                           same("its text", extracted(n), "one\ntwo of " + n + "\n") +
                           same("its first version", extracted(n, "r1", "1.1"), "one\n");
                }};
    }
    harness::Scenario checkOutBinary() {
        return {"binary check-out",
                [&](int i) {
                    std::string n = name("bo", i, ".bin");
                    write(n, bytes(i, 0));
                    return steps({"File -create " + n + " -release r1 -component root -binary"});
                },
                [&](int i) { return "File -checkout " + name("bo", i, ".bin") + " -release r1"; },
                [&](int i) {
                    std::string n = name("bo", i, ".bin");
                    return same("the check-outs of the file", outRows(n), "1") +
                           same("its bytes", extracted(n), bytes(i, 0));
                }};
    }
    harness::Scenario undoCheckIn() {
        return {"undo of a check-in",
                [&](int i) {
                    std::string n = name("d", i);
                    write(n, "one\n");
                    std::string why = steps({"File -create " + n + " -release r1 -component root",
                                             "File -checkout " + n + " -release r1"});
                    write(n, "one\ntwo\n");
                    return why + steps({"File -checkin " + n + " -release r1 -remarks two"});
                },
                [&](int i) { return "File -undo " + name("d", i) + " -release r1"; },
                [&](int i) { return same("its text", extracted(name("d", i)), "one\n"); }};
    }
    // Makes level L<i> of release rl ready to commit: a file v<i>.c created
    // under defect d<i>'s track, integrated and included.  Returns "" or
    // what failed.
    std::string levelToCommit(int i) {
        std::string d = "d" + std::to_string(i), n = name("v", i);
        write(n, "int v" + std::to_string(i) + ";\n");
        return steps({"Defect -open -component lib -remarks sweep -name " + d, "Defect -accept " + d + " -answer prog",
                      "Track -create -defect " + d + " -release rl",
                      "File -create " + n + " -release rl -component lib -defect " + d,
                      "Track -integrate -defect " + d + " -release rl",
                      "Level -create L" + std::to_string(i) + " -release rl",
                      "Inclusion -create -level L" + std::to_string(i) + " -release rl -defect " + d});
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
    // The check-outs of path.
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
    harness::Watch watch;
    // The family's disks when they are images (onImages): each with the
    // directory below the home that it is mounted on ("" the home).
    struct Mounted {
        std::string under;
        DiskImage image;
    };
    std::vector<Mounted> images;
    long long crashBudget = 8;      // the power cuts of a CI sample
    std::string actionsByDefault;   // the actions run when TAVO_SWEEP_ACTIONS names none ("" all)
    int sweepLimit = harness::kSweepLimit;
    long long cuts = 0;             // the power cuts made, for the copies' names
};
