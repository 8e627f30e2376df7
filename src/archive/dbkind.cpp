// dbkind.cpp - the database kind of install/mkdb (dbkind.h).
#include "dbkind.h"

#include <cstdio>
#include <cstring>

// The database kinds that install/mkdb may name: the word and the kind.
static constexpr struct {
    const char *word;
    const char *kind;
} kinds[] = {{"ORACLE", "oracle"}, {"INFORMIX", "informix"}, {"SYBASE", "sybase"}, {"KESTO", "morva"},
             {"SQLITE", "sqlite"}};

int readDatabaseKind(const char *path, char *out, size_t size) {
    FILE *fp = fopen(path, "r");
    if (fp == nullptr) return 1;
    char line[256];
    while (fgets(line, sizeof line, fp) != nullptr) {
        if (line[0] == '#') continue;
        for (const auto &k : kinds) {
            if (strstr(line, k.word) != nullptr) {
                snprintf(out, size, "%s", k.kind);
                break;
            }
        }
    }
    fclose(fp);
    return 0;
}
