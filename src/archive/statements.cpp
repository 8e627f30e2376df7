// statements.cpp - the statements of the populate file TAVOarchive.dbData:
// one INSERT per archived row, which the restore program loads through the
// database layer (its loader accepts INSERT statements and nothing else).
//
// For the family's database kind (SQLITE) a statement is written from the
// column catalog: "INSERT INTO <table> (<columns>) VALUES (<values>);", the
// fixed columns in catalog order and then the active configurable columns
// of the object, so an inactive configurable field can never shift a value
// into the wrong column.  Integers are written in decimal, texts as one SQL
// string literal with every quote doubled, and empty texts as NULL (the
// layer's rule: empty is NULL).  Every text is written exactly as it is
// stored: the restore's loader takes the literals as data, so a quote,
// backquote, ampersand or semicolon comes back unchanged.  A commit point of
// the walk is an empty line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive.h"
#include "configfield.h"
#include "msg.h"
#include "populate.h"

static struct {
    std::string text;  // the statement being built
    char configValues[CONFIG_FIELD_COUNT][CONFIG_FIELD_SIZE];
    int configCount;  // values found by the last configurable read
} st;

// The text with quotes doubled, as one SQL literal.
static void literal(std::string *out, const char *text) {
    *out += '\'';
    for (const char *p = text; *p; p++) {
        if (*p == '\'') *out += '\'';
        *out += *p;
    }
    *out += '\'';
}

// The report callback that keeps the configurable values of the one row
// (columns 2 on; column 1 is the id).
static int keepConfigValues(void *) {
    for (int k = 0; k < st.configCount; k++)
        snprintf(st.configValues[k], CONFIG_FIELD_SIZE, "%s", formatOffset[k + 2] ? formatOffset[k + 2] : "");
    return 1;  // one row
}

// Reads the active configurable values of row id of the registry table
// index into st.configValues (empty when the row has none).
static void readConfigValues(const ConfigFieldSet *set, int index, int id) {
    memset(st.configValues, 0, sizeof st.configValues);
    st.configCount = set->count;
    if (set->count == 0) return;
    std::string columns = "ID";
    for (int k = 0; k < set->count; k++) columns += std::string(", ") + set->fields[k].column;
    char where[64];
    snprintf(where, sizeof where, "ID = %d", id);
    static char msgBuff[MSG_BUFF_SIZE];
    msgBuff[0] = '\0';
    dbReport(index, where, keepConfigValues, msgBuff, columns.c_str());
    resetConfigAddr();
}

// Writes the statement of record rec of table t into archive file target;
// set, when given, adds the active configurable columns with the values of
// st.configValues.
static void writeRow(const DbTable &t, const void *rec, const ConfigFieldSet *set = nullptr, int target = AF_DBDATA) {
    if (!arch.archiving) return;
    std::string &s = st.text;
    s = "INSERT INTO ";
    s += t.name;
    s += " (";
    for (int i = 0; i < t.count; i++) {
        if (i) s += ", ";
        s += t.columns[i].name;
    }
    int n = set ? set->count : 0;
    for (int k = 0; k < n; k++) s += std::string(", ") + set->fields[k].column;
    s += ")\n  VALUES (";
    const char *base = static_cast<const char *>(rec);
    for (int i = 0; i < t.count; i++) {
        const DbColumn &c = t.columns[i];
        if (i) s += ", ";
        if (c.kind == DB_INT) {
            s += std::to_string(*reinterpret_cast<const int *>(base + c.offset));
            continue;
        }
        const char *text = base + c.offset;
        if (text[0] == '\0') s += "NULL";
        else literal(&s, text);
    }
    for (int k = 0; k < n; k++) {
        s += ", ";
        if (st.configValues[k][0] == '\0') s += "NULL";
        else literal(&s, st.configValues[k]);
    }
    s += ");\n";
    fputs(s.c_str(), arch.files[target].fp);
}

int addLoginLineToDbPopFile() { return 0; }  // the SQLITE kind's file has no opening text

int addCommitStmtToDbPopFile() {
    if (!arch.archiving) return 0;
    if (fputs("\n", arch.files[AF_DBDATA].fp) < 0 || ferror(arch.files[AF_DBDATA].fp)) {
        say(1333);
        say(1458, arch.files[AF_DBDATA].path);
        return 1;
    }
    return 0;
}

void writeReleaseInfoToDbPopFile(const ReleaseRecord *r) { writeRow(tableReleases, r); }
void writeEnvInfoToDbPopFile(const EnvRecord *r) { writeRow(tableEnvironments, r); }
void writeApproverInfoToDbPopFile(const ApproverRecord *r) { writeRow(tableApprovers, r); }
void writeLevelInfoToDbPopFile(const LevelRecord *r) { writeRow(tableLevels, r); }
void writeInclusionInfoToDbPopFile(const InclusionRecord *r) { writeRow(tableInclusions, r); }
void writeChangeInfoToDbPopFile(const ChangeRecord *r) { writeRow(tableChanges, r); }
void writeApprovalInfoToDbPopFile(const ApprovalRecord *r) { writeRow(tableApprovals, r); }
void writeFixInfoToDbPopFile(const FixRecord *r) { writeRow(tableFix, r); }
void writeTestInfoToDbPopFile(const TestRecord *r) { writeRow(tableTests, r); }
void writeLinkageInfoToDbPopFile(const LinkageRecord *r) { writeRow(tableLinkages, r); }
void writeHistoryInfoToDbPopFile(const HistoryRecord *r) { writeRow(tableHistory, r); }
void writeVerifyInfoToDbPopFile(const VerifyRecord *r) { writeRow(tableVerify, r); }
void writeSizeInfoToDbPopFile(const SizeRecord *r) { writeRow(tableSizes, r); }
void writePathInfoToDbPopFile(const PathRecord *r) { writeRow(tablePath, r); }
void writeCompInfoToDbPopFile(const CompRecord *r) { writeRow(tableComponents, r); }
void writeCompMbrInfoToDbPopFile(const CompMemberRecord *r) { writeRow(tableCompMembers, r); }
void writeNoteInfoToNotesFile(const NoteRecord *r) { writeRow(tableNotes, r, nullptr, AF_NOTES); }
void writeVersionInfoToVersionsFile(const VersionRecord *r) { writeRow(tableVersions, r, nullptr, AF_VERSIONS); }

void writeTrackInfoToDbPopFile(const TrackRecord *r) {
    if (!arch.archiving) return;  // an estimate does not count the tracks' owners
    writeRow(tableTracks, r);
    appendUniqueIdToList(populateUserIdList(), r->userId);
}

// A defect or a feature, with the configurable fields of its kind.
static void writeDefectOrFeature(const DefectRecord *r, const ConfigFieldSet *set) {
    if (!arch.archiving) return;
    readConfigValues(set, TBL_DEFECTS, r->id);
    writeRow(tableDefects, r, set);
}
void writeDefectInfoToDbPopFile(const DefectRecord *r) { writeDefectOrFeature(r, &defTbl); }
void writeFeatureInfoToDbPopFile(const DefectRecord *r) { writeDefectOrFeature(r, &featTbl); }

void writeFileInfoToDbPopFile(const FileRecord *r, int pathId, int versionId, const char *baseName) {
    if (!arch.archiving) return;
    FileRecord f = *r;
    f.pathId = f.nuPathId = pathId;
    f.versionId = f.nuVersionId = versionId;
    snprintf(f.baseName, sizeof f.baseName, "%s", baseName);
    readConfigValues(&fileTbl, TBL_FILES, r->id);
    writeRow(tableFiles, &f, &fileTbl);
}

void writeUserAndHostInfoToDbPopFile(const UserRecord *r) {
    int id = r->id;
    if (id == 1) {
        // The first superuser of the restoring family is its own user 1:
        // the archived one comes under a new id.
        SequenceRecord general = {};
        dbgSequenceGetByName(&general, "general");
        id = general.lastSerial + 1;
        arch.incrGenSequence = 1;
    }
    if (arch.archiving) {
        UserRecord u = *r;
        u.id = id;
        readConfigValues(&userTbl, TBL_USERS, r->id);
        writeRow(tableUsers, &u, &userTbl);
    }
    HostRecord h = {};
    for (dbgHostGetList(0, &h, r->id); dbgHostGetList(1, &h, r->id) == 0;) {
        HostRecord copy = h;
        copy.userId = id;
        copy.address = 0;
        writeRow(tableHosts, &copy);
        arch.counts.numHosts++;
        memset(&h, 0, sizeof h);
    }
    dbgHostGetList(2, &h, r->id);
}

int writeGlobalTablesToDbPopFile() {
    SequenceRecord s = {};
    for (dbgSequenceGetList(0, &s); dbgSequenceGetList(1, &s) == 0; memset(&s, 0, sizeof s)) {
        arch.counts.numSequence++;
        SequenceRecord out = s;
        if (strcmp(s.name, "general") == 0) out.lastSerial += arch.incrGenSequence ? 1 : 0;
        else if (strcmp(s.name, "source") == 0) out.lastSerial = findMaxSourceIdInVersionList();
        else if (strcmp(s.name, "defect") != 0) continue;
        writeRow(tableSequence, &out);
    }
    dbgSequenceGetList(2, &s);
    if (addCommitStmtToDbPopFile() != 0) return 1;
    AuthorityRecord a = {};
    for (dbgAuthorityGetList(0, &a); dbgAuthorityGetList(1, &a) == 0; memset(&a, 0, sizeof a)) {
        arch.counts.numAuthority++;
        writeRow(tableAuthority, &a);
    }
    dbgAuthorityGetList(2, &a);
    InterestRecord i = {};
    for (dbgInterestGetList(0, &i); dbgInterestGetList(1, &i) == 0; memset(&i, 0, sizeof i)) {
        arch.counts.numInterest++;
        writeRow(tableInterest, &i);
    }
    dbgInterestGetList(2, &i);
    ConfigRecord c = {};
    for (dbgConfigGetList(0, &c); dbgConfigGetList(1, &c) == 0; memset(&c, 0, sizeof c)) {
        arch.counts.numConfig++;
        writeRow(tableConfig, &c);
    }
    dbgConfigGetList(2, &c);
    ProcessConfigRecord p = {};
    for (dbgRelProcGetAllList(0, &p); dbgRelProcGetAllList(1, &p) == 0; memset(&p, 0, sizeof p)) {
        arch.counts.numCfgRelProc++;
        writeRow(tableCfgrelproc, &p);
    }
    dbgRelProcGetAllList(2, &p);
    for (dbgCompProcGetAllList(0, &p); dbgCompProcGetAllList(1, &p) == 0; memset(&p, 0, sizeof p)) {
        arch.counts.numCfgComProc++;
        writeRow(tableCfgcomproc, &p);
    }
    dbgCompProcGetAllList(2, &p);
    return addCommitStmtToDbPopFile();
}
