// benchfamily.cpp - a throw-away family with a real tavod for the
// benchmarks (see benchfamily.h).
#include "benchfamily.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sandbox.h"

// The directory below BENCH_HOMES that holds the family homes, "" for none.
static std::string benchHomes;

// Takes the homes' directory away at the end of the program: the bind
// mount first, then the directory (familyRemove emptied it).
static void removeBenchHomes() {
    if (benchHomes.empty()) return;
    umount2((sandboxDir() + "/homes").c_str(), MNT_DETACH);
    rmdir(benchHomes.c_str());
}

// With BENCH_HOMES set to a directory, binds a new directory below it over
// the sandbox's homes (in the sandbox's private mount namespace), so that
// the family's home lies on that directory's file system, as a user's does,
// instead of the sandbox's tmpfs.  Returns 0, or 1 after saying why.
static int homesOnDisk(const char *program) {
    const char *base = getenv("BENCH_HOMES");
    if (base == nullptr || base[0] == '\0') return 0;
    std::string dir = std::string(base) + "/benchhomesXXXXXX", homes = sandboxDir() + "/homes";
    if (mkdtemp(dir.data()) == nullptr || chmod(dir.c_str(), 0755) != 0) {
        fprintf(stderr, "%s: no directory below BENCH_HOMES=%s: %s\n", program, base, strerror(errno));
        return 1;
    }
    mkdir(homes.c_str(), 0755);
    if (mount(dir.c_str(), homes.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        fprintf(stderr, "%s: bind %s over %s: %s\n", program, dir.c_str(), homes.c_str(), strerror(errno));
        rmdir(dir.c_str());
        return 1;
    }
    benchHomes = dir;
    atexit(removeBenchHomes);
    return 0;
}

int benchLiveFamily(const char *program, const char *hosts, const char *host, TestFamily *f) {
    std::string why;
    SandboxFiles files;
    files.hosts = hosts;
    if (sandboxEnter(&why, files) != 0) {
        fprintf(stderr, "%s: no sandbox (needs root): %s\n", program, why.c_str());
        return 1;
    }
    if (homesOnDisk(program) != 0) return 1;
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", host, "-superuser", "root"};
    if (familyMake(f, &why, options) != 0) {
        fprintf(stderr, "%s: no family: %s\n", program, why.c_str());
        return 1;
    }
    return 0;
}
