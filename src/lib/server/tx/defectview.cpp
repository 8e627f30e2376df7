// defectview.cpp - defects and features shown in text: the view
// transactions (calls 32 and 73) in the stanza, long and process forms, and
// the display callbacks of DefectView, FeatureView, their down views and
// NoteView that the report transaction uses as well.
//
// Runs in the worker inside a read transaction; the text streams to the
// client while the transaction runs (sending blocks on the connection).  A
// refusal is one message in the request's message buffer before any text is
// sent; nothing is written to the database.  The configurable forms print
// through the safe formatter of the configurable fields; the fixed forms
// hand every conversion a value of its own kind (an integer to "%ld").
#include <cstring>
#include <initializer_list>
#include <string>

#include "configfield.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdefect.h"
#include "txdisplay.h"
#include "txsteps.h"
#include "wide.h"

namespace {

// The most fields of one fixed display line.
constexpr int ROW_FIELDS_MAX = 24;

// The view buffers of the two kinds, read by the view transactions and
// refilled by the long forms for a row of the report transaction.
struct {
    DefectViewConfigRecord defect;
    DefectViewConfigRecord feature;
} views;

// The format with every integer conversion ("%ld", "%-3.3ld") made a text
// conversion of the same flags, width and precision.
std::string integersAsText(const char *format) {
    std::string out;
    for (const char *p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char *q = p + 1;
        q += strspn(q, "-+ #0");
        q += strspn(q, "0123456789");
        if (*q == '.') q += 1 + strspn(q + 1, "0123456789");
        const char *letter = q + strspn(q, "l");
        if (*letter == 'd') {
            out.append(p, static_cast<size_t>(q - p));
            out += 's';
        } else {
            out.append(p, static_cast<size_t>(letter - p) + (*letter ? 1 : 0));
        }
        p = *letter ? letter + 1 : letter;
    }
    return out;
}

void buildFields(const char *format, bool table, std::initializer_list<Field> fields);

// Prints a fixed display line and sends it.  In a table form of a
// multibyte locale the line is built by prepareDisplayString, with every
// integer conversion as text, so that widths count display columns.
int showFields(FILE *stream, const char *format, bool table, std::initializer_list<Field> fields) {
    buildFields(format, table, fields);
    displayFlush(stream);
    return 0;
}

// The same as showFields with four blanks before the line (the rows of the
// long form's sections).  prepareDisplayString places only the conversions,
// so in a multibyte locale the format's lead (its blanks before the first
// conversion) is put in front of the line it built.
int showIndented(FILE *stream, const char *format, std::initializer_list<Field> fields) {
    const char *f = format ? format : "";
    buildFields(f, true, fields);
    if (multibyteLocale()) {
        size_t lead = strcspn(f, "%"), n = strlen(reportBuff);
        if (lead + n >= CONFIG_REPORT_SIZE) n = CONFIG_REPORT_SIZE - 1 - lead;
        memmove(reportBuff + lead, reportBuff, n);
        memcpy(reportBuff, f, lead);
        reportBuff[lead + n] = '\0';
    }
    displayFlush(stream);
    return 0;
}

// Builds a fixed display line into the report buffer; see showFields.
void buildFields(const char *format, bool table, std::initializer_list<Field> fields) {
    if (table && multibyteLocale()) {
        std::string f = integersAsText(format ? format : "");
        std::string texts[ROW_FIELDS_MAX];
        const char *t[ROW_FIELDS_MAX] = {};
        size_t k = 0;
        for (const Field &x : fields) {
            if (k >= ROW_FIELDS_MAX) break;
            texts[k] = x.isNumber ? std::to_string(x.number) : x.text;
            t[k] = texts[k].c_str();
            k++;
        }
        for (; k < ROW_FIELDS_MAX; k++) t[k] = "";
        const char *line = prepareDisplayString(f.c_str(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8],
                                                t[9], t[10], t[11], t[12], t[13], t[14], t[15], t[16], t[17]);
        snprintf(reportBuff, CONFIG_REPORT_SIZE, "%s", line);
    } else {
        formatFields(format, fields);
    }
}

// The stanza, raw and table forms: the slots that the report bound for the
// format's column list, printed through the safe formatter.
int confDisplay(const char *format, FILE *stream) {
    confFormatRow(reportBuff, CONFIG_REPORT_SIZE, format ? format : "");
    displayFlush(stream);
    resetConfigAddr();
    return 0;
}

// One section of the long form: its title, then the heading and one line per
// row, then the end (634) or " none." (636).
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

// One section of the long form over a cursor of the database layer: the
// title, then every row that get (opened, read and closed with modes 0, 1
// and 2 for key into *r) gives, each shown by show(*r), then the end.
template <class Row, class Key, class Show>
void section(FILE *stream, int title, int heading, int (*get)(int, Row *, Key), Row *r, Key key, Show show) {
    Section s(stream, title, heading);
    get(0, r, key);
    while (get(1, r, key) == 0) {
        s.row();
        show(*r);
    }
    get(2, r, key);
}

// The duplicates section of one kind (defects with dbgdefectviewGetDuplicates,
// features with dbgFeatureviewGetDuplicates).
void duplicates(FILE *stream, bool defects, const char *name) {
    DefectViewRecord r{};
    auto scan = defects ? dbgdefectviewGetDuplicates : dbgFeatureviewGetDuplicates;
    section(stream, defects ? 647 : 648, 701, scan, &r, name, [stream](const DefectViewRecord &d) {
        showIndented(stream, msgFormat(744), {d.prefix, d.name, d.compName, d.originLogin, d.duplicate, d.answer});
    });
}

// The long form of either kind; see defectViewLDisplay.
int longDisplay(void *row, const char *format, FILE *stream, DefectViewConfigRecord *buffer, bool defect) {
    if (row != buffer) {
        int id;
        memcpy(&id, row, sizeof id);  // the report's first column is the id
        memset(buffer, 0, sizeof *buffer);
        DefectRecord item{};
        dbgDefectGetById(&item, id);
        buffer->id = item.id;
        snprintf(buffer->name, sizeof buffer->name, "%s", item.name);
    }
    int id = buffer->id;
    std::string name = buffer->name;
    confDisplay(format, stream);
    TrackViewRecord t{};
    section(stream, 656, 698, dbgTrackviewGet, &t, id, [stream](const TrackViewRecord &r) {
        showIndented(stream, msgFormat(741), {r.releaseName, r.state, r.addDate, r.lastUpdate, r.target});
    });
    VerifyViewRecord v{};
    section(stream, 657, 699, dbgVerifyviewGet, &v, id, [stream](const VerifyViewRecord &r) {
        showIndented(stream, msgFormat(742), {r.type, r.state, r.addDate, r.lastUpdate, r.userLogin});
    });
    HistoryViewRecord h{};
    section(stream, 650, 700, dbgHistoryviewGet, &h, id, [stream](const HistoryViewRecord &r) {
        formatFields(msgFormat(743), {r.addDate, r.action, r.userLogin, r.userName});
        displayFlush(stream);
    });
    duplicates(stream, defect, name.c_str());
    duplicates(stream, !defect, name.c_str());
    SizeViewRecord z{};
    section(stream, 654, 703, dbgSizeviewGet, &z, id, [stream](const SizeViewRecord &r) {
        showIndented(stream, msgFormat(746), {r.compName, r.userLogin, r.sizing, r.state});
    });
    static NoteViewRecord n;
    memset(&n, 0, sizeof n);
    section(stream, 653, 634, dbgNoteviewGet, &n, id, [stream](const NoteViewRecord &r) {
        displayFields(stream, msgFormat(632), false, {r.userLogin, r.userName, r.addDate, r.action, r.remarks});
    });
    return 0;
}

// The process information of either kind.
int processDisplay(void *row, const char *format, FILE *stream, bool defect) {
    auto *r = static_cast<DefectViewRecord *>(row);
    CompRecord comp{};
    dbgCompGetById(&comp, r->compId);
    return displayFields(stream, format, false,
                         {r->name, r->compName, comp.process, defect ? comp.defectDSR : comp.featureDSR,
                          defect ? comp.defectVerify : comp.featureVerify});
}

// The row callbacks of the view transactions' query: the stanza (format 0)
// and the long form (format 3) with the kind's view buffer.
int dbViewConf(void *) {
    dbConvertRout();
    return defectViewConfDisplay(nullptr, confFormatTbl[1].format, nullptr);
}
int dbViewLConf(void *) {
    dbConvertRout();
    return defectViewLDisplay(&views.defect, confFormatTbl[1].format, nullptr);
}
int dbFeatViewConf(void *) {
    dbConvertRout();
    return featureViewConfDisplay(nullptr, confFormatTbl[5].format, nullptr);
}
int dbFeatViewLConf(void *) {
    dbConvertRout();
    return featureViewLDisplay(&views.feature, confFormatTbl[5].format, nullptr);
}

// What differs between the two view transactions.
struct ViewKind {
    const char *action;
    int table;
    int (*read)(DefectViewRecord *, const char *);
    DefectViewConfigRecord *buffer;
    int notFound, refused;
    int (*access)(const DefectViewRecord *, const char *, char *);
    int pair;
    DbRowCallback stanza, longForm;
    int (*process)(void *, const char *, FILE *);
    int processText;
};

// Shows one defect or feature; see txDefectView.
int view(const ViewKind &k, const char *name, int viewForm, char *msgBuff) {
    status(k.action, argText(name), nullptr);
    memset(k.buffer, 0, sizeof *k.buffer);
    if (k.read(k.buffer, argText(name)) != 0) {
        memset(k.buffer, 0, sizeof *k.buffer);
        return msgLoad(msgBuff, k.notFound, argText(name));
    }
    DefectViewRecord &r = *k.buffer;
    int rc;
    if (r.ownerId != effectiveUser.id && r.originId != effectiveUser.id &&
        (rc = k.access(&r, k.action, msgBuff)) != 0) {
        return msgLoad(msgBuff, k.refused);
    }
    std::string form = std::to_string(viewForm);
    if ((rc = txUserExit(k.action, USER_EXIT_CHECKED, {name, form.c_str()}, msgBuff)) != 0) return rc;
    if (viewForm == 0 || viewForm == 3) {
        char *clean = fixUpString(r.name);
        std::string where = std::string("name = '") + clean + "'";
        free(clean);
        dbReport(k.table, where.c_str(), viewForm == 0 ? k.stanza : k.longForm, msgBuff,
                 confFormatTbl[k.pair].columns);
    } else if (viewForm == 4) {
        k.process(&r, msgFormat(k.processText), nullptr);
    }
    if (int failed = dbCommit()) return failed;
    audit(k.action, argText(name), nullptr);
    txUserExit(k.action, USER_EXIT_COMMITTED, {name, form.c_str()}, msgBuff);
    return 0;
}

const ViewKind DEFECT_VIEW = {"DefectView", TBL_DEFECTVIEW, dbgdefectviewGet, &views.defect, 60, 228,
                              defectAccess, 1, dbViewConf, dbViewLConf, defectProcessViewDisplay, 1218};
const ViewKind FEATURE_VIEW = {"FeatureView", TBL_FEATUREVIEW, dbgFeatureviewGet, &views.feature, 261, 283,
                               featureAccess, 5, dbFeatViewConf, dbFeatViewLConf, featureProcessViewDisplay, 1219};

// The duplicate text of a down view stanza: empty, or the kind word and the
// name of the item the row duplicates.  False when that item cannot be read.
bool duplicateText(const char *duplicate, bool defect, std::string *text) {
    text->clear();
    if (duplicate[0] == '\0') return true;
    static char scratch[MSG_BUFF_SIZE];
    scratch[0] = '\0';
    static DefectConfigRecord other;
    int rc = defect ? defectGet(duplicate, &other, scratch) : featureGet(duplicate, &other, scratch);
    if (rc != 0) return false;
    *text = std::string(other.type) + " " + other.name;
    return true;
}

}  // namespace

// Shows a defect: stanza (0), long form (3) or process information (4);
// other forms print nothing (call 32).
int txDefectView(const char *defect, int viewForm, char *msgBuff) { return view(DEFECT_VIEW, defect, viewForm, msgBuff); }

// Shows a feature in the same forms (call 73).
int txFeatureView(const char *feature, int viewForm, char *msgBuff) {
    return view(FEATURE_VIEW, feature, viewForm, msgBuff);
}

// The configurable stanza, raw and table forms of both kinds.
int defectViewConfDisplay(void *, const char *format, FILE *stream) { return confDisplay(format, stream); }
int featureViewConfDisplay(void *, const char *format, FILE *stream) { return confDisplay(format, stream); }

// The long form: the stanza, then tracks, verification records, history,
// duplicates (the kind's own first), sizing records and notes.  A row of the
// report transaction is read into the kind's view buffer first.
int defectViewLDisplay(void *row, const char *format, FILE *stream) {
    return longDisplay(row, format, stream, &views.defect, true);
}
int featureViewLDisplay(void *row, const char *format, FILE *stream) {
    return longDisplay(row, format, stream, &views.feature, false);
}

// The process information of a view row (messages 1218 and 1219).
int defectProcessViewDisplay(void *row, const char *format, FILE *stream) {
    return processDisplay(row, format, stream, true);
}
int featureProcessViewDisplay(void *row, const char *format, FILE *stream) {
    return processDisplay(row, format, stream, false);
}

// The down view stanza of a defect (the second component name); in a
// multibyte locale message 1151 in its own order.  1 when the duplicate
// cannot be read.
int defectDownViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<DefectDownViewRecord *>(row);
    std::string dup;
    if (!duplicateText(r->duplicate, true, &dup)) return 1;
    if (multibyteLocale()) {
        formatFields(msgFormat(1151),
                     {r->prefix, r->name, r->reference, r->abstract, dup.c_str(), r->childCompName, r->state,
                      r->severity, r->age, r->answer, r->releaseName, r->envName, r->levelName, r->addDate,
                      r->assignDate, r->lastUpdate, r->responseDate, r->endDate, r->ownerLogin, r->ownerName,
                      r->ownerArea, r->originLogin, r->originName, r->originArea});
    } else {
        formatFields(format, {r->prefix, r->name, r->reference, r->abstract, dup.c_str(), r->state, r->severity,
                              r->age, r->childCompName, r->answer, r->releaseName, r->envName, r->levelName,
                              r->addDate, r->assignDate, r->lastUpdate, r->responseDate, r->endDate, r->ownerLogin,
                              r->originLogin, r->ownerName, r->originName, r->ownerArea, r->originArea});
    }
    displayFlush(stream);
    return 0;
}

// The down view raw line of a defect.
int defectDownViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<DefectDownViewRecord *>(row);
    return showFields(stream, format, false,
                      {r->prefix, r->name, r->childCompName, r->releaseName, r->ownerLogin, r->state, r->answer,
                       r->severity, r->abstract, r->age, r->envName, r->levelName, r->duplicate, r->lastUpdate,
                       r->addDate, r->assignDate, r->responseDate, r->endDate, r->ownerName, r->ownerArea,
                       r->reference, r->originLogin, r->originName, r->originArea});
}

// The down view table line of a defect.
int defectDownViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<DefectDownViewRecord *>(row);
    return showFields(stream, format, true,
                      {r->prefix, r->name, r->childCompName, r->state, r->originLogin, r->ownerLogin, r->severity,
                       r->age, r->abstract});
}

// The down view stanza of a feature (the first component name, under the
// label "component"); message 1152 in a multibyte locale.
int featureDownViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<DefectDownViewRecord *>(row);
    std::string dup;
    if (!duplicateText(r->duplicate, false, &dup)) return 1;
    bool mb = multibyteLocale();
    if (mb) {
        formatFields(msgFormat(1152),
                     {r->prefix, r->name, r->reference, r->abstract, dup.c_str(), r->compName, r->state, r->age,
                      r->addDate, r->assignDate, r->lastUpdate, r->responseDate, r->endDate, r->ownerLogin,
                      r->ownerName, r->ownerArea, r->originLogin, r->originName, r->originArea});
    } else {
        formatFields(format, {r->prefix, r->name, r->reference, r->abstract, dup.c_str(), r->compName, r->state,
                              r->age, r->addDate, r->assignDate, r->lastUpdate, r->responseDate, r->endDate,
                              r->ownerLogin, r->originLogin, r->ownerName, r->originName, r->ownerArea,
                              r->originArea});
    }
    displayFlush(stream);
    return 0;
}

// The down view raw line of a feature.
int featureDownViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<DefectDownViewRecord *>(row);
    return showFields(stream, format, false,
                      {r->prefix, r->name, r->childCompName, r->ownerLogin, r->ownerName, r->state, r->abstract,
                       r->age, r->duplicate, r->lastUpdate, r->addDate, r->assignDate, r->responseDate, r->endDate,
                       r->ownerArea, r->reference, r->originLogin, r->originName, r->originArea});
}

// The down view table line of a feature.
int featureDownViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<DefectDownViewRecord *>(row);
    return showFields(stream, format, true,
                      {r->prefix, r->name, r->childCompName, r->state, r->originLogin, r->ownerLogin, r->age,
                       r->abstract});
}

// The note view's stanza (the remarks on their own lines after "remarks").
int noteViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NoteViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->defectPrefix, r->defectName, r->defectReference, r->action, r->addDate, r->userLogin,
                          r->userName, r->userArea, r->remarks});
}

// The note view's raw line: the remarks last, so that a reader may take
// everything after the eighth '|' as the remarks.
int noteViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NoteViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->defectName, r->defectReference, r->action, r->addDate, r->userLogin, r->userName,
                          r->userArea, r->defectPrefix, r->remarks});
}

// The note view's table line (no remarks).
int noteViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NoteViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->defectName, r->action, r->addDate, r->userLogin, r->userName, r->userArea});
}
