// trackview.cpp - a track shown in text and checked for what it needs: the
// view transaction (call 40) with the display callbacks of TRACKVIEW rows,
// which the report transaction uses as well, and the check transaction
// (call 80) that lists the couplings and prerequisites of a track into a
// report file that the client fetches.
//
// Runs in the worker inside a read transaction; nothing here writes to the
// database.  The view's text streams to the client while the transaction
// runs (sending blocks on the connection); the check's lines go into the
// report file.  A refusal is one message in the request's message buffer.
#include <cstdlib>
#include <cstring>
#include <string>

#include "configfield.h"
#include "exits.h"
#include "msg.h"
#include "netstate.h"
#include "requisite.h"
#include "session.h"
#include "svlog.h"
#include "textcheck.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "wide.h"

namespace {

// The row format of a section with the fields of one row: the plain format
// in a locale of single-byte characters, else the format's own indent (its
// blanks before the first conversion) and the line that
// prepareDisplayString builds, so that widths count display columns.
void sectionRow(FILE *stream, int format, std::initializer_list<const char *> fields) {
    displayFields(stream, msgFormat(format), true, fields);
}

// The precision of the last conversion of a format: the digits after the
// point that follows its last '%' (0 when there are none).
int lastPrecision(const char *format) {
    const char *p = strrchr(format, '%');
    if (p == nullptr || (p = strchr(p, '.')) == nullptr) return 0;
    return atoi(p + 1);
}

// The path of a change cut from the left to the width of the changes
// section's last column.
std::string pathTail(const char *path) {
    int width = lastPrecision(msgFormat(769));
    if (width <= 0) return path;
    if (!multibyteLocale()) {
        size_t len = strlen(path);
        return len > static_cast<size_t>(width) ? std::string(path + len - width) : std::string(path);
    }
    char *cut = trunc_left_for_print(path, width);
    std::string out = cut ? cut : path;
    free(cut);
    return out;
}

// One section of the long form: the title, then the header and a line per
// row, then the closing line or " none." when there was no row.  rows
// fetches the next row into the record and prints it (1 at the end).
template <typename Record, typename Scan, typename Print>
void section(FILE *stream, int title, int header, int trackId, Scan scan, Print print) {
    displayText(stream, msgFormat(title));
    Record r{};
    int count = 0;
    if (scan(0, &r, trackId) == 0) {
        for (;;) {
            r = Record{};
            if (scan(1, &r, trackId) != 0) break;
            if (count++ == 0) displayText(stream, msgFormat(header));
            print(r);
        }
        scan(2, &r, trackId);
    }
    displayText(stream, msgFormat(count == 0 ? 636 : 634));
}

}  // namespace

// The stanza form of a TrackView row.
int trackViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TrackViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->releaseName, r->defectPrefix, r->defectName, r->defectType, r->defectReference,
                          r->defectAbstract, r->state, r->target, r->actual, r->addDate, r->lastUpdate, r->userLogin,
                          r->userName, r->userArea});
}

// The raw form of a TrackView row.
int trackViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TrackViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->releaseName, r->defectName, r->defectReference, r->state, r->target, r->addDate,
                          r->userLogin, r->userName, r->userArea, r->actual, r->lastUpdate, r->defectPrefix,
                          r->defectAbstract});
}

// The table form of a TrackView row.
int trackViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TrackViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->releaseName, r->defectPrefix, r->defectName, r->state, r->target, r->addDate,
                          r->userLogin, r->defectAbstract});
}

// The long form: the stanza, then the approval, fix, test, level-member and
// change records of the track.
int trackViewLDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<TrackViewRecord *>(row);
    trackViewSDisplay(row, format, stream);
    section<ApprovalViewRecord>(stream, 642, 723, r->id, dbgApprovalviewGet, [&](const ApprovalViewRecord &a) {
        sectionRow(stream, 767, {a.userLogin, a.userName, a.state, a.addDate, a.lastUpdate});
    });
    section<FixViewRecord>(stream, 649, 711, r->id, dbgFixviewGetForTrack, [&](const FixViewRecord &f) {
        sectionRow(stream, 755, {f.compName, f.state, f.userLogin, f.addDate, f.lastUpdate});
    });
    section<TestViewRecord>(stream, 655, 721, r->id, dbgTestviewGet, [&](const TestViewRecord &t) {
        sectionRow(stream, 765, {t.envName, t.state, t.addDate, t.lastUpdate, t.userLogin});
    });
    section<InclusionViewRecord>(stream, 643, 724, r->id, dbgInclusionviewGetForTrack,
                                 [&](const InclusionViewRecord &i) { sectionRow(stream, 768, {i.levelName}); });
    section<ChangeViewRecord>(stream, 644, 725, r->id, dbgChangeviewGetByTrack, [&](const ChangeViewRecord &c) {
        std::string path = pathTail(c.pathName);
        sectionRow(stream, 769, {c.type, c.versionSID, path.c_str()});
    });
    return 0;
}

// The tracking-process settings of the track's release.  The format's first
// conversion is a long: it gets the track's id.
int trackProcessViewDisplay(void *row, const ReleaseRecord *rel, const char *format, FILE *stream) {
    auto *r = static_cast<TrackViewRecord *>(row);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(reportBuff, CONFIG_REPORT_SIZE, format, static_cast<long>(r->id), r->releaseName, rel->binding, rel->approve,
             rel->fix, rel->lvl, rel->test);
#pragma GCC diagnostic pop
    displayFlush(stream);
    return 0;
}

// Shows one track (call 40): the stanza (form 0), the long form (3) or the
// process settings of its release (4); other forms send no text.
int txTrackView(const char *release, const char *name, int viewForm, char *msgBuff) {
    const char *action = "TrackView";
    status(action, argText(name), argText(release), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGet(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    TrackViewRecord view{};
    dbgTrackviewGetById(&view, track.id);
    if (trackAccess(rel.compId, track.userId, action, msgBuff) != 0) return msgLoad(msgBuff, 561);
    FILE *stream = nullptr;
    if (netState.isFileReport && querySetup(&stream) != 0) return msgLoad(msgBuff, 112);
    std::string form = std::to_string(viewForm);
    auto exitArgs = {release, name, form.c_str(), static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) {
        queryAbort(stream);
        return rc;
    }
    if (viewForm == 0) {
        trackViewSDisplay(&view, msgFormat(797), stream);
    } else if (viewForm == 3) {
        trackViewLDisplay(&view, msgFormat(797), stream);
    } else if (viewForm == 4) {
        trackProcessViewDisplay(&view, &rel, msgFormat(1221), stream);
    }
    if ((rc = queryComplete(stream, msgBuff)) != 0) return rc;
    if (int failed = dbCommit()) return failed;
    audit(action, argText(name), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Writes one finding of the check to the report file: a coupling (575) or
// a prerequisite through a file (576).  Returns 0.
int trackCheckPrintReq(const RequisiteEntry *entry, FILE *file) {
    TrackViewRecord required{}, needing{};
    dbgTrackviewGetById(&required, entry->requiredTrackId);
    dbgTrackviewGetById(&needing, entry->neededTrackId);
    if (entry->pathId != 0) {
        PathRecord path{};
        dbgPathGetById(&path, entry->pathId);
        fputs(msgGet(576, required.defectType, required.defectName, needing.defectType, needing.defectName,
                     path.name),
              file);
    } else {
        fputs(msgGet(575, required.defectType, required.defectName, needing.defectType, needing.defectName), file);
    }
    return 0;
}

// Lists what a track needs before it can go into a level after the
// committed level, or after no level when none is named (call 80), into a
// report file.
int txTrackCheck(const char *release, const char *name, const char *level, char *msgBuff) {
    const char *action = "TrackCheck";
    status(action, argText(name), argText(release), argText(level), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGet(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    if (trackAccess(rel.compId, track.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 453, rel.name, item.type, item.name);
    }
    // Without a level the closure has no base: every uncommitted change
    // the track needs counts (the client's Check Tracks sends no -level
    // when its field is left blank).
    LevelRecord lvl{};
    bool withLevel = argText(level)[0] != '\0';
    if (withLevel && dbgLevelGet(&lvl, argText(level), rel.id) != 0) {
        char shownLevel[TX_SHOWN_SIZE], shownRelease[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, 33, textEscape(argText(level), shownLevel, sizeof shownLevel),
                       textEscape(rel.name, shownRelease, sizeof shownRelease));
    }
    if (withLevel && lvl.commitDate[0] == '\0') return msgLoad(msgBuff, 1141, lvl.name, rel.name);
    auto exitArgs = {release, name, level, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    int found = reqInit(track.id, lvl.id, withLevel ? lvl.commitDate : nullptr);
    FILE *file = nullptr;
    if (querySetup(&file) != 0) {
        reqEnd();
        return msgLoad(msgBuff, 112);
    }
    if (found == 0) {
        reqEnd();
        fputs(msgGet(574, item.type, item.name, rel.name), file);
    } else {
        RequisiteEntry entry{};
        while (reqNext(&entry) != 0) trackCheckPrintReq(&entry, file);
        reqEnd();
    }
    if ((rc = queryComplete(file, msgBuff)) != 0) return rc;
    if (int failed = dbCommit()) return failed;
    audit(action, argText(name), argText(release), argText(level), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}
