// export.cpp - the notes and versions of an archive, which the populate file
// does not carry: their long remarks travel in two data files of their own.
//
// The family's database kind (SQLITE) has no export utility; the rows are
// read through the database layer and written in the one form that the
// restore's loader accepts, so it loads them through the layer as well:
//
//   TAVOarchive.notesData     one statement per NOTES row of every archived
//                             defect and feature, in the order of
//                             defectFeatureIdList and, within a defect, of
//                             dbgNoteGetList;
//   TAVOarchive.versionsData  one statement per archived VERSIONS row, source
//                             by source in the order of sourceIdList.
//
// Each statement is "INSERT INTO <table> (<columns>)\n  VALUES (<values>);\n"
// with the columns in catalog order, integers in decimal, texts as one SQL
// string literal with every quote doubled (newlines kept inside it), and
// empty texts as NULL; no other statement kind and no other text appears.
// Only the archived rows are written (not the whole tables, which the
// utilities of the other kinds export), so the restore has nothing of other
// releases to clean away afterwards.  Both files are 0600 like every
// archive file.
//
// analyzeErrors judges the captured output of a database utility for the
// kinds that have one; the restore's import shares it.
#include <unistd.h>

#include <cstring>

#include "archive.h"
#include "populate.h"

// The words that mark a failing utility, by database kind.
static constexpr struct {
    const char *kind;
    const char *words[10];
} errorWords[] = {
    {"oracle", {"ERROR", "Error", "error", "ABNORMAL", "Abnormal", "abnormal", "ABORT", "Abort", "abort", nullptr}},
    {"sybase", {"Msg", "Level", "State", nullptr}},
    // The KESTO command processor's identifiers for a database that cannot
    // be found and an export that could not be finished.
    {"morva",
     {"SQLSTATE=", "KESTO command return code = 4", "KESTO command return code = 8", "SQL1013N", "SQL3022N", nullptr}},
};

// 1 when text holds a failure word of the current kind, else 0 (always 0
// for the kinds without a utility).
int analyzeErrors(const char *text) {
    for (const auto &k : errorWords) {
        if (strcmp(k.kind, arch.database) != 0) continue;
        for (const char *const *w = k.words; *w != nullptr; w++) {
            if (strstr(text, *w) != nullptr) return 1;
        }
    }
    return 0;
}

// Flushes and closes data file index and names it in the cpio list of a
// device archive.  Returns 0, or 1 after its message.  The stream stays
// unclosed (its descriptor number may be reused); nothing writes to it.
static int finishDataFile(int index) {
    ArchiveFile &f = arch.files[index];
    if (ferror(f.fp)) return say(1458, f.path), 1;
    if (fflush(f.fp) != 0) return say(1435, arch.program, f.path), 1;
    int fd = f.fd;
    f.fd = -1;
    if (close(fd) != 0) return say(1436, arch.program, f.path), 1;
    if (isDeviceArchive() && addToCpioList(f.path) != 0) return 1;
    return 0;
}

// Writes the notes and versions data files (SQLITE kind).  Returns 0 or 1.
int export_Notes_Versions() {
    if (strcmp(arch.database, "sqlite") != 0) return 0;
    eachItem(arch.defectFeatureIdList, [](void *item) {
        int defectId = *static_cast<int *>(item);
        NoteRecord n = {};
        for (dbgNoteGetList(0, &n, defectId); dbgNoteGetList(1, &n, defectId) == 0; memset(&n, 0, sizeof n))
            writeNoteInfoToNotesFile(&n);
        dbgNoteGetList(2, &n, defectId);
    });
    if (finishDataFile(AF_NOTES) != 0) return 1;
    eachItem(arch.sourceIdList, [](void *item) {
        eachItem(static_cast<SourceEntry *>(item)->versions, [](void *version) {
            VersionRecord v = {};
            if (dbgVersionGetById(&v, *static_cast<int *>(version)) == 0) writeVersionInfoToVersionsFile(&v);
        });
    });
    return finishDataFile(AF_VERSIONS);
}
