// fileview.cpp - the file view (call 56) in its stanza and long forms, the
// description of the files' configurable fields (call 97), and the display
// callbacks of the file, check-out and change views that the view and the
// generic report call for each row.
//
// Runs in the worker inside the request's read transaction.  The text
// streams to the client (or the report file) as each line is made, so the
// worker holds one row at a time; the long form reads the check-outs, the
// common files, the changes and the version history of the file with
// cursors and single-row reads beside the report's own cursor.  Nothing
// here writes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "configfield.h"
#include "exits.h"
#include "list.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txfile.h"
#include "txsteps.h"
#include "wide.h"

namespace {

// The FILEVIEW row of the file that txFileView shows.
struct {
    FileViewRecord row;
} fv;

// The configurable stanza format of files and its column list.
const char *stanzaFormat() { return confFormatTbl[9].format ? confFormatTbl[9].format : ""; }

// Formats one indented line of the long form (or of a table) and sends it:
// plainly in a single-byte locale; in a multibyte one the format's leading
// blanks followed by prepareDisplayString over the rest, so that the widths
// count display columns.  Returns 0.
int indented(FILE *stream, const char *format, std::initializer_list<const char *> fields) {
    if (!multibyteLocale()) return displayFields(stream, format, false, fields);
    size_t blanks = strspn(format, " ");
    const char *f[8] = {"", "", "", "", "", "", "", ""};
    size_t n = 0;
    for (const char *x : fields) {
        if (n < 8) f[n++] = x ? x : "";
    }
    std::string line(format, blanks);
    line += prepareDisplayString(format + blanks, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
    return displayText(stream, line.c_str());
}

// One section of the long form: its title, the heading before the first
// line, and at its end 634 after lines or 636 when it showed none.
struct Section {
    FILE *stream;
    int heading;
    bool any = false;
    Section(FILE *s, int title, int head) : stream(s), heading(head) { displayText(stream, msgFormat(title)); }
    void row() {
        if (!any) displayText(stream, msgFormat(heading));
        any = true;
    }
    ~Section() { displayText(stream, msgFormat(any ? 634 : 636)); }
};

// The last width display columns (or characters) of text.
std::string rightEnd(const char *text, int width) {
    if (width <= 0) return text;
    if (multibyteLocale()) {
        char *cut = trunc_left_for_print(text, width);
        std::string s = cut ? cut : text;
        free(cut);
        return s;
    }
    size_t n = strlen(text);
    return n > static_cast<size_t>(width) ? std::string(text + n - static_cast<size_t>(width)) : std::string(text);
}

// The precision of the first conversion of a table body ("%44.44s" gives
// 44), or 0.
int firstWidth(const char *format) {
    const char *p = strchr(format ? format : "", '%');
    if (p == nullptr) return 0;
    const char *dot = strchr(p, '.');
    return dot ? atoi(dot + 1) : 0;
}

// The row callbacks of the view's stanza and long reports.
int dbFileViewConf(void *row) {
    dbConvertRout();
    return fileViewConfDisplay(row, stanzaFormat(), nullptr);
}
int dbFileViewLConf(void *row) {
    dbConvertRout();
    return fileViewLDisplay(row, stanzaFormat(), nullptr);
}

}  // namespace

// Shows one file of a release, deleted files too (call 56): format 0 the
// stanza, 3 the long listing, any other nothing.  Returns 0 or the refusal
// of the lookup or the authority test (551).
int txFileView(const char *path, const char *release, int viewForm, char *msgBuff) {
    const char *action = "FileView";
    status(action, argText(path), argText(release), nullptr);
    FileRecord file;
    ReleaseRecord rel;
    int rc = fileViewGet(path, release, &file, &rel, msgBuff);
    if (rc != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 551, argText(path), rel.name, comp.name);
    }
    memset(&fv.row, 0, sizeof fv.row);
    dbgFileviewGetById(&fv.row, file.id);
    std::string form = std::to_string(viewForm);
    auto exitArgs = {static_cast<const char *>(fullPathName), release, form.c_str()};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    if (viewForm == 0 || viewForm == 3) {
        std::string where = "id = " + std::to_string(file.id);
        dbReport(TBL_FILEVIEW, where.c_str(), viewForm == 0 ? dbFileViewConf : dbFileViewLConf, msgBuff,
                 confFormatTbl[9].columns);
    }
    if (int failed = dbCommit()) return failed;
    audit(action, fullPathName, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Describes the configurable fields of files (call 97): one "|"-separated
// line per field when raw is set, else a table.  Returns 0.
int txFileConfig(int raw, char *) {
    createConfigReport(&fileTbl, raw);
    displayFlush(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of the file views.

// The stanza and raw forms of a FILEVIEW row through the configurable
// format, with the values that the report bound.
int fileViewConfDisplay(void *, const char *format, FILE *stream) {
    confFormatRow(reportBuff, CONFIG_REPORT_SIZE, format ? format : "");
    displayFlush(stream);
    resetConfigAddr();
    return 0;
}

// One table line of a FILEVIEW row: the first value (by default the
// pending path) shown by its right end, cut to the first field's width.
int fileViewTDisplay(void *, const char *format, FILE *stream) {
    std::string first;
    char *saved = formatOffset[2];
    bool isText = true;
    for (int i = 0; i < formatInt.count; i++) isText = isText && formatInt.pair[i].column != 2;
    if (isText && saved != nullptr) {
        first = rightEnd(saved, firstWidth(format));
        formatOffset[2] = first.data();
    }
    confFormatRow(reportBuff, CONFIG_REPORT_SIZE, format ? format : "");
    formatOffset[2] = saved;
    displayFlush(stream);
    resetConfigAddr();
    return 0;
}

// The long listing of a file: its stanza, then its check-outs (also those
// of its common files), its other live common files, its changes and its
// version history from the pending version back to the first.
int fileViewLDisplay(void *row, const char *format, FILE *stream) {
    int fileId;
    memcpy(&fileId, row, sizeof fileId);  // the report's first column is the id
    FileViewRecord file{};
    if (dbgFileviewGetById(&file, fileId) != 0) return 0;
    fileViewConfDisplay(row, format, stream);
    {
        Section s(stream, 652, 709);
        FilesOutViewRecord out{};
        dbgFilesoutviewGetByVersionId(0, &out, file.nuVersionId);
        while (dbgFilesoutviewGetByVersionId(1, &out, file.nuVersionId) == 0) {
            s.row();
            indented(stream, msgFormat(753),
                     {out.userLogin, out.newSID, out.checkOutDate, out.releaseName, out.fileNuPath});
        }
        dbgFilesoutviewGetByVersionId(2, &out, file.nuVersionId);
    }
    {
        Section s(stream, 646, 707);
        FileViewRecord other{};
        dbgFileviewGetOtherCommonSequentially(0, &other, file.nuVersionId, file.id);
        while (dbgFileviewGetOtherCommonSequentially(1, &other, file.nuVersionId, file.id) == 0) {
            s.row();
            std::string committed = rightEnd(other.pathName, 48);
            indented(stream, msgFormat(751), {other.releaseName, other.nuVersionSID, committed.c_str()});
        }
        dbgFileviewGetOtherCommonSequentially(2, &other, file.nuVersionId, file.id);
    }
    {
        Section s(stream, 644, 706);
        List *changes = listNew();
        dbgChangeviewGetByFile(changes, file.id);
        listRewind(changes);
        for (void *item; (item = listGet(changes)) != nullptr;) {
            auto *c = static_cast<ChangeViewRecord *>(item);
            UserRecord user{};
            dbgUserGetById(&user, c->userId);
            s.row();
            indented(stream, msgFormat(750), {c->versionSID, user.login, c->defectName, c->type, c->defectAbstract});
        }
        listFree(changes, free);
    }
    displayText(stream, msgFormat(658));
    displayText(stream, msgFormat(729));
    static VersionRecord version;  // its remarks make it too large for the stack
    for (int id = file.nuVersionId; id != 0; id = version.previousId) {
        memset(&version, 0, sizeof version);
        if (dbgVersionGetById(&version, id) != 0) break;
        UserRecord user{};
        dbgUserGetById(&user, version.userId);
        displayText(stream, msgFormat(634));
        indented(stream, msgFormat(749), {user.login, version.changeDate, version.SID});
        if (version.remarks[0] != '\0') {
            displayText(stream, version.remarks);
            displayText(stream, "\n");
        }
        if (version.previousId == id) break;
    }
    displayText(stream, msgFormat(634));
    return 0;
}

// The stanza and raw forms of a FILESOUTVIEW row.
int filesOutViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<FilesOutViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->fileNuPath, r->releaseName, r->checkOutDate, r->newSID, r->userLogin, r->userName,
                          r->userArea});
}
int filesOutViewRDisplay(void *row, const char *format, FILE *stream) {
    return filesOutViewSDisplay(row, format, stream);
}

// The table form of a FILESOUTVIEW row, the path shown by its right end.
int filesOutViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<FilesOutViewRecord *>(row);
    std::string path = rightEnd(r->fileNuPath, firstWidth(format));
    return displayFields(stream, format, true, {path.c_str(), r->releaseName, r->checkOutDate, r->newSID, r->userLogin});
}

// The login, name and area of the user of a change row.
static UserRecord changeUser(int userId) {
    UserRecord user{};
    dbgUserGetById(&user, userId);
    return user;
}

// The stanza form of a CHANGEVIEW row.
int changeViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ChangeViewRecord *>(row);
    UserRecord u = changeUser(r->userId);
    return displayFields(stream, format, false,
                         {r->releaseName, r->pathName, r->type, r->defectType, r->defectPrefix, r->defectName,
                          r->defectReference, r->defectAbstract, r->levelName, r->versionSID, u.login, u.name,
                          u.area});
}

// The raw form of a CHANGEVIEW row.
int changeViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ChangeViewRecord *>(row);
    UserRecord u = changeUser(r->userId);
    return displayFields(stream, format, false,
                         {r->releaseName, r->defectName, r->levelName, r->versionSID, r->pathName, r->type,
                          r->defectReference, r->defectAbstract, r->defectPrefix, u.login, u.name, u.area});
}

// The table form of a CHANGEVIEW row.
int changeViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ChangeViewRecord *>(row);
    return displayFields(stream, format, true, {r->releaseName, r->defectName, r->levelName, r->versionSID, r->pathName});
}

// The raw row of BCHANGEVIEW that the graphical client's trees read.
int bChangeViewDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<BchangeViewRecord *>(row);
    return displayFields(stream, format, false, {r->defectName, r->compName, r->pathName, r->versionSID, r->type});
}
