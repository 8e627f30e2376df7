// defectopen.cpp - opening defects and features (calls 29 and 67): the
// coded values resolved against the CONFIG lists, the name given or taken
// from the "defect" sequence, the row with its configurable-field values,
// the opening note and history line, the notification of the owner and the
// component's subscribers, the audit line and both user exits.
//
// Runs in the worker inside the request's database transaction.  Every
// sequence id is committed at once (so it stays used when the opening is
// refused later); every refusal comes before the row is written.  A user
// exit blocks until its program ends.  A database error takes the
// fatal-error path.
#include <cwchar>
#include <string>
#include <vector>

#include "configfield.h"
#include "configlookup.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txcomp.h"
#include "txdefect.h"
#include "txdefectpriv.h"
#include "txrelease.h"
#include "txsteps.h"

// Refuses a name that cannot be a defect's or feature's: a character that
// no name holds (1851, the name check of every other name), more than the
// column holds (1153).  Returns 0 or the message number.
int checkItemName(const char *name, char *msgBuff) {
    if (int rc = checkNameCharacters(name, msgBuff); rc != 0) return rc;  // 1851, said once
    return checkNameOf(NAME_ITEM, name, msgBuff);
}

// The abstract taken from the remarks: their first line, shorter than the
// display limit (64 columns in a single-byte locale, else 128) and within
// the column.  The remarks have passed checkLocaleText.
std::string abstractFromRemarks(const char *remarks) {
    const int limit = MB_CUR_MAX == 1 ? 64 : 128;
    const char *p = argText(remarks);
    mbstate_t state{};
    size_t n = mbsrtowcs(nullptr, &p, 0, &state);
    if (n == static_cast<size_t>(-1)) return "";
    std::vector<wchar_t> wide(n + 2);
    p = argText(remarks);
    state = {};
    mbsrtowcs(wide.data(), &p, n + 1, &state);
    wide[n] = L'\n';
    wide[n + 1] = L'\0';
    size_t stop = 0;
    int width = 0;
    while (wide[stop] != L'\n' && width < limit) {
        int w = wcwidth(wide[stop]);
        width += w > 0 ? w : 0;
        stop++;
    }
    if (width >= limit && stop > 0) stop--;
    // Characters are dropped from the end until the text fits the column.
    for (;; stop--) {
        std::wstring cut(wide.data(), stop);
        const wchar_t *w = cut.c_str();
        state = {};
        size_t bytes = wcsrtombs(nullptr, &w, 0, &state);
        if (bytes != static_cast<size_t>(-1) && bytes < static_cast<size_t>(DEFECTS_ABSTRACT_SIZE)) {
            std::string out(bytes, '\0');
            w = cut.c_str();
            state = {};
            wcsrtombs(out.data(), &w, bytes + 1, &state);
            return out;
        }
        if (stop == 0) return "";
    }
}

// The widths and characters of the free texts that an open or modify
// stores: the reference (its width from its row of the name table) and the
// abstract as texts of one line, the environment and the level as names
// (NULL and the word null where it clears a field pass).
int checkItemTexts(const char *reference, const char *environment, const char *level, const char *abstract,
                   char *msgBuff) {
    int rc = checkNewText(reference, textColumn(COLTEXT_REFERENCE), false, msgBuff);
    if (rc == 0) rc = checkNameOf(NAME_ENVIRONMENT, environment, msgBuff);
    if (rc == 0) rc = checkNameCharacters(environment, msgBuff);
    if (rc == 0) rc = checkNameOf(NAME_LEVEL, level, msgBuff);
    if (rc == 0) rc = checkNameCharacters(level, msgBuff);
    if (rc == 0) rc = checkNewText(abstract, textColumn(COLTEXT_ABSTRACT), false, msgBuff);
    if (rc == 0) rc = checkLocaleText(abstract, msgBuff);
    return rc;
}

// Takes one id of a sequence in its own short transaction.  Returns the id,
// or -1.
static int takeId(const char *sequence) {
    dbLock(TBL_SEQUENCE);
    int id = getNextId(sequence, 1);
    if (id >= 0 && dbCommit() != 0) return -1;
    return id;
}

// Picks the new item's name into out (DEFECTS_NAME_SIZE bytes): the name
// asked for when it is free, else the next number of the "defect" sequence
// that no item has.  Returns 0, taken (the name is in use) or 857.
static int pickName(const char *name, int taken, char *out, char *msgBuff) {
    if (given(name)) {
        int rc = checkItemName(name, msgBuff);
        if (rc != 0) return rc;
        if (dbgDefectNameExists(name)) return msgLoad(msgBuff, taken, name);
        snprintf(out, DEFECTS_NAME_SIZE, "%s", name);
        return 0;
    }
    do {
        int id = takeId("defect");
        if (id < 0) return msgLoad(msgBuff, 857);
        snprintf(out, DEFECTS_NAME_SIZE, "%d", id);
    } while (dbgDefectNameExists(out));
    return 0;
}

// What differs between opening a defect and a feature.
struct OpenKind {
    const char *action;
    const char *type;
    ConfigFieldSet *set;
    const char *prefixList;
    int taken;
};
constexpr OpenKind DEFECT_OPEN = {"DefectOpen", "defect", &defTbl, "defectPrefix", 1182};
constexpr OpenKind FEATURE_OPEN = {"FeatureOpen", "feature", &featTbl, "featurePrefix", 1183};

// The values that an opening resolves before it writes.
struct OpenValues {
    ConfigFieldValues slots{};
    char fieldText[CONFIG_PARM_SIZE] = "";
    char prefix[CONFIG_NAME_SIZE] = "";
    char severity[CONFIG_NAME_SIZE] = "";
    std::string abstract;
    CompRecord comp{};
    ReleaseRecord release{};
};

// Steps 2 to 4 of both openings: configurable fields, coded values (the
// severity only for a defect), texts, component.  Returns 0 or the refusal.
static int resolveOpen(const OpenKind &k, const char *component, const char *prefix, const char *severity,
                       const char *reference, const char *remarks, const char *abstract, const char *fieldFlags,
                       const char *fieldValues, OpenValues *v, char *msgBuff) {
    int rc = checkFlag(k.set, fieldFlags, fieldValues, msgBuff);
    if (rc == 0) rc = getConfigParm(k.set, &v->slots, fieldValues, v->fieldText, CONFIG_CREATE, msgBuff);
    if (rc == 0 && k.set == &defTbl)
        rc = resolveCodedValue(NAME_SEVERITY, "severity", given(severity) ? severity : nullptr, v->severity, msgBuff);
    if (rc == 0) rc = resolveCodedValue(NAME_PREFIX, k.prefixList, given(prefix) ? prefix : nullptr, v->prefix, msgBuff);
    if (rc == 0) rc = checkRemarks(remarks, msgBuff);
    if (rc == 0) rc = checkItemTexts(reference, nullptr, nullptr, abstract, msgBuff);
    if (rc == 0) rc = compGet(component, &v->comp, msgBuff);
    if (rc != 0) return rc;
    v->abstract = given(abstract) ? abstract : abstractFromRemarks(remarks);
    return 0;
}

// Steps 7 to 9: the row id, the row, its fields, note and history, commit.
// Returns 0 or 857.
static int writeOpen(const OpenKind &k, DefectRecord *row, const OpenValues &v, const char *remarks,
                     char *msgBuff) {
    int id = takeId("general");
    if (id < 0) return msgLoad(msgBuff, 857);
    row->id = id;
    snprintf(row->type, sizeof row->type, "%s", k.type);
    snprintf(row->prefix, sizeof row->prefix, "%s", v.prefix);
    snprintf(row->state, sizeof row->state, "%s", "open");
    snprintf(row->abstract, sizeof row->abstract, "%s", v.abstract.c_str());
    snprintf(row->addDate, sizeof row->addDate, "%s", now());
    snprintf(row->lastUpdate, sizeof row->lastUpdate, "%s", row->addDate);
    snprintf(row->assignDate, sizeof row->assignDate, "%s", row->addDate);
    row->compId = v.comp.id;
    row->originId = effectiveUser.id;
    row->ownerId = v.comp.userId;
    dbgDefectAdd(row);
    int rc = dbgUpdateConfParm(k.set, &v.slots, "Defects", row->id);
    if (rc != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, rc);
    }
    noteAdd(row->id, "open", remarks);
    historyAdd(row->id, "open");
    if (int failed = dbCommit()) return failed;
    return 0;
}

// Opens a defect against a component (call 29).
int txDefectOpen(const char *component, const char *prefix, const char *severity, const char *reference,
                 const char *environment, const char *remarks, const char *level, const char *abstract,
                 const char *release, const char *fieldFlags, const char *fieldValues, char *newName,
                 const char *name, char *msgBuff) {
    const OpenKind &k = DEFECT_OPEN;
    status(k.action, nullptr);
    OpenValues v;
    int rc = resolveOpen(k, component, prefix, severity, reference, remarks, abstract, fieldFlags, fieldValues, &v,
                         msgBuff);
    if (rc == 0) rc = checkItemTexts(nullptr, environment, level, nullptr, msgBuff);
    if (rc == 0 && given(release)) rc = releaseGet(release, &v.release, msgBuff);
    if (rc != 0) return rc;
    DefectConfigRecord row{};
    if ((rc = pickName(name, k.taken, row.name, msgBuff)) != 0) return rc;

    auto exitArgs = {component,
                     static_cast<const char *>(v.prefix),
                     static_cast<const char *>(v.severity),
                     reference,
                     environment,
                     remarks,
                     level,
                     abstract,
                     release,
                     static_cast<const char *>(v.fieldText),
                     static_cast<const char *>(row.name)};
    if ((rc = txUserExit(k.action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    snprintf(row.severity, sizeof row.severity, "%s", v.severity);
    snprintf(row.reference, sizeof row.reference, "%s", argText(reference));
    snprintf(row.envName, sizeof row.envName, "%s", argText(environment));
    snprintf(row.levelName, sizeof row.levelName, "%s", argText(level));
    row.releaseId = v.release.id;
    if ((rc = writeOpen(k, &row, v, remarks, msgBuff)) != 0) return rc;
    snprintf(newName, NEW_NAME_SIZE, "%s", row.name);

    TxNotice()
        .subscribers(v.comp.id, k.action)
        .user(row.ownerId)
        .send(msgGet(187, row.name, effectiveUser.login, v.comp.name, row.severity, row.prefix, v.release.name,
                     row.reference, pclean(row.abstract), argText(remarks)));
    audit(k.action, row.name, nullptr);
    txUserExit(k.action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Opens a feature against a component (call 67).
int txFeatureOpen(const char *component, const char *prefix, const char *reference, const char *remarks,
                  const char *abstract, const char *fieldFlags, const char *fieldValues, char *newName,
                  const char *name, char *msgBuff) {
    const OpenKind &k = FEATURE_OPEN;
    status(k.action, nullptr);
    OpenValues v;
    int rc = resolveOpen(k, component, prefix, nullptr, reference, remarks, abstract, fieldFlags, fieldValues, &v,
                         msgBuff);
    if (rc != 0) return rc;
    DefectConfigRecord row{};
    if ((rc = pickName(name, k.taken, row.name, msgBuff)) != 0) return rc;

    auto exitArgs = {component, static_cast<const char *>(v.prefix), reference, remarks, abstract,
                     static_cast<const char *>(v.fieldText), static_cast<const char *>(row.name)};
    if ((rc = txUserExit(k.action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    snprintf(row.reference, sizeof row.reference, "%s", argText(reference));
    if ((rc = writeOpen(k, &row, v, remarks, msgBuff)) != 0) return rc;
    snprintf(newName, NEW_NAME_SIZE, "%s", row.name);

    TxNotice()
        .subscribers(v.comp.id, k.action)
        .user(row.ownerId)
        .send(msgGet(271, row.name, effectiveUser.login, v.comp.name, row.prefix, row.reference,
                     pclean(row.abstract), argText(remarks)));
    audit(k.action, row.name, nullptr);
    txUserExit(k.action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}
