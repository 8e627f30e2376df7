// bench_recadmin.cpp - figures of the administration record units on a
// throw-away family made by the family-creation script:
//   - authority decisions (accessRuleFind) per second on 2,000 components of
//     depth 8, some with two parents, with 20,000 access-list entries (one in
//     ten restricted, a few cuts of inherited access), and grant checks
//     (accessRuleMayGrant) per second on the same lists;
//   - link and unlink of a component with 1,000 descendants under a further
//     parent: milliseconds and access operations issued, with the commit.
//
// Usage: bench_recadmin [scale]   (scale multiplies the decisions, default 1)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "accessrule.h"
#include "benchutil.h"
#include "compclosure.h"
#include "db.h"

static struct {
    std::string dir, home;
    const char *family = "bench";
    std::mt19937 random{42};
    int nextId = 100;
    std::vector<std::vector<int>> levels;  // component ids by depth (1 to 8)
    std::vector<std::string> actions;      // the action names in the groups
    int groups = 20, users = 200;
} bench;

// Adds a component row and puts it into the tree under parent; returns its id.
static int makeComp(int parent) {
    CompRecord c{};
    c.id = bench.nextId++;
    snprintf(c.name, sizeof c.name, "c%d", c.id);
    c.userId = 1;
    snprintf(c.addDate, sizeof c.addDate, "%s", now());
    snprintf(c.lastUpdate, sizeof c.lastUpdate, "%s", c.addDate);
    strcpy(c.process, "none");
    dbgCompAdd(&c);
    if (compTreeCreate(parent, c.id) != COMPTREE_DONE) {
        fprintf(stderr, "the tree refused component %d\n", c.id);
        exit(1);
    }
    return c.id;
}

static int pick(const std::vector<int> &v) { return v[bench.random() % v.size()]; }

// 2,000 components in 8 levels of 250, each under a random component of the
// level above, one in twenty also linked under a second one; 20 groups of 6
// actions; 200 users; 20,000 entries.
static void makeFamily() {
    bench.levels.assign(9, {});
    bench.levels[0] = {COMP_ROOT_ID};
    for (int depth = 1; depth <= 8; depth++)
        for (int i = 0; i < 250; i++) bench.levels[depth].push_back(makeComp(pick(bench.levels[depth - 1])));
    int second = 0;
    for (int depth = 2; depth <= 8; depth++)
        for (int id : bench.levels[depth])
            if (bench.random() % 20 == 0 && compTreeLink(pick(bench.levels[depth - 1]), id) == COMPTREE_DONE) second++;
    dbgAuthorityDeleteAll();
    for (int a = 0; a < 40; a++) bench.actions.push_back("Action" + std::to_string(a));
    for (int g = 0; g < bench.groups; g++)
        for (int k = 0; k < 6; k++) {
            AuthorityRecord r{};
            snprintf(r.name, sizeof r.name, "g%d", g);
            snprintf(r.action, sizeof r.action, "%s", bench.actions[(g * 7 + k * 3) % 40].c_str());
            dbgAuthorityAdd(&r);
        }
    for (int u = 0; u < bench.users; u++) {
        UserRecord r{};
        r.id = 10000 + u;
        snprintf(r.login, sizeof r.login, "u%d", u);
        strcpy(r.superUser, "no");
        dbgUserAdd(&r);
    }
    std::set<std::tuple<int, int, int>> entries;
    int restricted = 0, cuts = 0;
    while (entries.size() < 20000) {
        int depth = static_cast<int>(bench.random() % 8) + 1;
        int comp = pick(bench.levels[depth]);
        int user = 10000 + static_cast<int>(bench.random() % bench.users);
        int group = static_cast<int>(bench.random() % bench.groups);
        if (bench.random() % 100 == 0) user = 0, cuts++;
        if (!entries.insert({comp, user, group}).second) continue;
        AccessRecord a{comp, user, "", "granted"};
        snprintf(a.authorityName, sizeof a.authorityName, "g%d", group);
        if (user == 0 || bench.random() % 10 == 0) {
            strcpy(a.authorityType, "restricted");
            restricted++;
        }
        dbgAccessAdd(&a);
    }
    if (dbCommit() != 0) exit(1);
    printf("family: 2000 components in 8 levels (%d with a second parent), %d tree rows, %zu access entries "
           "(%d restricted, %d of them cuts of inherited access)\n",
           second, dbCount(*new DbStatement{"SELECT COUNT(*) FROM COMPMEMBERS"}, {}), entries.size(), restricted, cuts);
}

static void decisions(int scale) {
    int count = 20000 * scale, allowed = 0;
    std::vector<std::tuple<int, int, const char *>> asks;
    for (int i = 0; i < count; i++) {
        int comp = pick(bench.levels[static_cast<size_t>(bench.random() % 8) + 1]);
        asks.emplace_back(comp, 10000 + static_cast<int>(bench.random() % bench.users),
                          bench.actions[bench.random() % bench.actions.size()].c_str());
    }
    dbTransactionMode(DB_TX_READ);
    double start = benchSeconds();
    for (auto &[comp, user, action] : asks) allowed += accessRuleFind(comp, user, action);
    double t = benchSeconds() - start;
    printf("authority decisions:  %9.0f per second  (%d in %.3f s, %d allowed)\n", count / t, count, t, allowed);

    int grants = count / 10, may = 0;
    char refused[AUTHORITY_ACTION_SIZE];
    start = benchSeconds();
    for (int i = 0; i < grants; i++) {
        auto &[comp, user, action] = asks[static_cast<size_t>(i)];
        std::string group = "g" + std::to_string(i % bench.groups);
        may += accessRuleMayGrant(comp, user, group.c_str(), refused, sizeof refused) == 0;
    }
    t = benchSeconds() - start;
    printf("grant checks:         %9.0f per second  (%d groups of 6 actions in %.3f s, %d allowed)\n", grants / t,
           grants, t, may);
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_WRITE);
}

// A component under a level-4 component with 1,000 descendants (10, 100 and
// 890 in three levels), linked under a further level-4 component and
// unlinked again.
static void linkUnlink() {
    int top = makeComp(pick(bench.levels[4]));
    std::vector<int> level = {top}, next;
    int descendants = 0;
    for (int width : {10, 100, 890}) {
        next.clear();
        for (int i = 0; i < width; i++) next.push_back(makeComp(level[static_cast<size_t>(i) % level.size()]));
        descendants += width;
        level = next;
    }
    if (dbCommit() != 0) exit(1);
    int parent;
    do parent = pick(bench.levels[4]);
    while (dbgCompmemberExistsForChild(parent, top) || dbgCompmemberExistsForChild(top, parent));
    if (dbCommit() != 0) exit(1);
    for (int unlink = 0; unlink < 2; unlink++) {
        double start = benchSeconds();
        int rc = unlink ? compTreeUnlink(parent, top) : compTreeLink(parent, top);
        int statements = compTreeStatements();
        double work = benchSeconds() - start;
        if (dbCommit() != 0) exit(1);
        double total = benchSeconds() - start;
        printf("%-7s a component with %d descendants: %8.1f ms (%.1f ms with the commit), %d access operations%s\n",
               unlink ? "unlink" : "link", descendants, work * 1000, total * 1000, statements, rc ? ", REFUSED" : "");
    }
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    double start = benchSeconds();
    makeFamily();
    printf("made in %.1f s\n", benchSeconds() - start);
    decisions(scale);
    linkUnlink();
    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}
