// benchfamily.cpp - a throw-away family with a real tavod for the
// benchmarks (see benchfamily.h).
#include "benchfamily.h"

#include <cstdio>

#include "sandbox.h"

int benchLiveFamily(const char *program, const char *hosts, const char *host, TestFamily *f) {
    std::string why;
    SandboxFiles files;
    files.hosts = hosts;
    if (sandboxEnter(&why, files) != 0) {
        fprintf(stderr, "%s: no sandbox (needs root): %s\n", program, why.c_str());
        return 1;
    }
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", host, "-superuser", "root"};
    if (familyMake(f, &why, options) != 0) {
        fprintf(stderr, "%s: no family: %s\n", program, why.c_str());
        return 1;
    }
    return 0;
}
