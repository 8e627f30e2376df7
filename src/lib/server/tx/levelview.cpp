// levelview.cpp - a level shown in text: the view transaction (call 11) and
// the display callbacks of LEVELVIEW rows, which the report transaction
// uses as well; the long form lists the level's members.
//
// Runs in the worker inside a read transaction; the text streams to the
// client while the transaction runs (sending blocks on the connection).  A
// refusal is one message in the request's message buffer (after message 32
// for the authority refusal), sent before any text.
#include <cstdlib>
#include <string>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txlevel.h"
#include "txsteps.h"

// Shows one level: format 0 the short stanza, 3 the stanza with the
// members; any other format shows nothing and still succeeds.
int txLevelView(const char *level, const char *release, int format, char *msgBuff) {
    const char *action = "LevelView";
    status(action, argText(level), argText(release), nullptr);
    LevelViewRecord view;
    ReleaseRecord rel;
    int rc = levelViewGet(level, release, &view, &rel, msgBuff);
    if (rc != 0) return rc;
    if (levelAccess(rel.compId, view.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 871, view.name, rel.name);
    }
    std::string form = std::to_string(format);
    auto exitArgs = {level, release, form.c_str(), static_cast<const char *>(view.state),
                     static_cast<const char *>(view.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    if (format == 0) {
        levelViewSDisplay(&view, msgFormat(777), nullptr);
    } else if (format == 3) {
        levelViewLDisplay(&view, msgFormat(777), nullptr);
    }
    if (int failed = dbCommit()) return failed;
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The stanza form: name, releaseName, type, userLogin, userName, userArea,
// addDate, commitDate, lastUpdate, state.
int levelViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<LevelViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->name, r->releaseName, r->type, r->userLogin, r->userName, r->userArea, r->addDate,
                          r->commitDate, r->lastUpdate, r->state});
}

// The raw form: the fields of the stanza.
int levelViewRDisplay(void *row, const char *format, FILE *stream) { return levelViewSDisplay(row, format, stream); }

// The table form: name, releaseName, type, userLogin, addDate, commitDate,
// lastUpdate, state.
int levelViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<LevelViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->name, r->releaseName, r->type, r->userLogin, r->addDate, r->commitDate, r->lastUpdate,
                          r->state});
}

// The long form: the stanza, then "level member:" and a line per member
// under a header, or " none." for a level without members.
int levelViewLDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<LevelViewRecord *>(row);
    levelViewSDisplay(row, format, stream);
    displayText(stream, msgFormat(643));
    List *members = listNew();
    memberViewGetList(r->id, members);
    int printed = 0;
    listRewind(members);
    while (!listEnd(members)) {
        auto *m = static_cast<InclusionViewRecord *>(listGet(members));
        if (printed++ == 0) displayText(stream, msgFormat(692));
        // The line's own four blanks lead it; in a multibyte locale the
        // widths count display columns.
        displayFields(stream, msgFormat(735), true, {m->defectPrefix, m->defectName, m->defectAbstract});
    }
    listFree(members, free);
    displayText(stream, msgFormat(printed > 0 ? 634 : 636));
    return 0;
}
