// bench_fieldtool.cpp - the field tool's figure: a silent run that copies
// the shipped defect fields into a family whose Defects table holds 100,000
// rows, adding the column and rebuilding the defect views (root only: the
// family is a throw-away account in the test sandbox).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "benchutil.h"
#include "family.h"

namespace {

constexpr int ROWS = 100000;

// Runs fieldtool with args as the family; returns its exit status or -1.
int runTool(const TestFamily &f, std::vector<std::string> args) {
    args.insert(args.begin(), FIELDTOOL);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + f.home, std::string("TAVO_HOME=") + BUILD_TAVO_HOME};
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(f.gid) != 0 || setuid(f.uid) != 0 || chdir(f.home.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
    TestFamily f;
    std::string why;
    if (familyMake(&f, &why) != 0) {
        fprintf(stderr, "bench_fieldtool: %s\n", why.c_str());
        return 1;
    }
    std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(ROWS) +
                       ") INSERT INTO DEFECTS (ID, TYPE, NAME, COMPID, STATE, ABSTRACT) "
                       "SELECT 100 + i, 'defect', 'd' || i, 2, 'open', 'abstract of ' || i FROM n;";
    int rc = familySql(f, fill);
    double start = benchSeconds();
    int status = rc == 0 ? runTool(f, {"-object", "Defect", "-source", "default", "-s"}) : -1;
    double took = benchSeconds() - start;
    std::string out;
    familySql(f, "SELECT count(*) FROM DEFECTVIEW WHERE platform IS NULL;", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    printf("fieldtool -s adding a defect field over %d rows: %.3f s (exit %d, view rows with the new column %s)\n", ROWS, took, status,
           out.c_str());
    familyRemove(&f);
    return status == 0 ? 0 : 1;
}
